/*
 * Extends a QFileSystemModel with extra rows for the files whose names do not survive decoding as
 * UTF-8. UndecodedFilesOf() reads the folder from disk into read_, and FilteredAndSorted() picks
 * and orders shown_ from that without touching the disk again. Source rows keep their row, column
 * and internal pointer in the proxy, while the extra rows come after them and carry the address of
 * undecodedTag_, which is how the methods tell the two kinds apart. The source's signals drive the
 * state: a new root path or a loaded directory reads the folder again, and a layout change or
 * reset only filters and sorts again. Persistent indexes are carried across layout changes by
 * source index or by the name's bytes.
 */
#include "config/all_names_model.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QAbstractFileIconProvider>
#include <QCollator>
#include <QFileSystemModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace moravin {

namespace {

// Pure ASCII passes at once. Otherwise the name is decoded and encoded again: a byte that is no
// UTF-8 becomes U+FFFD, which encodes as EF BF BD, so "caf\xE9" comes back different and counts as
// invalid. A name that really contains U+FFFD comes back unchanged and is valid.
bool IsValidUtf8(const char* name, std::size_t length) {
    if (std::all_of(name, name + length, [](char c) { return (c & 0x80) == 0; })) return true;
    const QByteArray bytes = QByteArray::fromRawData(name, qsizetype(length));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Adds a slash only where one is needed, so the root folder gives "/name" and not "//name".
std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + '/' + name;
}

// MatchExtension judges by the name alone. The shown name has lost bytes and could not be used to
// open the file.
QString TypeOf(const QString& shownName) {
    static const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(shownName, QMimeDatabase::MatchExtension);
    return type.comment().isEmpty() ? type.name() : type.comment();
}

// The name filters as expressions, matched as the folder's model matches them.
std::vector<QRegularExpression> FilterExpressions(const QStringList& patterns,
                                                  Qt::CaseSensitivity cs) {
    const auto options = cs == Qt::CaseSensitive ? QRegularExpression::NoPatternOption
                                                 : QRegularExpression::CaseInsensitiveOption;
    std::vector<QRegularExpression> expressions;
    // wildcardToRegularExpression() anchors its result by default, so "*.jpg" has to match the
    // whole name, not a part of it.
    for (const QString& pattern : patterns)
        expressions.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern), options);
    return expressions;
}

}  // namespace

