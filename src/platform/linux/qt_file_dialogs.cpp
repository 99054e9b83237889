// QtDialogs' file dialogs: plain Qt (non-native) file dialogs for the open, save and folder
// choices, with the request's title, filter, starting folder and options.

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

#include "platform/linux/linux_services.h"

namespace moravin {

namespace {

// "desc|*.A;*.B|desc2|*.C" as Qt's filters "desc (*.A *.a *.B *.b)". Both letter cases are
// listed, since the dialog's own matching follows the file system's case.
QStringList qtFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs, and a last description without patterns is dropped: "All|*.*|Text"
    // gives only "All (*.*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns << pattern;
            // A pattern already in lower case is listed once: "*.JPG;*.png" becomes "*.JPG *.jpg
            // *.png".
            if (pattern.toLower() != pattern) patterns << pattern.toLower();
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

// Gives the path in the file system's encoding, the reverse of the decodeName applied to the
// starting folder.
std::string localBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Serves the open, save and folder choices. A folder request takes precedence: its branch looks at
// neither the save flag nor the filters.
FileDialogAnswer runDialog(const FileDialogRequest& request, bool save) {
    QFileDialog dialog(qobject_cast<QWidget*>(request.owner));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(QString::fromStdString(request.title));
    const bool folder = request.fileAction == FileActionFolder;
    const QString start = QFile::decodeName(QByteArray::fromStdString(request.initialFolder));
    // A starting folder that is empty or does not exist is passed over, and the dialog opens in
    // Qt's own choice of directory.
    if (!start.isEmpty() && QFileInfo(start).isDir()) dialog.setDirectory(start);
    if (folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    } else {
        const QStringList filters = qtFilters(request.filter);
        dialog.setNameFilters(filters);
        // filterIndex counts from 1, so 2 selects filters[1]; a value outside the list leaves the
        // dialog's own selection. The filters must be set before one can be selected.
        if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[request.filterIndex - 1]);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile
                                : (request.allowMultiSelect
                                       ? QFileDialog::ExistingFiles
                                       : (request.fileMustExist ? QFileDialog::ExistingFile
                                                                : QFileDialog::AnyFile)));
        // The overwrite question belongs to the caller.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    // Style 1 is the detailed view and other values give the plain list, which is reported back as
    // 3.
    dialog.setViewMode(request.listStyle == 1 ? QFileDialog::Detail : QFileDialog::List);

    FileDialogAnswer answer;
    answer.autoPreview = request.autoPreview;
    // Filled in before the dialog runs, so a cancel reports the style it opened with: a request
    // for 2 comes back as 3.
    answer.listStyle = dialog.viewMode() == QFileDialog::Detail ? 1 : 3;
    if (dialog.exec() != QDialog::Accepted) return answer;
    answer.accepted = true;
    // Read again because the user can switch the view while the dialog is open.
    answer.listStyle = dialog.viewMode() == QFileDialog::Detail ? 1 : 3;
    const int index = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
    // Back to counting from 1; a selected filter that is not found (-1) is reported as the first.
    answer.filterIndex = index >= 0 ? index + 1 : 1;
    // Several files are possible only in the multi-select mode. A chosen folder goes through
    // FolderChooserPath, while files are answered as they are.
    for (const QString& file : dialog.selectedFiles())
        answer.files.push_back(folder ? FolderChooserPath(localBytes(file)) : localBytes(file));
    return answer;
}

}  // namespace

FileDialogAnswer QtDialogs::openFileDialog(const FileDialogRequest& request) {
    return runDialog(request, false);
}

FileDialogAnswer QtDialogs::saveFileDialog(const FileDialogRequest& request) {
    return runDialog(request, true);
}

}  // namespace moravin
