#pragma once
// The file dialogs' list of files, every file of the folder shown whatever its name. Qt's
// file system model leaves out names that are not valid UTF-8 (file names are bytes, and it
// names files in text); this model shows the folder's model as it is and adds those files
// after its rows, each shown with U+FFFD in place of the bytes that are no text. Name filters
// and the model's filter (files, hidden files) apply to them as to the others, and they are
// sorted among themselves by the model's sort column and order. BytePath() gives the bytes of
// the path any row stands for.
//
// Such a row has no counterpart in the folder's model: mapToSource() gives an invalid index
// for it, and it can be neither entered nor renamed.

#include <QAbstractProxyModel>
#include <QDateTime>
#include <QPersistentModelIndex>
#include <QString>

#include <string>
#include <vector>

class QFileSystemModel;

namespace moravin {

// A file of a folder whose name is not valid UTF-8.
struct UndecodedFile {
    std::string name;  // the name's bytes
    QString shown;     // the name with U+FFFD for each byte sequence that is no UTF-8
    QString type;      // the kind of file its name's extension tells
    qint64 size = 0;
    QDateTime modified;
};

// The regular files (links to them included) of folder whose names are not valid UTF-8, in
// the order the folder lists them; none when it cannot be read.
std::vector<UndecodedFile> UndecodedFilesOf(const std::string& folder);

class AllNamesModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit AllNamesModel(QObject* parent = nullptr);

    // The source must be a QFileSystemModel.
    void setSourceModel(QAbstractItemModel* source) override;

    // The bytes of the path that index stands for; empty for an invalid index.
    std::string BytePath(const QModelIndex& index) const;
    // True for a row of a file whose name is not valid UTF-8.
    bool IsUndecodedName(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    QFileSystemModel* files() const;
    int sourceRows() const;  // rows of the folder shown in the folder's model
    bool isFolderShown(const QModelIndex& sourceParent) const;
    const UndecodedFile* undecodedAt(const QModelIndex& index) const;
    QVariant undecodedData(const UndecodedFile& file, int column, int role) const;

    // The folder shown changed: its files are read again.
    void FolderShown(const QString& path);
    // Chooses, filters and sorts the files of the folder shown into the rows after the
    // folder's model's own, keeping the indexes of those that stay.
    void ShowUndecoded();
    std::vector<UndecodedFile> FilteredAndSorted() const;

    void SourceLayoutAboutToChange(const QList<QPersistentModelIndex>& parents,
                                   QAbstractItemModel::LayoutChangeHint hint);
    void SourceLayoutChanged(const QList<QPersistentModelIndex>& parents,
                             QAbstractItemModel::LayoutChangeHint hint);
    void ConnectSource();

    QPersistentModelIndex folder_;  // the folder shown, in the folder's model
    std::string folderBytes_;
    std::vector<UndecodedFile> read_;   // every such file of the folder shown
    std::vector<UndecodedFile> shown_;  // those shown, in the rows after the model's own
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // Across a layout change of the folder's model: the indexes kept and what they stand for.
    QModelIndexList layoutProxy_;
    QList<QPersistentModelIndex> layoutSource_;
    std::vector<std::string> layoutUndecoded_;  // the names of the rows of undecoded files
    char undecodedTag_ = 0;                     // the internal pointer of those rows
};

}  // namespace moravin
