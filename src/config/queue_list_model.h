#pragma once
// The lines of a queue list shown by the lstqueue view: one column, "Image", with each line's
// caption and icon. The QueueList stays the one copy of the lines; the model only presents it,
// so 6000 lines cost no widgets. Call reload() after the list changed as a whole.

#include <QAbstractTableModel>
#include <QIcon>

#include <vector>

#include "queue/queue_list.h"

namespace moravin {

class QueueListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // icons: ImageList1, indexed by the lines' icon numbers.
    QueueListModel(const QueueList& list, std::vector<QIcon> icons, QObject* parent = nullptr);

    void reload();
    // Lines first and last (inclusive) changed their captions or icons.
    void linesChanged(int first, int last);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const QueueList& list_;
    std::vector<QIcon> icons_;
};

// ImageList1: the small icons of the queue list, drawn by us, in the order of ListIcon.
std::vector<QIcon> QueueListIcons();

}  // namespace moravin