std::vector<UndecodedFile> UndecodedFilesOf(const std::string& folder) {
    std::vector<UndecodedFile> files;
    if (folder.empty()) return files;
    // The unique_ptr closes the directory on every way out; closedir is not called when opendir
    // failed and the pointer is null.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return files;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (IsValidUtf8(name.data(), name.size())) continue;
        struct stat info {};
        // stat() follows links, so a link to a regular file is kept, while a dangling link fails
        // here and is skipped. The path is built from the raw bytes, as the decoded name would not
        // find the file.
        if (::stat(Joined(folder, name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        UndecodedFile file;
        file.name = name;
        file.shown = QString::fromUtf8(name.data(), qsizetype(name.size()));
        file.size = qint64(info.st_size);
        // Whole seconds plus the nanoseconds cut to milliseconds: 1999999 ns adds 1 ms.
        file.modified = QDateTime::fromSecsSinceEpoch(qint64(info.st_mtim.tv_sec))
                            .addMSecs(info.st_mtim.tv_nsec / 1000000);
        file.type = TypeOf(file.shown);
        files.push_back(std::move(file));
    }
    return files;
}

AllNamesModel::AllNamesModel(QObject* parent) : QAbstractProxyModel(parent) {}

// Null when there is no source or it is not a QFileSystemModel; callers that can meet that case
// test for it.
QFileSystemModel* AllNamesModel::files() const {
    return qobject_cast<QFileSystemModel*>(sourceModel());
}

void AllNamesModel::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    // Without this the old source's signals would go on changing rows that now belong to another
    // model.
    if (sourceModel()) disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    // All that was derived from the old source is dropped first, so a source that is not a
    // QFileSystemModel leaves no extra rows behind.
    folder_ = QPersistentModelIndex();
    folderBytes_.clear();
    read_.clear();
    shown_.clear();
    if (files()) {
        ConnectSource();
        const QString path = files()->rootPath();
        folder_ = files()->index(path);
        if (folder_.isValid()) folderBytes_ = QFile::encodeName(path).toStdString();
        read_ = UndecodedFilesOf(folderBytes_);
        shown_ = FilteredAndSorted();
    }
    endResetModel();
}

void AllNamesModel::ConnectSource() {
    QFileSystemModel* source = files();
    connect(source, &QFileSystemModel::rootPathChanged, this, &AllNamesModel::FolderShown);
    // The signal comes for any directory the source loads, so paths other than the folder shown
    // are ignored. The comparison is made on encoded bytes, the form folderBytes_ is kept in.
    connect(source, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        if (!folder_.isValid() || QFile::encodeName(path).toStdString() != folderBytes_) return;
        read_ = UndecodedFilesOf(folderBytes_);
        ShowUndecoded();
    });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) {
                emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight), roles);
            });
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    // Source rows come first in the proxy too, so first and last need no shift. The extra rows
    // move along by themselves: with 10 source rows the first one is row 10, and after two
    // insertions it is row 12, as index() and rowCount() ask the source for its count each time.
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                beginInsertRows(mapFromSource(parent), first, last);
            });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                beginRemoveRows(mapFromSource(parent), first, last);
            });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex& from, int first, int last, const QModelIndex& to, int row) {
                beginMoveRows(mapFromSource(from), first, last, mapFromSource(to), row);
            });
    connect(source, &QAbstractItemModel::rowsMoved, this, [this] { endMoveRows(); });
    connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                beginInsertColumns(mapFromSource(parent), first, last);
            });
    connect(source, &QAbstractItemModel::columnsInserted, this, [this] { endInsertColumns(); });
    connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                beginRemoveColumns(mapFromSource(parent), first, last);
            });
    connect(source, &QAbstractItemModel::columnsRemoved, this, [this] { endRemoveColumns(); });
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &AllNamesModel::SourceLayoutAboutToChange);
    connect(source, &QAbstractItemModel::layoutChanged, this, &AllNamesModel::SourceLayoutChanged);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        // A reset invalidates persistent indexes, so the folder is looked up again from the root
        // path. read_ is kept and only filtered and sorted anew.
        folder_ = files()->index(files()->rootPath());
        shown_ = folder_.isValid() ? FilteredAndSorted() : std::vector<UndecodedFile>{};
        endResetModel();
    });
}

// ---------------------------------------------------------------------------------------------
// The rows of undecoded names

