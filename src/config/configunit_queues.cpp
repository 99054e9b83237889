// TConfig's commands on whole queue files: a new queue, another queue file (through the open
// dialog or the "..." menu of the queue folder's files), clearing, saving under another name,
// and the folder queue.

#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include <sys/stat.h>

#include "config/configunit.h"
#include "config/queue_list_model.h"
#include "config/settings_rules.h"
#include "queue/queue_file.h"
#include "queue/queue_files.h"
#include "queue/queue_io.h"
#include "queue/queue_lock.h"
#include "settings/loading_controls.h"
#include "settings/settings_catalogue.h"
#include "ui_configunit.h"

namespace moravin {

namespace {

inline constexpr const char* kFolderTooLongTail =
    " cannot be used as a folder queue: its path is longer than the 128 bytes a queue file can "
    "hold.";

bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string TConfig::QueueDialogFolder() const {
    const std::string folder = SplitPath(ctx_.startup.QueueFileName).Folder;
    return isFolder(folder) ? folder : WithSeparator(ctx_.startup.InstallFolder);
}

void TConfig::PointFile1(const std::string& folder) {
    File1Folder_ = folder;
    ReadFile1();
}

void TConfig::ReadFile1() {
    ui_->File1->clear();
    for (const std::string& name : QueueFilesIn(File1Folder_))
        ui_->File1->addItem(QFile::decodeName(QByteArray::fromStdString(name)));
    File1Names_ = QueueFilesIn(File1Folder_);
}

void TConfig::ShowMessage(const std::string& text, MessageIcon icon) {
    ctx_.platform.dialogs().messageBox(text, kApplicationTitle, MessageButtons::Ok, icon);
}

bool TConfig::Ask(const std::string& question) {
    // Each question here clears or overwrites a queue or a file: Return answers No.
    return ctx_.platform.dialogs().messageBox(question, kApplicationTitle, MessageButtons::YesNo,
                                              MessageIcon::Warning,
                                              MessageDefault::No) == MessageResult::Yes;
}

void TConfig::EmptyList() {
    list_.Lines.clear();
    ListLinesChanged();
}

void TConfig::mnuQueStartClick() {
    if (ctx_.flags.LoadingControls || queue_.QueueFileBusy) return;
    LoadingControlsScope loading(ctx_.flags);
    PreviewPause pause(*this);

    FileDialogRequest request;
    request.fileAction = FileActionQueueSave;
    request.title = kNewQueueTitle;
    request.filter = kQueueFilter;
    request.initialFolder = QueueDialogFolder();
    request.owner = this;
    const FileDialogAnswer answer = ctx_.platform.dialogs().saveFileDialog(request);
    if (!answer.accepted || answer.files.empty() || answer.files.front().empty()) return;
    const std::string name = NewQueueName(answer.files.front());
    if (SamePathIgnoringCase(name, ctx_.startup.QueueFileName)) return;
    if (FileExists(name) && !Ask(kOverwriteQueueQuestion)) return;

    const std::string previous = ctx_.startup.QueueFileName;
    ctx_.startup.QueueFileName = name;
    ctx_.store.WriteSetting(setting::QueueName, name);
    setBusyCursor(true);
    WaitForPreviewStep();
    ResetQueueHeader(ctx_, queue_);
    if (!CreateQueueFile(name, queue_.Header)) {
        // The queue in use stays the one before.
        setBusyCursor(false);
        ShowMessage(kUnableToReadHead + name + kUnableToReadTail, MessageIcon::Error);
        ctx_.startup.QueueFileName = previous;
        ctx_.store.WriteSetting(setting::QueueName, previous);
        LoadQueueFile(ctx_, queue_, this);
        return;
    }
    queue_.UnchangedHeader = queue_.Header;
    queue_.CurrentPosition = 0;
    WriteQueueHeader(ctx_, queue_);
    EmptyList();
    QueueCaption(ctx_, queue_, this, SplitPath(name).BaseName);
    ReadFile1();
    setBusyCursor(false);
}

void TConfig::mnuChangeQueueClick() {
    PreviewPause pause(*this);
    FileDialogRequest request;
    request.fileAction = FileActionQueueOpen;
    request.title = kOpenQueueTitle;
    request.filter = kQueueFilter;
    request.fileMustExist = true;
    request.initialFolder = QueueDialogFolder();
    request.owner = this;
    const FileDialogAnswer answer = ctx_.platform.dialogs().openFileDialog(request);
    if (!answer.accepted || answer.files.empty()) return;
    const std::string path = answer.files.front();
    if (!EndsInQu3(path) || path == ctx_.startup.QueueFileName) return;
    PointFile1(SplitPath(path).Folder);
    OpenQueueFile(path);
}

void TConfig::OpenQueueFile(const std::string& path) {
    // A file this process cannot read and write is reported and the queue in use stays.
    {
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
        setBusyCursor(true);
        WaitForPreviewStep();
        ClearSelection();
        const std::string previous = ctx_.startup.QueueFileName;
        ctx_.startup.QueueFileName = path;
        ctx_.store.WriteSetting(setting::QueueName, path);
        EmptyList();
        if (LoadQueueFile(ctx_, queue_, this) == LoadResult::OldFormat) {
            // An old queue cannot be used: back to the queue before, whose header is still loaded.
            ctx_.startup.QueueFileName = previous;
            ctx_.store.WriteSetting(setting::QueueName, previous);
            QueueCaption(ctx_, queue_, this, SplitPath(previous).BaseName);
        }
        RefillList();
        ClearSelection();
    }
    queue_.FolderChanged = true;
    setBusyCursor(false);
}

void TConfig::image4Click() {
    ReadFile1();
    mnuQLst_->clear();
    for (std::size_t i = 0; i < File1Names_.size(); ++i) {
        QAction* item =
            mnuQLst_->addAction(QFile::decodeName(QByteArray::fromStdString(File1Names_[i])));
        connect(item, &QAction::triggered, this, [this, i] { QList1Click(int(i)); });
    }
    const QPoint at = ui_->label11->mapToGlobal(QPoint(5, ui_->label11->height()));
    mnuQLst_->popup(at);
}

void TConfig::QList1Click(int index) {
    if (index < 0 || std::size_t(index) >= File1Names_.size()) return;
    PreviewPause pause(*this);
    const std::string path = WithSeparator(File1Folder_) + File1Names_[std::size_t(index)];
    if (path == ctx_.startup.QueueFileName) return;
    OpenQueueFile(path);
}

void TConfig::mnuClearQueueClick() {
    if (!Ask(kClearQueueQuestion)) return;
    PreviewPause pause(*this);
    WaitForPreviewStep();
    QueueHeader& h = queue_.Header;
    h.SetLastPosition(0);
    queue_.CurrentPosition = 0;
    h.SetEntryCount(0);
    for (int i = 0; i < kMaxEntries; ++i) {
        h.SetSlotTable(i, 0);
        h.SetEntryOrder(i, 0);
    }
    EmptyList();
    ClearSelection();
    QueueCaption(ctx_, queue_, this, SplitPath(ctx_.startup.QueueFileName).BaseName);
    WriteQueueHeader(ctx_, queue_);
}

void TConfig::mnuQueSaveAsClick() {
    PreviewPause pause(*this);
    FileDialogRequest request;
    request.fileAction = FileActionQueueSave;
    request.title = kSaveQueueTitle;
    request.filter = kQueueFilter;
    request.initialFolder = QueueDialogFolder();
    request.owner = this;
    const FileDialogAnswer answer = ctx_.platform.dialogs().saveFileDialog(request);
    if (!answer.accepted || answer.files.empty() || answer.files.front().empty()) return;
    const std::string name = SaveAsQueueName(answer.files.front());
    if (name == ctx_.startup.QueueFileName) return;
    if (FileExists(name) && !Ask(kOverwriteFileQuestion)) return;

    LoadingControlsScope loading(ctx_.flags);
    setBusyCursor(true);
    WaitForPreviewStep();
    ClearSelection();
    bool copied = false;
    {
        // No other writer is half-way through the file while it is copied; while one holds
        // it for the whole wait, nothing is copied.
        const QueueLock lock(ctx_.startup.QueueFileName, queue_.LockWait);
        copied = !lock.refused() && CopyQueueFile(ctx_.startup.QueueFileName, name);
    }
    if (copied) {
        ctx_.startup.QueueFileName = name;
        ctx_.store.WriteSetting(setting::QueueName, name);
        ClearSelection();
        PointFile1(SplitPath(name).Folder);
        QueueCaption(ctx_, queue_, this, SplitPath(name).BaseName);
        setBusyCursor(false);
    } else {
        setBusyCursor(false);
        ShowMessage(kSaveFailedMessage);
    }
}

void TConfig::mnuUseFolderClick() {
    // The menu's check follows the queue, never the click.
    ui_->mnuUseFolder->setChecked(queue_.Header.FolderQueue() == 1);
    if (queue_.Header.EntryCount() > 0) {
        ShowMessage(kFolderQueueRefused);
        return;
    }
    if (queue_.Header.FolderQueue() == 1) {
        PreviewPause pause(*this);
        WaitForPreviewStep();
        queue_.Header.SetFolderQueue(0);
        WriteQueueHeader(ctx_, queue_);
        RefillList();
        ctx_.flags.LoadingControls = false;
        ClearSelection();
        return;
    }
    mnuChangeFolderClick();
}

void TConfig::mnuIncludeSubfoldersClick() {
    if (ctx_.flags.LoadingControls) {
        ui_->mnuIncludeSubfolders->setChecked(ctx_.settings.IncludeSubfolders);
        return;
    }
    ctx_.settings.IncludeSubfolders = ui_->mnuIncludeSubfolders->isChecked();
    ctx_.store.WriteSetting(setting::IncludeSubfolders,
                            TrueFalseText(ctx_.settings.IncludeSubfolders));
    // A folder queue is listed afresh, with or without its subfolders, at the next step.
    queue_.FolderChanged.store(true);
}

void TConfig::mnuChangeFolderClick() {
    PreviewPause pause(*this);
    const std::string folder = SelectFolder(ctx_, queue_.ImageFolder, this);
    if (folder.empty()) return;
    if (folder.size() > 128) {
        ShowMessage(folder + kFolderTooLongTail, MessageIcon::Warning);
        return;
    }
    WaitForPreviewStep();
    if (folder != queue_.ImageFolder) {
        queue_.ImageFolder = folder;
        ctx_.startup.FolderFileList.clear();
        ctx_.store.WriteSetting(setting::LastLoadedPath, folder);
    }
    queue_.Header.SetImageFolder(folder);
    queue_.Header.SetFolderQueue(1);
    WriteQueueHeader(ctx_, queue_);
    RefillList();
    ctx_.flags.LoadingControls = false;
    ClearSelection();
}

}  // namespace moravin
