#pragma once
// The commands that change which pictures a queue holds or where they are: adding files
// (through the open dialog or dropped on the window), naming an untitled queue after its first
// picture, deleting entries from the queue (and their files), relinking entries to another
// folder. Plain logic over the queue state, the list and the platform; the configuration
// window shows the dialogs' results and keeps its view in step with the list.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "queue/queue_hooks.h"
#include "queue/queue_list.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

namespace moravin {

inline constexpr const char* kNotAddedMessage = "An error occurred and the file was not added";
inline constexpr const char* kWriteErrorMessage =
    "A file write error occurred.  There may be inadequate disk space available, or the file may "
    "be read-only.";
inline constexpr const char* kPathTooLongTail =
    " cannot be added: its full path is longer than the 255 bytes a queue entry can hold.";
inline constexpr const char* kPathNotKeptTail =
    " cannot be added: its name ends in a control character, which a queue entry cannot keep.";
inline constexpr const char* kRelinkTooLongTail =
    " cannot be relinked there: the new path would be longer than the 255 bytes a queue entry can "
    "hold.";
inline constexpr const char* kUntitledQuestion =
    "Your queue (Image list) is currently \"Untitled.\"  Would you like to give it a distinctive "
    "name?  "
    "You may also name it later by choosing the \"Queue - Save As\" function.";
inline constexpr const char* kNameQueueTitle = "Name your queue?";
inline constexpr const char* kNameQueuePrompt = "Please provide a unique name for this queue:";
inline constexpr const char* kNameQueuePreset = "Untitled";
inline constexpr const char* kSelectFolderTitle = "Select Folder";
inline constexpr const char* kAddImagesTitle = "Add Image(s)";
// The design's filters, with what a Linux desk adds: WebP, HEIC/HEIF and AVIF, in the list of
// every supported format and as entries of their own before "All Files".
inline constexpr const char* kPictureFilter =
    "All Supported "
    "Formats|*.JPG;*.PCX;*.JPEG;*.JPE;*.GIF;*.BMP;*.TIFF;*.TGA;*.TIF;*.RLE;*.PNG;*.WEBP;*.HEIC;*."
    "HEIF;*.AVIF|"
    "Windows BMP|*.BMP;*.RLE|Compuserve GIF|*.GIF|ZSoft PCX|*.PCX|TARGA TGA|*.TGA|Tagged "
    "TIF|*.TIF;*.TIFF|JPEG "
    "JPG|*.JPG;*.JPE;*.JPEG|Internet PNG|*.PNG|WebP|*.WEBP|HEIF HEIC AVIF|*.HEIC;*.HEIF;*.AVIF|All "
    "Files|*.*";
inline constexpr const char* kFolderFilter =
    "All Supported "
    "Formats|*.JPG;*.PCX;*.JPEG;*.JPE;*.GIF;*.BMP;*.TIFF;*.TGA;*.TIF;*.RLE;*.PNG;*.WEBP;*.HEIC;*."
    "HEIF;*.AVIF|"
    "Windows BMP|*.BMP;*.RLE|Compuserve GIF|*.GIF|ZSoft PCX|*.PCX|TARGA TGA|*.TGA|Tagged "
    "TIF|*.TIF;*.TIFF|JPEG "
    "JPG|*.JPG;*.JPE;*.JPEG|Internet PNG|*.PNG|WebP|*.WEBP|HEIF HEIC AVIF|*.HEIC;*.HEIF;*.AVIF|All "
    "Files *.*|*.*";

// What the entry commands ask of the window beyond QueueHooks.
class EntryHost {
public:
    virtual ~EntryHost() = default;
    // The input box: the answer, or nothing when it was cancelled.
    virtual std::optional<std::string> askText(const std::string& title, const std::string& prompt,
                                               const std::string& preset) = 0;
    // The queue file now lives under another name in this folder (the hidden queue file list
    // follows it).
    virtual void queueFileRenamed(const std::string& /*folder*/) {}
};

// Removes a picture file for "From Queue and Disk": into the desktop's trash (MoveFileToTrash),
// so that a wrong click can be undone; deleted only where no trash can take it. False when it
// stays.
using PictureRemover = std::function<bool(const std::string& path)>;
bool MovePictureToTrash(const std::string& path);

struct EntryCommand {
    ProcessContext& ctx;
    QueueState& queue;
    QueueList& list;
    QueueHooks* hooks = nullptr;  // cursor, caption, caption widths; may be null
    EntryHost* host = nullptr;    // the naming question; none: no question is asked
};

enum class AddResult { Added, Missing, Full, TooLong, NotKept, Failed };

// Adds the picture at path (a whole path, as SplitPath gives it): a missing file is skipped
// without a message, a full queue shows the limit message, a path too long for its field is
// refused with a message. The record is written before the entry tables that list it.
AddResult AddImageRecord(EntryCommand& command, const std::string& path);
// The path's SplitPath, then AddImageRecord; a full queue shows the limit message.
AddResult AddImageFile(EntryCommand& command, const std::string& path);

// The files chosen in the add dialog, in the dialog's order: the first one's folder becomes
// ImageFolder, each is added (a full queue refuses each further file with the limit message),
// then the list is sorted when the queue is, the caption shown and the header written.
void AddChosenFiles(EntryCommand& command, const std::vector<std::string>& files);
// Files dropped on the window, in order, whole names: the drop stops at the first refusal
// for a full queue; ImageFolder stays. Folders are skipped like missing files.
void AddDroppedFiles(EntryCommand& command, const std::vector<std::string>& files);

// The record slot of a list line (element EntryNumber-1 of EntryOrder), or 0 for a line that
// is no entry.
int SlotOfLine(const QueueState& queue, const QueueListLine& line);

// Removes the record of the slot from the queue, and with deleteMode 2 its picture file
// (through remove; a failure is ignored). The record bytes stay in the file; the picture's
// own sound file is never deleted. Only for slots 1 .. 6000 and a deleteMode other than 0.
void DeleteEntry(ProcessContext& ctx, QueueState& queue, int slot, int deleteMode,
                 const PictureRemover& remove);

// Deletes the entries of the selected lines, walking from the last one upward: each entry's
// number is taken out of EntryOrder and the later entries renumbered, its line removed. The
// resume point stays on the same picture: LastPosition (a list position) is lowered by one for
// each deleted line at or above it. Then the entry tables go to the file under the queue lock,
// with any entries another process added since kept; the caption follows.
// Returns true when the file listed entries this list does not show (the list wants a refill).
bool DeleteSelectedEntries(EntryCommand& command, const std::vector<bool>& selected, int deleteMode,
                           const PictureRemover& remove);

// The folder chooser: the folder chosen, ending in '/', or empty when cancelled.
std::string SelectFolder(ProcessContext& ctx, const std::string& startFolder,
                         QObject* owner = nullptr);

// Points every selected entry at the same file name in folder (ending in '/'); whether the file
// exists there is not checked, and the thumbnail data stay. The folder becomes RelinkFolder.
void RelinkEntries(EntryCommand& command, const std::vector<bool>& selected,
                   const std::string& folder);

// Renames the queue file to newPath, never over an existing file. False when it stays.
bool RenameQueueFile(const std::string& oldPath, const std::string& newPath);

}  // namespace moravin
