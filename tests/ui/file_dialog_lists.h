#pragma once
// The file dialogs' lists as a test reads them: the view shown, its rows by name or path, and
// the names it shows.

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QStringList>
#include <QTreeView>

inline QFileSystemModel* Model(QFileDialog& dialog) {
    return dialog.findChild<QFileSystemModel*>();
}

inline QAbstractItemView* ShownView(QFileDialog& dialog) {
    if (dialog.viewMode() == QFileDialog::Detail) return dialog.findChild<QTreeView*>("treeView");
    return dialog.findChild<QListView*>("listView");
}

// The row of the list that shows name; invalid when none does.
inline QModelIndex RowNamed(QAbstractItemView& view, const QString& name) {
    QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(view.rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, view.rootIndex());
        if (index.data().toString() == name) return index;
    }
    return {};
}

// The row of the list shown that stands for the file at path (in the dialog's text).
inline QModelIndex ListedIndex(QFileDialog& dialog, const QString& path) {
    const QModelIndex source = Model(dialog)->index(path);
    if (!dialog.proxyModel()) return source;
    if (source.isValid()) return dialog.proxyModel()->mapFromSource(source);
    // A name the folder's model has no row for.
    return RowNamed(*ShownView(dialog), path.mid(path.lastIndexOf(u'/') + 1));
}

// The names the list shows, in its order.
inline QStringList ListedNames(QFileDialog& dialog) {
    QAbstractItemView* view = ShownView(dialog);
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        names << view->model()->index(row, 0, view->rootIndex()).data().toString();
    return names;
}
