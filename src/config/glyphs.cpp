/*
 * Paints the pictures in code instead of loading them. The functions take a transparent pixmap
 * with a device pixel ratio of 2 and draw in logical units, so coordinates stay the same while the
 * detail doubles. The small landscape is shared by three of the pictures and sized by the
 * rectangle it is given.
 */
#include "config/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace moravin {

namespace {

QPixmap canvas(int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Leaves the painter with its own pen and no brush, so a caller that draws afterwards must set
// both again. The outline comes last to cover the edges of sky and hill.
void landscape(QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6a, 0xa6, 0xe0));
    p.drawRect(r);
    p.setBrush(QColor(0x4c, 0x9a, 0x4c));
    p.drawPolygon(QPolygonF{
        r.bottomLeft(), QPointF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.4),
        QPointF(r.left() + r.width() * 0.7, r.top() + r.height() * 0.7), r.bottomRight()});
    p.setBrush(QColor(0xf5, 0xd0, 0x30));
    // Both radii come from the width, which keeps the sun round in a rectangle that is not square.
    p.drawEllipse(QPointF(r.right() - r.width() * 0.22, r.top() + r.height() * 0.28),
                  r.width() * 0.1, r.width() * 0.1);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

}  // namespace

QIcon AddImageGlyph() {
    QPixmap pixmap = canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-unit offsets put a pen one unit wide exactly on whole logical pixels, which keeps
    // the frame crisp under antialiasing.
    landscape(p, QRectF(0.5, 2.5, 12, 10));
    p.setPen(QPen(QColor(0x10, 0x80, 0x10), 2.2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(12, 9), QPointF(12, 16));
    p.drawLine(QPointF(8.5, 12.5), QPointF(15.5, 12.5));
    return QIcon(pixmap);
}

QIcon HelpGlyph() {
    QPixmap pixmap = canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x40, 0x90), 1));
    p.setBrush(QColor(0x40, 0x70, 0xd0));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont font = p.font();
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
    return QIcon(pixmap);
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap = canvas(size);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The shapes are laid out on a 32-unit square. At size 16 the scale is 0.5, so a one-unit
        // pen comes out one device pixel wide.
        p.scale(size / 32.0, size / 32.0);
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
        p.setBrush(QColor(0xc0, 0xc0, 0xc0));
        p.drawRoundedRect(QRectF(1.5, 2.5, 29, 22), 2, 2);
        landscape(p, QRectF(4.5, 5.5, 23, 16));
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
        p.setBrush(QColor(0xa0, 0xa0, 0xa0));
        p.drawPolygon(
            QPolygonF{QPointF(12, 24.5), QPointF(20, 24.5), QPointF(22, 28.5), QPointF(10, 28.5)});
        p.drawRect(QRectF(7.5, 28.5, 17, 2));
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap AboutPicture() {
    QPixmap pixmap(108, 100);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, 40, 32);
    for (int i = 0; i < 3; ++i) {
        // Save and restore keep the moves from adding up. The cards turn about their own top left
        // corner by -12, -2 and 8 degrees, and later ones lie over earlier ones.
        p.save();
        p.translate(8 + i * 3, 10 + i * 3);
        p.rotate(-12 + i * 10);
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        p.setBrush(Qt::white);
        p.drawRect(card);
        landscape(p, card.adjusted(3, 3, -3, -3));
        p.restore();
    }
    return pixmap;
}

}  // namespace moravin
