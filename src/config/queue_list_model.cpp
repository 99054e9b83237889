/*
 * Presents the queue's lines to Qt views as a one-column table and draws the icons that go with
 * them. Views pull captions and icons through data(), which reads the list at each call, so the
 * model has to be told of changes: linesChanged() when lines keep their number, reload() when
 * lines come or go. An icon is found by using a line's ImageIndex as a position in the icon
 * vector.
 */
#include "config/queue_list_model.h"

#include <QPainter>
#include <QPixmap>

namespace moravin {

QueueListModel::QueueListModel(const QueueList& list, std::vector<QIcon> icons, QObject* parent)
    : QAbstractTableModel(parent), list_(list), icons_(std::move(icons)) {}

void QueueListModel::reload() {
    // The reset makes views drop their indexes and selection and ask for the row count again.
    beginResetModel();
    endResetModel();
}

void QueueListModel::linesChanged(int first, int last) {
    // Both ends are included and must be existing rows, since index() gives an invalid index for
    // others.
    emit dataChanged(index(first, 0), index(last, 0));
}

int QueueListModel::rowCount(const QModelIndex& parent) const {
    // Lines have no children; Qt expects a table to report 0 under a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(list_.Lines.size());
}

int QueueListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant QueueListModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the list's present length, as an index may outlive the line it
    // was made for.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const QueueListLine& line = list_.Lines[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(line.Caption);
        case Qt::DecorationRole:
            // An ImageIndex outside the vector, negative ones included, shows the caption without
            // an icon.
            if (line.ImageIndex >= 0 && std::size_t(line.ImageIndex) < icons_.size())
                return icons_[std::size_t(line.ImageIndex)];
            return {};
        default:
            return {};
    }
}

QVariant QueueListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return QStringLiteral("Image");
    return {};
}

namespace {

// A 16 x 16 picture frame: one picture or four tiles, with an arrow corner when resized, a
// question mark when the resize is not known yet, or a folder for a folder queue.
QIcon drawIcon(int kind) {
    QPixmap pixmap(32, 32);
    // 32 device pixels at ratio 2 leave a 16 x 16 drawing area. Outlines sit on half coordinates
    // so that a pen 1 wide fills whole units.
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x30, 0x30, 0x30);
    const QColor sky(0x6a, 0xa6, 0xe0);
    const QColor hill(0x4c, 0x9a, 0x4c);
    if (kind == IconFolderQueue) {
        p.setPen(QPen(QColor(0x8a, 0x6a, 0x10), 1));
        p.setBrush(QColor(0xf0, 0xc8, 0x50));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
        return QIcon(pixmap);
    }
    const bool tiled = kind == IconTiledNotResized || kind == IconTiledResized;
    const auto picture = [&](QRectF r) {
        p.setPen(Qt::NoPen);
        p.setBrush(sky);
        p.drawRect(r);
        p.setBrush(hill);
        // A triangle on the bottom edge; in the 13 x 11 single picture its peak is at 7.35, 7.45.
        p.drawPolygon(QPolygonF{r.bottomLeft(),
                                QPointF(r.left() + r.width() * 0.45, r.top() + r.height() * 0.45),
                                r.bottomRight()});
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    };
    if (tiled) {
        // Tiles are 6 x 5 with half a unit between them: columns start at 1.5 and 8, rows at 2.5
        // and 8.
        for (int ty = 0; ty < 2; ++ty)
            for (int tx = 0; tx < 2; ++tx) picture(QRectF(1.5 + tx * 6.5, 2.5 + ty * 5.5, 6, 5));
    } else {
        picture(QRectF(1.5, 2.5, 13, 11));
    }
    // Drawn after the picture so that the mark lies on top of it.
    if (kind == IconSingleResized || kind == IconTiledResized) {
        p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 1.5));
        p.drawLine(QPointF(9, 14), QPointF(15, 8));
        p.drawLine(QPointF(15, 8), QPointF(15, 12));
        p.drawLine(QPointF(15, 8), QPointF(11, 8));
    } else if (kind == IconResizeUnknown) {
        p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 1));
        QFont font = p.font();
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(8, 6, 8, 10), Qt::AlignCenter, QStringLiteral("?"));
    }
    return QIcon(pixmap);
}

}  // namespace

std::vector<QIcon> QueueListIcons() {
    std::vector<QIcon> icons;
    // The order of the kinds fixes each icon's position, which data() relies on when it looks up
    // ImageIndex. Pixmaps need a running QGuiApplication.
    for (int kind = IconFolderQueue; kind <= IconTiledResized; ++kind)
        icons.push_back(drawIcon(kind));
    return icons;
}

}  // namespace moravin
