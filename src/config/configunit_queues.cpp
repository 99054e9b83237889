// TConfig's commands on whole queue files, handed to its QueueCommands controller, and what the
// controller asks of the window: the list, the selection, the preview and the hidden list of
// the queue folder's files with its "..." menu.

#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

#include "config/configunit.h"
#include "config/queue_commands.h"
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

// The folder is kept, so ReadFile1 can later refresh the list without being told it again.
void TConfig::PointFile1(const std::string& folder) {
    File1Folder_ = folder;
    ReadFile1();
}

void TConfig::ReadFile1() {
    ui_->File1->clear();
    for (const std::string& name : QueueFilesIn(File1Folder_))
        ui_->File1->addItem(QFile::decodeName(QByteArray::fromStdString(name)));
    // The names stay as bytes beside the decoded text in the widget. QList1Click builds its path
    // from these, since decoded text may not turn back into the same bytes.
    File1Names_ = QueueFilesIn(File1Folder_);
}

// Only the shown lines go; the queue's header and records are not touched here.
void TConfig::EmptyList() {
    list_.Lines.clear();
    ListLinesChanged();
}

void TConfig::mnuQueStartClick() {
    commands_->StartNewQueue();
}

void TConfig::mnuChangeQueueClick() {
    commands_->ChangeQueue();
}

void TConfig::OpenQueueFile(const std::string& path) {
    commands_->OpenQueueFile(path);
}

// Calls are not counted: one false starts the timer however many times true came before.
void TConfig::pausePreview(bool paused) {
    if (paused)
        Timer1_->stop();
    else
        Timer1_->start();
}

// The lower-case methods are what the controller calls. They differ from the window's own only in
// the first letter and pass straight through, so the behaviour belongs in the upper-case ones.
void TConfig::waitForPreviewStep() {
    WaitForPreviewStep();
}

void TConfig::emptyList() {
    EmptyList();
}

void TConfig::refillList() {
    RefillList();
}

void TConfig::clearSelection() {
    ClearSelection();
}

void TConfig::pointQueueFolder(const std::string& folder) {
    PointFile1(folder);
}

void TConfig::readQueueFolder() {
    ReadFile1();
}

QObject* TConfig::dialogOwner() {
    return this;
}

void TConfig::image4Click() {
    // The folder is read again at each click, so the menu offers the files that are there now.
    ReadFile1();
    mnuQLst_->clear();
    for (std::size_t i = 0; i < File1Names_.size(); ++i) {
        QAction* item =
            mnuQLst_->addAction(QFile::decodeName(QByteArray::fromStdString(File1Names_[i])));
        // The action carries a position in File1Names_, not a name, so the menu is rebuilt
        // whenever this method reads the names.
        connect(item, &QAction::triggered, this, [this, i] { QList1Click(int(i)); });
    }
    const QPoint at = ui_->label11->mapToGlobal(QPoint(5, ui_->label11->height()));
    // popup returns at once; the choice arrives later through QList1Click. The menu opens at the
    // label's lower edge, 5 pixels from its left.
    mnuQLst_->popup(at);
}

void TConfig::QList1Click(int index) {
    // The names may have been read again while the menu was open, so the position is checked
    // against the present list.
    if (index < 0 || std::size_t(index) >= File1Names_.size()) return;
    PreviewPause pause(*this);
    const std::string path = WithSeparator(File1Folder_) + File1Names_[std::size_t(index)];
    // Choosing the queue already open does nothing but restart the preview timer. The paths are
    // compared as text, so another spelling of the same file counts as a different queue.
    if (path == ctx_.startup.QueueFileName) return;
    OpenQueueFile(path);
}

void TConfig::mnuClearQueueClick() {
    commands_->ClearQueue();
}

void TConfig::mnuQueSaveAsClick() {
    commands_->SaveQueueAs();
}

void TConfig::mnuUseFolderClick() {
    // The menu's check follows the queue, never the click.
    ui_->mnuUseFolder->setChecked(queue_.Header.FolderQueue() == 1);
    commands_->UseFolder();
}

void TConfig::mnuIncludeSubfoldersClick() {
    // The click has already toggled the check, so it is put back to the setting while controls
    // load.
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
    commands_->ChangeFolder();
}

}  // namespace moravin
