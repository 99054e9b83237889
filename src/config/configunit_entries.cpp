// TConfig's commands on the queue's entries: adding pictures through the open dialog or by
// dropping files on the window, deleting, relinking and opening a picture in the desktop's
// application for it.

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QInputDialog>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "config/configunit.h"
#include "config/delform.h"
#include "config/help.h"
#include "config/queue_list_model.h"
#include "queue/queue_file.h"
#include "settings/conversions.h"
#include "settings/loading_controls.h"
#include "settings/settings_catalogue.h"
#include "ui_configunit.h"

namespace moravin {

namespace {

// A key and a value name address one registry entry; LookUpEditor reads "ProgramPath" under this
// key for the current user.
inline constexpr const char* kEditorKey = "Software\\VB and VBA Program Settings\\Tavrin\\Pictovo";
inline constexpr const char* kEditorFailed = "Unable to open image editor";
inline constexpr int kAddImagesHelpContext = 13;

// The path bytes of a local file URL, exactly as the file manager sent them: a name that is
// not UTF-8 keeps its bytes.
std::optional<std::string> localPathOf(const QUrl& url) {
    // Web addresses and other remote links give no path, so droppedFiles leaves them out instead
    // of failing the whole drop.
    if (!url.isLocalFile()) return std::nullopt;
    // The fully encoded path is plain ASCII, so toLatin1 loses nothing, and undoing the percent
    // signs gives the raw bytes: "/a%E9.jpg" ends up with the single byte E9, which a detour
    // through QString could not keep.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty()) return std::nullopt;
    return bytes.toStdString();
}

// Paths come back in the order of the drop. Null data, data without links and links that are all
// remote give the same empty result, which TakesDrop reads as a refusal.
std::vector<std::string> droppedFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (const auto path = localPathOf(url)) files.push_back(*path);
    return files;
}

}  // namespace

// Stopping the timer only prevents the next preview step. A step already under way goes on, so
// code that changes the queue calls WaitForPreviewStep as well.
TConfig::PreviewPause::PreviewPause(TConfig& window) : window_(window) {
    window_.Timer1_->stop();
}
// The timer starts on every way out, early returns included, and whether or not it ran before.
// When two pauses overlap, the end of the inner one starts it again.
TConfig::PreviewPause::~PreviewPause() {
    window_.Timer1_->start();
}

// A new command is put together for each operation. The window passes itself twice because it
// fills two separate roles in it.
EntryCommand TConfig::EntryCommandFor() {
    return EntryCommand{ctx_, queue_, list_, this, this};
}

// Call this after list_.Lines has been changed directly. The view learns of new or removed lines
// only through the reload, and the column width is set once the model is up to date.
void TConfig::ListLinesChanged() {
    listModel_->reload();
    ShowColumnWidth();
}

// Cancel gives nullopt while an accepted empty field gives an empty string, so the caller can tell
// the two apart. The answer is encoded as a file name, not as display text.
std::optional<std::string> TConfig::askText(const std::string& title, const std::string& prompt,
                                            const std::string& preset) {
    bool accepted = false;
    const QString text =
        QInputDialog::getText(this, QString::fromStdString(title), QString::fromStdString(prompt),
                              QLineEdit::Normal, QString::fromStdString(preset), &accepted);
    if (!accepted) return std::nullopt;
    return QFile::encodeName(text).toStdString();
}

void TConfig::queueFileRenamed(const std::string& folder) {
    PointFile1(folder);
}

// The pause lives in the inner block, so the preview timer runs again just before LoadingControls
// is put back. The pause covers the dialog as well as the adding, and cancelling leaves the
// settings and the queue as they were.
void TConfig::menuaddClick() {
    if (queue_.Header.FolderQueue() == 1) return;
    ClearSelection();
    LoadingControlsScope loading(ctx_.flags);
    {
        PreviewPause pause(*this);
        FileDialogRequest request;
        request.fileAction = FileActionPictures;
        request.title = kAddImagesTitle;
        request.filter = kPictureFilter;
        request.allowMultiSelect = true;
        request.fileMustExist = true;
        request.autoPreview = ctx_.settings.AutoPreview;
        // The style is stored as text; anything that does not parse as a number counts as 0.
        request.listStyle =
            ParseInteger(ctx_.store.ReadSetting(setting::DialogStyle,
                                                settings_table::DialogStyle.defaultText))
                .value_or(0);
        // A remembered folder that has since disappeared is not passed on, and the request keeps
        // its own default.
        if (FileExists(queue_.ImageFolder)) request.initialFolder = queue_.ImageFolder;
        request.owner = this;
        request.help = [this] { help_->showContext(kAddImagesHelpContext); };
        const FileDialogAnswer answer = ctx_.platform.dialogs().openFileDialog(request);
        if (answer.accepted) {
            setBusyCursor(true);
            ctx_.settings.AutoPreview = answer.autoPreview;
            ctx_.store.WriteSetting(setting::AutoPreview, answer.autoPreview ? "True" : "False");
            // Only the low seven bits are kept: a style of 130 is stored as "2", and values up to
            // 127 are stored unchanged.
            ctx_.store.WriteSetting(setting::DialogStyle, std::to_string(answer.listStyle & 0x7F));
            setBusyCursor(false);
            // The timer is stopped, but a step begun earlier may still hold the record buffer that
            // adding entries needs.
            WaitForPreviewStep();
            EntryCommand command = EntryCommandFor();
            AddChosenFiles(command, answer.files);
            ListLinesChanged();
        }
    }
}