std::vector<UndecodedFile> AllNamesModel::FilteredAndSorted() const {
    // Works from read_ and the source's current filters, and returns copies, so read_ can be
    // replaced while shown_ still describes the rows on view.
    std::vector<UndecodedFile> shown;
    const QFileSystemModel* source = files();
    if (!source || !folder_.isValid()) return shown;
    const QDir::Filters filter = source->filter();
    if (!(filter & QDir::Files)) return shown;
    const std::vector<QRegularExpression> patterns =
        FilterExpressions(source->nameFilters(),
                          filter & QDir::CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    const auto matches = [&patterns](const QString& name) {
        return patterns.empty() ||
               std::any_of(patterns.begin(), patterns.end(),
                           [&name](const auto& pattern) { return pattern.match(name).hasMatch(); });
    };
    for (const UndecodedFile& file : read_) {
        // front() needs a name of at least one byte; read_ holds no empty one, because
        // IsValidUtf8() accepts an empty name and such an entry is not collected.
        if (file.name.front() == '.' && !(filter & QDir::Hidden)) continue;
        if (matches(file.shown)) shown.push_back(file);
    }
    QCollator collator;
    // Digits compare as numbers, so "img2" sorts before "img10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const int column = sortColumn_;
    const auto before = [&](const UndecodedFile& a, const UndecodedFile& b) {
        switch (column) {
            case 1:
                if (a.size != b.size) return a.size < b.size;
                break;
            case 2: {
                const int order = collator.compare(a.type, b.type);
                if (order != 0) return order < 0;
                break;
            }
            case 3:
                if (a.modified != b.modified) return a.modified < b.modified;
                break;
            default:
                break;
        }
        const int order = collator.compare(a.shown, b.shown);
        // Two different names can look alike: "a\xE8" and "a\xE9" are both shown as "a" and
        // U+FFFD. The bytes settle such ties, so the order does not depend on how the directory
        // lists its entries.
        return order != 0 ? order < 0 : a.name < b.name;
    };
    std::stable_sort(shown.begin(), shown.end(), before);
    // Names in one folder are distinct, so the ascending order has no ties and reversing it gives
    // the exact descending one.
    if (sortOrder_ == Qt::DescendingOrder) std::reverse(shown.begin(), shown.end());
    return shown;
}

// Replaces the extra rows within a layout change. Their persistent indexes must be made invalid,
// or they would point by row number at files of the new folder.
void AllNamesModel::FolderShown(const QString& path) {
    emit layoutAboutToBeChanged();
    // The rows of the folder left go with it.
    QModelIndexList gone;
    for (const QModelIndex& index : persistentIndexList())
        if (IsUndecodedName(index)) gone << index;
    folder_ = files()->index(path);
    folderBytes_ = folder_.isValid() ? QFile::encodeName(path).toStdString() : std::string();
    read_ = UndecodedFilesOf(folderBytes_);
    shown_ = FilteredAndSorted();
    // A list built from a size alone holds default, invalid indexes, one for each index in gone.
    changePersistentIndexList(gone, QModelIndexList(gone.size()));
    emit layoutChanged();
}

// Runs both halves of a layout change although the source has signalled none. read_ may already be
// new at this point: the first half looks names up in shown_, which is still the old list.
void AllNamesModel::ShowUndecoded() {
    SourceLayoutAboutToChange({}, NoLayoutChangeHint);
    SourceLayoutChanged({}, NoLayoutChangeHint);
}

// Notes what each persistent index stands for before rows move. Source rows are held by persistent
// source indexes, which the source updates itself; extra rows are held by their bytes, as their
// row numbers may change.
void AllNamesModel::SourceLayoutAboutToChange(const QList<QPersistentModelIndex>&,
                                              QAbstractItemModel::LayoutChangeHint) {
    // The rows of undecoded names may come and go with the filters: the whole model changes.
    emit layoutAboutToBeChanged();
    layoutProxy_.clear();
    layoutSource_.clear();
    layoutUndecoded_.clear();
    for (const QModelIndex& index : persistentIndexList()) {
        layoutProxy_ << index;
        const UndecodedFile* file = undecodedAt(index);
        layoutSource_ << QPersistentModelIndex(file ? QModelIndex() : mapToSource(index));
        layoutUndecoded_.push_back(file ? file->name : std::string());
    }
}

// Second half, run once the source has its new order. It rebuilds shown_, then points each noted
// index at its new row, and the three lists stay parallel until they are cleared.
void AllNamesModel::SourceLayoutChanged(const QList<QPersistentModelIndex>&,
                                        QAbstractItemModel::LayoutChangeHint) {
    shown_ = FilteredAndSorted();
    const int rows = sourceRows();
    QModelIndexList now;
    for (qsizetype i = 0; i < layoutProxy_.size(); ++i) {
        // An empty string marks a source row, since the name of an undecoded file is never empty.
        const std::string& name = layoutUndecoded_[std::size_t(i)];
        if (name.empty()) {
            now << mapFromSource(layoutSource_[i]);
            continue;
        }
        const auto at = std::find_if(shown_.begin(), shown_.end(),
                                     [&](const UndecodedFile& f) { return f.name == name; });
        // A file filtered out or gone gets an invalid index. Otherwise its place in shown_ is
        // added to the source's row count: place 2 after 10 source rows is row 12.
        now << (at == shown_.end() ? QModelIndex()
                                   : createIndex(rows + int(at - shown_.begin()),
                                                 layoutProxy_[i].column(), &undecodedTag_));
    }
    changePersistentIndexList(layoutProxy_, now);
    layoutProxy_.clear();
    layoutSource_.clear();
    layoutUndecoded_.clear();
    emit layoutChanged();
}

int AllNamesModel::sourceRows() const {
    return folder_.isValid() ? sourceModel()->rowCount(folder_) : 0;
}

// The validity test matters: two invalid indexes compare equal, so without it the top level would
// pass for the folder shown whenever folder_ is invalid.
bool AllNamesModel::isFolderShown(const QModelIndex& sourceParent) const {
    return folder_.isValid() && sourceParent == folder_;
}

// The tag is a member, so its address is unique to this model and cannot equal a pointer the
// source made for its own nodes.
bool AllNamesModel::IsUndecodedName(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.internalPointer() == &undecodedTag_;
}

// The pointer leads into shown_ and holds only until shown_ is assigned again. An index whose row
// has fallen out of range gives null.
const UndecodedFile* AllNamesModel::undecodedAt(const QModelIndex& index) const {
    if (!IsUndecodedName(index)) return nullptr;
    const int at = index.row() - sourceRows();
    if (at < 0 || at >= int(shown_.size())) return nullptr;
    return &shown_[std::size_t(at)];
}

// An undecoded name is joined from its stored bytes, because its shown text cannot be turned back
// into them.
std::string AllNamesModel::BytePath(const QModelIndex& index) const {
    if (const UndecodedFile* file = undecodedAt(index)) return Joined(folderBytes_, file->name);
    const QModelIndex source = mapToSource(index);
    if (!source.isValid()) return {};
    return QFile::encodeName(files()->filePath(source)).toStdString();
}

// ---------------------------------------------------------------------------------------------
// The model

QModelIndex AllNamesModel::mapFromSource(const QModelIndex& sourceIndex) const {
    // The source's internal pointer is carried over, which lets mapToSource() rebuild the source
    // index without a lookup table.
    if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel()) return {};
    return createIndex(sourceIndex.row(), sourceIndex.column(), sourceIndex.internalPointer());
}

