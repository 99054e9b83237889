#include "config/FileDlgs.h"

// Which files the open dialog has chosen: those picked in its list, whatever their names, or
// those typed in its names box, which pick theirs in the list.

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>

#include "config/all_names_model.h"
#include "config/dialog_parts.h"

namespace moravin {

bool TOpenFileDialog::ChoosesUndecodedName(QObject* watched, QEvent* event) {
    QAbstractItemView* view = nullptr;
    QModelIndex index;
    if (event->type() == QEvent::MouseButtonDblClick) {
        view = qobject_cast<QAbstractItemView*>(watched->parent());
        if (!view || view->viewport() != watched) return false;
        index = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        view = qobject_cast<QAbstractItemView*>(watched);
        if (!view || (key != Qt::Key_Return && key != Qt::Key_Enter)) return false;
        index = view->currentIndex();
    }
    // Such a file is chosen as any other is; the dialog's own handling would take the row for
    // the top of the file system, which it stands beside in the folder's model.
    if (!view || !names_->IsUndecodedName(index)) return false;
    accept();
    return true;
}

std::vector<std::string> TOpenFileDialog::SelectedListFiles() const {
    auto* list = Part<QListView>(*this, "listView");
    if (!list) return {};
    std::vector<std::string> files;
    // The selection outlives a change of folder: only what the list shows counts.
    const QModelIndex shown = list->rootIndex();
    for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
        if (index.parent() != shown) continue;
        std::string path = names_->BytePath(index);
        if (!IsRegularFile(path)) return {};
        files.push_back(std::move(path));
    }
    return files;
}

QStringList TOpenFileDialog::TypedPaths() const {
    auto* name = Part<QLineEdit>(*this, "fileNameEdit");
    const QString text = name ? name->text() : QString();
    QStringList typed;
    if (!text.contains(u'"')) {
        typed << text;
    } else {
        // "one" "two": every other piece is a name.
        const QStringList pieces = text.split(u'"');
        for (qsizetype i = 1; i < pieces.size(); i += 2) typed << pieces[i];
    }
    const QDir shown = directory();
    QStringList paths;
    for (const QString& path : typed) {
        if (path.isEmpty()) continue;
        paths << shown.absoluteFilePath(path == u'~' || path.startsWith(QLatin1String("~/"))
                                            ? QDir::homePath() + path.mid(1)
                                            : path);
    }
    return paths;
}

void TOpenFileDialog::FollowTypedNames() {
    auto* name = Part<QLineEdit>(*this, "fileNameEdit");
    auto* list = Part<QListView>(*this, "listView");
    auto* source = qobject_cast<QFileSystemModel*>(names_->sourceModel());
    // Only what the user types picks files; the names of files picked in the list are not
    // read back.
    if (!name || !list || !source || !name->hasFocus()) return;
    QItemSelection typed;
    const QModelIndex root = list->rootIndex();
    for (const QString& path : TypedPaths()) {
        QModelIndex index = names_->mapFromSource(source->index(path));
        for (int row = names_->rowCount(root) - 1; !index.isValid() && row >= 0; --row) {
            const QModelIndex other = names_->index(row, 0, root);
            if (!names_->IsUndecodedName(other)) break;
            if (other.data(QFileSystemModel::FilePathRole).toString() == path) index = other;
        }
        if (index.isValid()) typed.select(index, index);
    }
    QItemSelectionModel* selection = list->selectionModel();
    if (selection->selection() != typed)
        selection->select(typed, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TOpenFileDialog::ShowSelectedNames() {
    auto* list = Part<QListView>(*this, "listView");
    auto* name = Part<QLineEdit>(*this, "fileNameEdit");
    const auto* source = qobject_cast<const QFileSystemModel*>(names_->sourceModel());
    if (!list || !name || !source || name->hasFocus() || !name->isVisible()) return;
    QStringList names;
    bool undecoded = false;
    for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
        if (index.parent() != list->rootIndex()) continue;
        const bool other = names_->IsUndecodedName(index);
        undecoded = undecoded || other;
        if (other || !source->isDir(names_->mapToSource(index))) names << index.data().toString();
    }
    // The dialog names the others itself, but leaves out those it has no file for.
    if (!undecoded) return;
    if (names.size() > 1)
        for (QString& shown : names) shown = u'"' + shown + u'"';
    name->setText(names.join(u' '));
}

void TOpenFileDialog::KeepAcceptButton() {
    auto* box = Part<QDialogButtonBox>(*this, "buttonBox");
    QAbstractButton* ok = box ? box->button(QDialogButtonBox::Open) : nullptr;
    if (!ok || SelectedListFiles().empty()) return;
    // Files picked in the list are taken as they are, whatever the names box makes of them.
    ok->setEnabled(true);
    if ((FileAction_ == FileActionPictures || FileAction_ == FileActionSounds) &&
        ok->text() != tr("Select"))
        ok->setText(tr("Select"));
}

std::string TOpenFileDialog::CurrentFileName() const {
    auto* list = Part<QListView>(*this, "listView");
    if (!list) return {};
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    if (rows.size() != 1) return {};
    const std::string path = names_->BytePath(rows.front());
    return IsRegularFile(path) ? path : std::string();
}

}  // namespace moravin
