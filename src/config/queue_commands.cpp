/*
 * Creates, opens, copies and clears queue files for the configuration window, and turns the folder
 * queue on or off. The queue in use is named by ctx_.startup.QueueFileName and again by the stored
 * QueueName setting, so a switch sets both, and one that fails after that puts both back. The
 * commands share an order: ask the user, let the preview step under way finish, change the queue
 * state, then bring the list and caption into line with it. A cancelled dialog or a No returns
 * before the queue is touched. ChangeQueue hands its choice to OpenQueueFile, and UseFolder goes
 * on to ChangeFolder when the folder queue is off.
 */
#include "config/queue_commands.h"

#include <sys/stat.h>

#include "config/settings_rules.h"
#include "queue/queue_entries.h"
#include "queue/queue_file.h"
#include "queue/queue_files.h"
#include "queue/queue_io.h"
#include "queue/queue_lock.h"
#include "settings/loading_controls.h"
#include "settings/settings_catalogue.h"

namespace moravin {

namespace {

inline constexpr const char* kFolderTooLongTail =
    " cannot be used as a folder queue: its path is longer than the 128 bytes a queue file can "
    "hold.";

// False for an empty path, for one that cannot be examined and for a plain file; a symbolic link
// to a folder counts, since stat follows links.
bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Falls back to the install folder when the queue's own folder has gone or its name carries no
// folder part.
std::string QueueCommands::QueueDialogFolder() const {
    const std::string folder = SplitPath(ctx_.startup.QueueFileName).Folder;
    return isFolder(folder) ? folder : WithSeparator(ctx_.startup.InstallFolder);
}

std::string QueueCommands::ChooseQueueToSave(const std::string& title) {
    FileDialogRequest request;
    request.fileAction = FileActionQueueSave;
    request.title = title;
    request.filter = kQueueFilter;
    request.initialFolder = QueueDialogFolder();
    request.owner = view_.dialogOwner();
    const FileDialogAnswer answer = ctx_.platform.dialogs().saveFileDialog(request);
    if (!answer.accepted || answer.files.empty()) return {};
    return answer.files.front();
}

void QueueCommands::ShowMessage(const std::string& text, MessageIcon icon) {
    ctx_.platform.dialogs().messageBox(text, kApplicationTitle, MessageButtons::Ok, icon);
}

bool QueueCommands::Ask(const std::string& question) {
    // Each question here clears or overwrites a queue or a file: Return answers No.
    return ctx_.platform.dialogs().messageBox(question, kApplicationTitle, MessageButtons::YesNo,
                                              MessageIcon::Warning,
                                              MessageDefault::No) == MessageResult::Yes;
}

void QueueCommands::StartNewQueue() {
    // This test has to come before the scope below, which raises the same LoadingControls flag.
    if (ctx_.flags.LoadingControls || queue_.QueueFileBusy) return;
    LoadingControlsScope loading(ctx_.flags);
    PreviewPause pause(view_);

    const std::string chosen = ChooseQueueToSave(kNewQueueTitle);
    if (chosen.empty()) return;
    const std::string name = NewQueueName(chosen);
    // Picking the queue in use, in whatever letter case, ends the command here, before
    // CreateQueueFile could replace it with an empty one.
    if (SamePathIgnoringCase(name, ctx_.startup.QueueFileName)) return;
    if (FileExists(name) && !Ask(kOverwriteQueueQuestion)) return;

    const std::string previous = ctx_.startup.QueueFileName;
    ctx_.startup.QueueFileName = name;
    ctx_.store.WriteSetting(setting::QueueName, name);
    hooks_.setBusyCursor(true);
    view_.waitForPreviewStep();
    ResetQueueHeader(ctx_, queue_);
    if (!CreateQueueFile(name, queue_.Header)) {
        // The queue in use stays the one before.
        hooks_.setBusyCursor(false);
        ShowMessage(kUnableToReadHead + name + kUnableToReadTail, MessageIcon::Error);
        // ResetQueueHeader has already overwritten the header in memory, so the old queue must be
        // loaded again. LoadQueueFile is given no path, hence the name goes back first.
        ctx_.startup.QueueFileName = previous;
        ctx_.store.WriteSetting(setting::QueueName, previous);
        LoadQueueFile(ctx_, queue_, &hooks_);
        return;
    }
    queue_.UnchangedHeader = queue_.Header;
    queue_.CurrentPosition = 0;
    WriteQueueHeader(ctx_, queue_);
    view_.emptyList();
    QueueCaption(ctx_, queue_, &hooks_, SplitPath(name).BaseName);
    view_.readQueueFolder();
    hooks_.setBusyCursor(false);
}

void QueueCommands::ChangeQueue() {
    PreviewPause pause(view_);
    FileDialogRequest request;
    request.fileAction = FileActionQueueOpen;
    request.title = kOpenQueueTitle;
    request.filter = kQueueFilter;
    request.fileMustExist = true;
    request.initialFolder = QueueDialogFolder();
    request.owner = view_.dialogOwner();
    const FileDialogAnswer answer = ctx_.platform.dialogs().openFileDialog(request);
    if (!answer.accepted || answer.files.empty()) return;
    const std::string path = answer.files.front();
    if (!EndsInQu3(path) || path == ctx_.startup.QueueFileName) return;
    view_.pointQueueFolder(SplitPath(path).Folder);
    OpenQueueFile(path);
}

void QueueCommands::OpenQueueFile(const std::string& path) {
    // A file this process cannot read and write is reported and the queue in use stays.
    {
        // The probe has a block of its own so that its handle is gone before the queue is loaded,
        // and it runs before any name, setting or list changes.
        FileOpenError why = FileOpenError::None;
        const FileHandle probe = FileHandle::openExisting(path, true, &why);
        if (!probe.valid()) {
            ShowMessage(
                kUnableToReadHead + path +
                    (why == FileOpenError::NotRegular ? kNotRegularTail : kUnableToReadTail),
                MessageIcon::Error);
            return;
        }
    }
    {
        LoadingControlsScope loading(ctx_.flags);
        hooks_.setBusyCursor(true);
        view_.waitForPreviewStep();
        view_.clearSelection();
        const std::string previous = ctx_.startup.QueueFileName;
        ctx_.startup.QueueFileName = path;
        ctx_.store.WriteSetting(setting::QueueName, path);
        view_.emptyList();
        // OldFormat is the one result handled apart; after any other, the new name stays. The list
        // is refilled either way, since it was emptied above.
        if (LoadQueueFile(ctx_, queue_, &hooks_) == LoadResult::OldFormat) {
            // An old queue cannot be used: back to the queue before, whose header is still loaded.
            ctx_.startup.QueueFileName = previous;
            ctx_.store.WriteSetting(setting::QueueName, previous);
            QueueCaption(ctx_, queue_, &hooks_, SplitPath(previous).BaseName);
        }
        view_.refillList();
        view_.clearSelection();
    }
    queue_.FolderChanged = true;
    hooks_.setBusyCursor(false);
}

// Works on the header alone: the position, the count and both tables go to 0 and the header is
// written back, while the queue's name and its folder settings stay as they are.
void QueueCommands::ClearQueue() {
    if (!Ask(kClearQueueQuestion)) return;
    PreviewPause pause(view_);
    view_.waitForPreviewStep();
    QueueHeader& h = queue_.Header;
    h.SetLastPosition(0);
    queue_.CurrentPosition = 0;
    h.SetEntryCount(0);
    // Runs over all kMaxEntries places, not just those in use, so no old slot number is left
    // beyond the new count of 0.
    for (int i = 0; i < kMaxEntries; ++i) {
        h.SetSlotTable(i, 0);
        h.SetEntryOrder(i, 0);
    }
    view_.emptyList();
    view_.clearSelection();
    QueueCaption(ctx_, queue_, &hooks_, SplitPath(ctx_.startup.QueueFileName).BaseName);
    WriteQueueHeader(ctx_, queue_);
}

void QueueCommands::SaveQueueAs() {
    PreviewPause pause(view_);
    const std::string chosen = ChooseQueueToSave(kSaveQueueTitle);
    if (chosen.empty()) return;
    const std::string name = SaveAsQueueName(chosen);
    if (name == ctx_.startup.QueueFileName) return;
    if (FileExists(name) && !Ask(kOverwriteFileQuestion)) return;

    LoadingControlsScope loading(ctx_.flags);
    hooks_.setBusyCursor(true);
    view_.waitForPreviewStep();
    view_.clearSelection();
    bool copied = false;
    {
        // No other writer is half-way through the file while it is copied; while one holds
        // it for the whole wait, nothing is copied.
        const QueueLock lock(ctx_.startup.QueueFileName, queue_.LockWait);
        // A refused lock skips the copy and ends in the same failure message as a failed copy. The
        // lock is released at the end of this block, before the name changes.
        copied = !lock.refused() && CopyQueueFile(ctx_.startup.QueueFileName, name);
    }
    // The name and setting move to the copy only once it exists, so after a failure the queue in
    // use is still the old one.
    if (copied) {
        ctx_.startup.QueueFileName = name;
        ctx_.store.WriteSetting(setting::QueueName, name);
        view_.clearSelection();
        view_.pointQueueFolder(SplitPath(name).Folder);
        QueueCaption(ctx_, queue_, &hooks_, SplitPath(name).BaseName);
        hooks_.setBusyCursor(false);
    } else {
        hooks_.setBusyCursor(false);
        ShowMessage(kSaveFailedMessage);
    }
}

// Refuses while the queue has entries, whichever way the switch would go. Turning it off leaves
// the stored folder in the header.
void QueueCommands::UseFolder() {
    if (queue_.Header.EntryCount() > 0) {
        ShowMessage(kFolderQueueRefused);
        return;
    }
    if (queue_.Header.FolderQueue() == 1) {
        PreviewPause pause(view_);
        view_.waitForPreviewStep();
        queue_.Header.SetFolderQueue(0);
        WriteQueueHeader(ctx_, queue_);
        view_.refillList();
        ctx_.flags.LoadingControls = false;
        view_.clearSelection();
        return;
    }
    ChangeFolder();
}

void QueueCommands::ChangeFolder() {
    PreviewPause pause(view_);
    const std::string folder = SelectFolder(ctx_, queue_.ImageFolder, view_.dialogOwner());
    if (folder.empty()) return;
    // size() counts bytes, not letters: a path of 128 bytes passes, while 70 letters of two bytes
    // each make 140 and are refused.
    if (folder.size() > 128) {
        ShowMessage(folder + kFolderTooLongTail, MessageIcon::Warning);
        return;
    }
    view_.waitForPreviewStep();
    // The cached file list belongs to the old folder, so it is dropped only when the folder really
    // changes; choosing the same one again keeps it.
    if (folder != queue_.ImageFolder) {
        queue_.ImageFolder = folder;
        ctx_.startup.FolderFileList.clear();
        ctx_.store.WriteSetting(setting::LastLoadedPath, folder);
    }
    queue_.Header.SetImageFolder(folder);
    queue_.Header.SetFolderQueue(1);
    WriteQueueHeader(ctx_, queue_);
    view_.refillList();
    ctx_.flags.LoadingControls = false;
    view_.clearSelection();
}

}  // namespace moravin