QModelIndex AllNamesModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !sourceModel() || IsUndecodedName(proxyIndex)) return {};
    return createSourceIndex(proxyIndex.row(), proxyIndex.column(), proxyIndex.internalPointer());
}

// Rows below the source's count go to the source, and the ones after it to shown_. With 10 source
// rows and 3 extra ones, rows 10 to 12 get the tag and row 13 is invalid. Only the folder shown
// has extra rows.
QModelIndex AllNamesModel::index(int row, int column, const QModelIndex& parent) const {
    if (!sourceModel() || row < 0 || column < 0 || IsUndecodedName(parent)) return {};
    const QModelIndex sourceParent = mapToSource(parent);
    const int rows = sourceModel()->rowCount(sourceParent);
    if (row < rows) return mapFromSource(sourceModel()->index(row, column, sourceParent));
    if (!isFolderShown(sourceParent) || row - rows >= int(shown_.size()) ||
        column >= sourceModel()->columnCount(sourceParent))
        return {};
    return createIndex(row, column, &undecodedTag_);
}

// An extra row's parent comes from folder_, as mapToSource() has no index to offer for it.
QModelIndex AllNamesModel::parent(const QModelIndex& child) const {
    if (IsUndecodedName(child)) return mapFromSource(folder_);
    return mapFromSource(mapToSource(child).parent());
}

