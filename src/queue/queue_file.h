#pragma once
// The queue file operations: loading the header of the queue file named by QueueFileName
// (creating or re-initialising the file when needed), resetting the header for a new queue,
// writing the header, and moving one image record between the file and the record buffer.
// Every access opens the file, positions, reads or writes one block and closes it; nothing
// truncates a file except creating a queue anew. All of it runs on the user-interface thread
// and refuses at once while QueueFileBusy is set.

#include <array>
#include <functional>
#include <initializer_list>
#include <string>

#include "queue/queue_hooks.h"
#include "queue/queue_io.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

namespace moravin {

inline constexpr const char* kOldQueueMessageTail =
    " is an old Queue from an earlier program version.  It cannot be used by this version of "
    "Moravin.  "
    "Change to another queue (QU3) or start a new one.";
inline constexpr const char* kUnableToReadHead = "Unable to read ";
inline constexpr const char* kUnableToReadTail = ". May be a permissions issue.";
inline constexpr const char* kLimitMessage =
    "There are 6,000 entries in this queue.  Moravin cannot support more, so addtional files are "
    "not allowed.";
// A damaged file that is replaced: the path, one of these, then where its old bytes are kept.
inline constexpr const char* kShortQueueMessageTail =
    " is damaged: it is shorter than a queue header.  It has been started again as an empty queue.";
inline constexpr const char* kNotAQueueMessageTail =
    " is not a queue file.  It has been started again as an empty queue.";
inline constexpr const char* kKeptCopyHead = "  Its old content is kept in ";
inline constexpr const char* kDamagedQueueMessageTail =
    " is damaged: some of its entries could not be trusted and were left out of the queue.  "
    "The other pictures are kept.";
inline constexpr const char* kRepairedQueueMessageTail =
    " was damaged: its list of entries has been repaired.  Every picture is kept.";
inline constexpr const char* kNotRegularTail = ". It is not a regular file.";

enum class LoadResult {
    Loaded,     // the header is in memory, normalised
    Busy,       // another access was under way; nothing happened
    OldFormat,  // "QU2" or "QUE": reported, the header in memory and the file unchanged
    Unusable,   // the file could not be created or opened: reported, Closing set, program ends
};

// hooks: the configuration window shows the loaded options and the caption through it, and
// any window ends the program through it; may be null.
LoadResult LoadQueueFile(ProcessContext& ctx, QueueState& queue, QueueHooks* hooks = nullptr);

// Prepares the header in memory for a new, empty queue, carrying the queue-wide options over.
void ResetQueueHeader(ProcessContext& ctx, QueueState& queue);

// Creates the queue file anew holding the header block alone: made exclusively beside the
// target and renamed into place; a symlink or another user's file in a folder that others can
// write is refused (false).
bool CreateQueueFile(const std::string& path, const QueueHeader& header);

// Header writes never put back a field this process has not changed, since other processes
// (a configuration window, a saver, the queue maker) write the same file: each write patches
// only its fields' bytes, under the queue lock, into the file as it is at that moment, and
// refuses a file that is no longer a queue. EntryCount, SlotTable and EntryOrder go together.

// Writes every field changed in memory since the header was loaded or last written: up to 11
// attempts in a row. Entry changes made in memory replace the file's entry tables; additions
// go through AppendQueueEntry, which works on the file's own tables. A queue lock that another
// process holds for the whole wait ends the attempts: the change stays in memory only.
bool WriteQueueHeader(ProcessContext& ctx, QueueState& queue);

// The entry tables, in the order they are written: the count last, so that a reader that does
// not lock sees the old count with tables that still hold its entries, or the new count with
// everything it lists.
inline constexpr std::array<HeaderField, 3> kEntryTables{
    HeaderField::SlotTable, HeaderField::EntryOrder, HeaderField::EntryCount};
// Writes the bytes of the given fields of header at their offsets in the open file, nothing else.
template <typename Fields>
bool WriteHeaderFieldBlocks(const FileHandle& file, const QueueHeader& header,
                            const Fields& fields) {
    int error = 0;
    for (const HeaderField field : fields) {
        const FieldSpec& layout = QueueHeader::layoutOf(field);
        if (!WriteBlock(file, layout.offset, header.field(field).data(), std::size_t(layout.size),
                        error))
            return false;
    }
    return true;
}
bool WriteQueueHeaderOnce(ProcessContext& ctx, QueueState& queue);
// Writes the named fields from memory (one attempt).
bool WriteHeaderFields(ProcessContext& ctx, QueueState& queue,
                       std::initializer_list<HeaderField> fields);
// Where the show stopped: LastPosition's two bytes alone, up to 11 attempts.
bool WriteLastPosition(ProcessContext& ctx, QueueState& queue);

enum class AppendResult { Added, Busy, Full, Failed, Locked, NoRoom };
// Adds the record buffer as a new last entry, against the entry tables the file holds now
// (other processes' additions stay): under the queue lock it re-reads them into memory, takes
// the lowest free slot, writes the record, then the entry tables that list it. slot receives
// the slot taken. Full when the file already lists 6000 entries; Locked, with nothing written,
// when another process held the queue lock for the whole wait; NoRoom when the disk is full
// or the file read-only (the file is left as it was).
AppendResult AppendQueueEntry(ProcessContext& ctx, QueueState& queue, int& slot);

// One attempt each, for slots 1 .. 6000. A failed read leaves the record buffer unchanged.
bool ReadImageRecord(ProcessContext& ctx, QueueState& queue, int slot);
bool WriteImageRecord(ProcessContext& ctx, QueueState& queue, int slot);
// Both in one access of the file: reads the record of slot into the record buffer, lets change
// set some of its fields and writes back the span of bytes from the first of those fields to the
// end of the last, so that the rest of the record stays as the file holds it. One attempt; false
// when the record could not be read (the buffer and the file unchanged) or the fields not written.
bool PatchImageRecord(ProcessContext& ctx, QueueState& queue, int slot,
                      std::initializer_list<RecordField> fields,
                      const std::function<void(ImageRecord&)>& change);

// What a showing learns about its picture: its size and colours and the thumbnail made of it.
inline constexpr std::array<RecordField, 6> kThumbnailFields{
    RecordField::FileStamp,     RecordField::ColorBits,    RecordField::PictureWidth,
    RecordField::PictureHeight, RecordField::HasThumbnail, RecordField::Thumbnail};
enum class RecordPatch {
    Written,
    Failed,  // busy, or the file could not be opened or written: worth another attempt
    Moved,   // the slot no longer holds this picture's record: nothing was written
    Locked,  // another process holds the queue lock: nothing was written, try at a later showing
};
// Writes the thumbnail fields of the record buffer into slot's record and nothing else, so
// that settings another process stored in the record meanwhile (its tiling, its resizing, its
// sound) stay. Under the queue lock, and only while the record still names the record
// buffer's picture: the entry may have been deleted and its slot given to another picture.
RecordPatch WriteThumbnailFields(ProcessContext& ctx, QueueState& queue, int slot);

// Takes the lowest free slot, marks it in SlotTable and stores it as the last entry of
// EntryOrder (element EntryCount-1: the caller has already raised EntryCount). -1 when no
// slot is free or EntryCount is outside 1 .. 6000.
int AllocateSlot(QueueState& queue);

void ShowLimitMessage(ProcessContext& ctx, QueueHooks* hooks = nullptr);

// What RepairEntryTables found wrong with a header's entry tables.
struct EntryRepair {
    bool damaged = false;
    bool countRepaired = false;  // EntryCount was below 0 or above 6000
    int droppedEntries = 0;  // listed entries left out (bad slot, repeated slot, record missing)
    int fixedMarks = 0;      // SlotTable elements corrected
};

// Keeps, in their order, the entries whose slot is in 1 .. 6000, listed once, and whose whole
// record lies within fileSize bytes; EntryCount becomes their number. SlotTable then marks
// exactly the kept slots: a slot no entry lists is free again. Untouched when nothing is wrong.
// A count below 0 or above 6000 says nothing about how many entries there are: the entries
// are then every slot marked in use whose record lies within the file, in the order
// EntryOrder lists them (all 6000 elements), followed by marked slots it does not list.
EntryRepair RepairEntryTables(QueueHeader& header, long long fileSize);

}  // namespace moravin