// The drag's entry, its moves and the drop all ask this one question, so they agree. One local
// path among the links is enough; whether the file exists is not checked here.
bool TConfig::TakesDrop(const QMimeData* data) const {
    // A folder queue adds nothing: the drag source learns that the drop was refused.
    return queue_.Header.FolderQueue() == 0 && !ctx_.flags.Closing && !droppedFiles(data).empty();
}

void TConfig::dragEnterEvent(QDragEnterEvent* event) {
    if (TakesDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TConfig::dragMoveEvent(QDragMoveEvent* event) {
    if (TakesDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// The state may have changed since the last move, so the drop asks again. A refusal sets
// IgnoreAction, so that a source offering a move does not take its files as moved.
void TConfig::dropEvent(QDropEvent* event) {
    if (!TakesDrop(event->mimeData())) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    const std::vector<std::string> files = droppedFiles(event->mimeData());
    event->acceptProposedAction();
    RunGuarded(ctx_.platform.dialogs(), [this, &files] { AddDropped(files); });
}

// This is the part of menuaddClick that follows its dialog: wait for the step, change the queue,
// then show the lines.
void TConfig::AddDropped(const std::vector<std::string>& files) {
    WaitForPreviewStep();
    EntryCommand command = EntryCommandFor();
    AddDroppedFiles(command, files);
    ListLinesChanged();
}

void TConfig::mnupopdeleteClick() {
    const std::vector<bool> selected = SelectedLines();
    const int first = int(std::find(selected.begin(), selected.end(), true) - selected.begin());
    // With nothing selected, first equals the number of lines, 5 in a list of 5 or 0 in an empty
    // one, and the method ends before first is used as an index.
    if (first >= int(selected.size()) || queue_.Header.FolderQueue() == 1) return;
    LoadingControlsScope loading(ctx_.flags);
    const bool several = std::count(selected.begin(), selected.end(), true) > 1;
    const int slot = SlotOfLine(queue_, list_.Lines[std::size_t(first)]);
    // The order of the tests matters: ImagePath belongs to this entry only after its record has
    // been read, and slot 0 has no record to read.
    const bool there =
        slot > 0 && ReadImageRecord(ctx_, queue_, slot) && FileExists(queue_.Record.ImagePath());
    // A single entry whose picture is gone leaves no file to decide about, so it leaves the queue
    // without a question.
    int mode = kDeleteFromQueue;
    if (there || several) {
        Tdeleteform form(several, *help_, this);
        form.exec();
        mode = form.DeleteMode();
    }
    if (mode != kDeleteCancel) {
        WaitForPreviewStep();
        EntryCommand command = EntryCommandFor();
        // The flags in selected match the lines by position, so the list must not be refilled
        // between taking them and this call.
        const bool refill = DeleteSelectedEntries(command, selected, mode, &MovePictureToTrash);
        ListLinesChanged();
        ClearSelection();
        if (refill) RefillList();
    }
}

void TConfig::mnuRelinkClick() {
    if (queue_.Header.FolderQueue() == 1) return;
    PreviewPause pause(*this);
    // The selection is taken before the folder dialog opens, so the relinking applies to what was
    // selected at the click.
    const std::vector<bool> selected = SelectedLines();
    const std::string folder = SelectFolder(ctx_, queue_.RelinkFolder, this);
    if (folder.empty()) return;
    WaitForPreviewStep();
    EntryCommand command = EntryCommandFor();
    RelinkEntries(command, selected, folder);
    ClearSelection();
    // Full paths show the folder, so relinked lines need new text; bare file names do not. The
    // value written is the one already in memory.
    if (!ctx_.settings.FileNameOnly) {
        RefillList();
        ctx_.store.WriteSetting(setting::TruncateFileName, "False");
    }
}

void TConfig::LookUpEditor() {
    const std::string programPath =
        ctx_.store.ReadRegistryValue(RegistryRoot::CurrentUser, kEditorKey, "ProgramPath", "");
    EditorPath_ = programPath + "/pictovo.exe";
    // The desktop opens a picture in the application registered for its type through its
    // opener; the designed viewer counts too.
    const bool opener = !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
    // An empty program path would still make EditorPath_ "/pictovo.exe", so the path itself is
    // tested before the file.
    ui_->menuedit->setVisible(opener || (!programPath.empty() && FileExists(EditorPath_)));
}

void TConfig::mnupopeditClick() {
    const std::vector<bool> selected = SelectedLines();
    const auto first = std::find(selected.begin(), selected.end(), true);
    // This must come before the next line, which uses first as a position. A busy queue file also
    // rules out the record read that follows.
    if (first == selected.end() || ctx_.flags.LoadingControls || queue_.QueueFileBusy) return;
    const int slot = SlotOfLine(queue_, list_.Lines[std::size_t(first - selected.begin())]);
    if (slot == 0 || !ReadImageRecord(ctx_, queue_, slot)) return;
    ClearSelection();
    const std::string path = queue_.Record.ImagePath();
    const QUrl url = QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path)));
    // Success means only that the desktop took the request; the message covers a request it
    // refused.
    if (!QDesktopServices::openUrl(url))
        ctx_.platform.dialogs().messageBox(kEditorFailed, kApplicationTitle, MessageButtons::Ok,
                                           MessageIcon::Error);
}

}  // namespace moravin