// Goes through index(), so a step down from the last source row reaches the first extra one.
QModelIndex AllNamesModel::sibling(int row, int column, const QModelIndex& index) const {
    return this->index(row, column, parent(index));
}

int AllNamesModel::rowCount(const QModelIndex& parent) const {
    if (!sourceModel() || IsUndecodedName(parent)) return 0;
    const QModelIndex sourceParent = mapToSource(parent);
    const int rows = sourceModel()->rowCount(sourceParent);
    return isFolderShown(sourceParent) ? rows + int(shown_.size()) : rows;
}

int AllNamesModel::columnCount(const QModelIndex& parent) const {
    if (!sourceModel()) return 0;
    return sourceModel()->columnCount(IsUndecodedName(parent) ? QModelIndex()
                                                              : mapToSource(parent));
}

// A folder holding nothing but undecoded files must still count as having children.
bool AllNamesModel::hasChildren(const QModelIndex& parent) const {
    if (!sourceModel() || IsUndecodedName(parent)) return false;
    const QModelIndex sourceParent = mapToSource(parent);
    return sourceModel()->hasChildren(sourceParent) ||
           (isFolderShown(sourceParent) && !shown_.empty());
}

QVariant AllNamesModel::data(const QModelIndex& index, int role) const {
    if (const UndecodedFile* file = undecodedAt(index))
        return undecodedData(*file, index.column(), role);
    return QAbstractProxyModel::data(index, role);
}

// Columns follow the order the sort uses: name, size, type, modified. Roles not handled give an
// empty QVariant.
QVariant AllNamesModel::undecodedData(const UndecodedFile& file, int column, int role) const {
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (column) {
                case 0:
                    return file.shown;
                case 1:
                    return QLocale::system().formattedDataSize(file.size);
                case 2:
                    return file.type;
                case 3:
                    return QLocale::system().toString(file.modified, QLocale::ShortFormat);
                default:
                    return {};
            }
        case Qt::DecorationRole:
            if (column == 0 && files()->iconProvider())
                return files()->iconProvider()->icon(QAbstractFileIconProvider::File);
            return {};
        case Qt::TextAlignmentRole:
            if (column == 1) return QVariant(Qt::AlignTrailing | Qt::AlignVCenter);
            return {};
        case QFileSystemModel::FilePathRole:
            // This path is for display; its U+FFFD characters do not lead back to the file.
            // BytePath() gives the path that does.
            return QString::fromUtf8(QByteArray::fromStdString(Joined(folderBytes_, file.name)));
        case QFileSystemModel::FileNameRole:
            return file.shown;
        default:
            return {};
    }
}

Qt::ItemFlags AllNamesModel::flags(const QModelIndex& index) const {
    if (IsUndecodedName(index))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return QAbstractProxyModel::flags(index);
}

// Sections pass straight through, since the columns are the source's own. No index is mapped, so
// headers do not depend on the folder having source rows.
QVariant AllNamesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return sourceModel() ? sourceModel()->headerData(section, orientation, role) : QVariant();
}

bool AllNamesModel::canFetchMore(const QModelIndex& parent) const {
    if (!sourceModel() || IsUndecodedName(parent)) return false;
    return sourceModel()->canFetchMore(mapToSource(parent));
}

void AllNamesModel::fetchMore(const QModelIndex& parent) {
    if (sourceModel() && !IsUndecodedName(parent)) sourceModel()->fetchMore(mapToSource(parent));
}

void AllNamesModel::sort(int column, Qt::SortOrder order) {
    // Both must be set before the source sorts: its layoutChanged arrives during that call, and
    // FilteredAndSorted() then reads them.
    sortColumn_ = column;
    sortOrder_ = order;
    // The folder's model sorts its rows in a layout change, in which these follow.
    if (sourceModel()) sourceModel()->sort(column, order);
}

}  // namespace moravin
