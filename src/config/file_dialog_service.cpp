/*
 * Runs the program's open and save dialogs: each call builds a dialog from the request, runs it
 * modally and copies the outcome into an answer. The answer starts with the request's preview and
 * view-style choices, so a cancelled run hands them back unchanged. Open dialogs also restore and
 * record a list position, kept separately for each file action; save dialogs do not use it.
 */
#include "config/file_dialog_service.h"

#include <QKeySequence>
#include <QShortcut>

#include "config/FileDlgs.h"

namespace moravin {

namespace {

// The request's owner may be any QObject, so the type is checked before the cast; without a widget
// the dialog simply has no parent.
QWidget* OwnerWidget(const FileDialogRequest& request) {
    if (!request.owner || !request.owner->isWidgetType()) return nullptr;
    return static_cast<QWidget*>(request.owner);
}

// Filter numbers count from 1: the third filter, at index 2, gives 3. A selected filter that is
// not in the list counts as the first.
int ChosenFilterIndex(const QFileDialog& dialog) {
    const qsizetype index = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
    return index < 0 ? 1 : int(index) + 1;
}

// F1 opens the help of the dialog's use, where it has one.
void ConnectHelp(QFileDialog& dialog, const FileDialogRequest& request) {
    if (!request.help) return;
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), &dialog);
    f1->setContext(Qt::WindowShortcut);
    // The callback is copied into the connection, so the shortcut does not depend on the request
    // staying alive.
    QObject::connect(f1, &QShortcut::activated, &dialog, [help = request.help] { help(); });
}

}  // namespace

FileDialogAnswer QtFileDialogs::openFileDialog(const FileDialogRequest& request) {
    FileDialogAnswer answer;
    answer.autoPreview = request.autoPreview;
    answer.listStyle = request.listStyle;
    TOpenFileDialog dialog(platform_, OwnerWidget(request));
    dialog.setFileAction(request.fileAction);
    SetUpFileDialog(dialog, request.title, request.filter, request.filterIndex,
                    request.initialFolder);
    // Several files are only ever chosen among existing ones.
    dialog.setFileMode(request.allowMultiSelect ? QFileDialog::ExistingFiles
                       : request.fileMustExist  ? QFileDialog::ExistingFile
                                                : QFileDialog::AnyFile);
    dialog.setAutoprev(request.autoPreview);
    dialog.setLstyle(request.listStyle);
    // On the first run for a file action the lookup creates an entry with zeros, which means no
    // item was chosen before.
    dialog.setListPosition(listPositions_[request.fileAction]);
    ConnectHelp(dialog, request);
    answer.accepted = dialog.Execute();
    if (!answer.accepted) return answer;
    answer.files = dialog.Files();
    answer.filterIndex = ChosenFilterIndex(dialog);
    answer.autoPreview = dialog.autoprev();
    answer.listStyle = dialog.lstyle();
    // Reached only after acceptance, so a cancelled run keeps the position of the last accepted
    // one.
    listPositions_[request.fileAction] = dialog.listPosition();
    return answer;
}

FileDialogAnswer QtFileDialogs::saveFileDialog(const FileDialogRequest& request) {
    FileDialogAnswer answer;
    answer.autoPreview = request.autoPreview;
    answer.listStyle = request.listStyle;
    TSaveFileDialog dialog(OwnerWidget(request));
    dialog.setFileAction(request.fileAction);
    SetUpFileDialog(dialog, request.title, request.filter, request.filterIndex,
                    request.initialFolder);
    ConnectHelp(dialog, request);
    answer.accepted = dialog.Execute();
    if (!answer.accepted) return answer;
    answer.files = {dialog.FileName()};
    answer.filterIndex = ChosenFilterIndex(dialog);
    return answer;
}

}  // namespace moravin
