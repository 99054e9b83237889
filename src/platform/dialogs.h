#pragma once
// Dialogs service: modal message boxes with fixed texts, and the program's file dialogs (open,
// save, folder choice). Tests answer them through the fake.

#include <functional>
#include <string>
#include <vector>

class QObject;

namespace moravin {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageResult { Ok, Cancel, Yes, No };
// The button that Return presses: the first, or No (else Cancel) for a question whose Yes
// destroys something, so that a stray Return keeps it.
enum class MessageDefault { First, No };

// What a file dialog is used for; it decides which extras the dialog shows.
enum FileAction : int {
    FileActionPictures = 1,   // open: pictures, with the preview box and its information line
    FileActionQueueOpen = 4,  // open: queue files
    FileActionQueueSave = 5,  // save: queue files
    FileActionFolder = 9,     // save: folder choice
    FileActionSounds = 11,    // open: sounds, played as they are previewed
};

struct FileDialogRequest {
    int fileAction = 0;
    std::string title;
    // Pairs of description and patterns, all separated by '|': "JPEG JPG|*.JPG;*.JPEG|All|*.*".
    // Patterns match without regard to letter case.
    std::string filter;
    int filterIndex = 1;        // 1-based pair shown first
    std::string initialFolder;  // used when it is an existing folder
    bool allowMultiSelect = false;
    bool fileMustExist = false;
    bool autoPreview = false;    // "Auto Preview" at the start (pictures, sounds)
    int listStyle = 0;           // the file list's view style: 1 details, any other value a list
    QObject* owner = nullptr;    // the window the dialog is modal to; none: the application
    std::function<void()> help;  // what F1 opens in the dialog; none: the dialog has no help
};

// The folder chooser's answer for a folder: a path inside it, "<folder>/Junk".
inline constexpr const char* kFolderChooserName = "Junk";
inline std::string FolderChooserPath(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + kFolderChooserName;
}

struct FileDialogAnswer {
    bool accepted = false;
    // The chosen files in the dialog's order. A folder choice answers a path inside the folder
    // ("<folder>/Junk"); the caller keeps its folder part.
    std::vector<std::string> files;
    int filterIndex = 1;
    bool autoPreview = false;  // as the user left it
    int listStyle = 0;         // 1 when the list was last in details, 3 for a list
};

// The program's own file dialogs. They are built on widgets of the configuration window's
// layer, above the platform: main hands them to the platform's dialog service.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual FileDialogAnswer openFileDialog(const FileDialogRequest& request) = 0;
    virtual FileDialogAnswer saveFileDialog(const FileDialogRequest& request) = 0;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MessageResult messageBox(const std::string& text, const std::string& caption,
                                     MessageButtons buttons = MessageButtons::Ok,
                                     MessageIcon icon = MessageIcon::None,
                                     MessageDefault defaultButton = MessageDefault::First) = 0;

    // Runs the open dialog for the request's use (pictures, queue files, sounds).
    virtual FileDialogAnswer openFileDialog(const FileDialogRequest& request) = 0;
    // Runs the save dialog: a queue file name, or with FileActionFolder a folder choice.
    virtual FileDialogAnswer saveFileDialog(const FileDialogRequest& request) = 0;
};

}  // namespace moravin
