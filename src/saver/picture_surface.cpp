#include "saver/picture_surface.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace moravin {

namespace {

// What one repaint costs besides its pixels, in pixels: measured on an X server with shared
// memory, a repaint is worth about this many pixels of painting and transfer.
constexpr qint64 kRepaintCostInPixels = 45000;

qint64 Area(const QRect& r) {
    return qint64(r.width()) * r.height();
}

}  // namespace

QRect DeviceRect(const QRect& logical, qreal ratio) {
    const int left = int(std::floor(logical.left() * ratio));
    const int top = int(std::floor(logical.top() * ratio));
    const int right = int(std::ceil((logical.right() + 1) * ratio));
    const int bottom = int(std::ceil((logical.bottom() + 1) * ratio));
    return QRect(left, top, right - left, bottom - top);
}

QRect LogicalRect(const QRect& device, qreal ratio) {
    const int left = int(std::floor(device.left() / ratio));
    const int top = int(std::floor(device.top() / ratio));
    const int right = int(std::ceil((device.right() + 1) / ratio));
    const int bottom = int(std::ceil((device.bottom() + 1) / ratio));
    return QRect(left, top, right - left, bottom - top);
}

PictureSurface::PictureSurface(QWidget* parent) : QWidget(parent) {
    // We paint every pixel ourselves; Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

std::int64_t PictureSurface::refreshMicroseconds() const {
    const QScreen* shown = screen();
    qreal hertz = shown ? shown->refreshRate() : 0;
    if (!(hertz >= 20 && hertz <= 1000)) hertz = 60;  // none, or a made-up figure
    return std::int64_t(std::lround(1e6 / hertz));
}

QSize PictureSurface::deviceSize() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
}

namespace {

// Whether some of the region's rectangles stand side by side (share rows).
bool SideBySide(const QRegion& region) {
    int previousTop = -1;
    for (const QRect& r : region) {
        if (r.top() == previousTop) return true;  // a region lists each band's rectangles together
        previousTop = r.top();
    }
    return false;
}

}  // namespace

void PictureSurface::changed(const QRegion& region) {
    if (region.isEmpty()) return;
    if (changeObserver_) changeObserver_();
    const qreal ratio = devicePixelRatioF();
    // Rectangles one above the other (rows) go as one repaint. Rectangles side by side
    // (columns) make the painter clip every line against all of them, which costs far more
    // than their pixels: each is repainted on its own, or, when there are many (the ~400
    // columns of a Ven Blind step), all as their bounding rectangle, if painting it costs less.
    if (!SideBySide(region)) {
        QRegion logical;
        for (const QRect& r : region) logical += LogicalRect(r, ratio);
        repaint(logical);
        return;
    }
    qint64 area = 0;
    for (const QRect& r : region) area += Area(r);
    const QRect bounds = region.boundingRect();
    if (Area(bounds) <= area + qint64(region.rectCount() - 1) * kRepaintCostInPixels) {
        repaint(LogicalRect(bounds, ratio));
        return;
    }
    for (const QRect& r : region) repaint(LogicalRect(r, ratio));
}

void PictureSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QRect shownLogical = LogicalRect(QRect(QPoint(0, 0), image_.size()), ratio);
    const QRegion outside = QRegion(event->rect()) - QRegion(shownLogical);
    if (!outside.isEmpty() && !(transitionRunning_ && transitionRunning_())) {
        for (const QRect& r : outside) painter.fillRect(r, background_);
    }
    for (const QRect& r : event->region()) {
        const QRect source = DeviceRect(r, ratio) & image_.rect();
        if (source.isEmpty()) continue;
        // A target of the source's size in device pixels: one picture pixel per device pixel.
        const QRectF target(source.x() / ratio, source.y() / ratio, source.width() / ratio,
                            source.height() / ratio);
        painter.drawImage(target, image_, QRectF(source));
    }
}

}  // namespace moravin
