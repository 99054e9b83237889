#include "saver/picture_surface.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace moravin {

namespace {

// Above this many rectangles a repaint goes as their bounding rectangle: one paint and one
// transfer to the display beat hundreds of thin ones (a Ven Blind step is ~400 columns).
constexpr int kMostSeparateRects = 16;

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

QSize PictureSurface::deviceSize() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
}

void PictureSurface::changed(const QRegion& region) {
    const qreal ratio = devicePixelRatioF();
    if (region.rectCount() > kMostSeparateRects) {
        repaint(LogicalRect(region.boundingRect(), ratio));
        return;
    }
    QRegion logical;
    for (const QRect& r : region) logical += LogicalRect(r, ratio);
    repaint(logical);
}

void PictureSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QRect shownLogical = LogicalRect(QRect(QPoint(0, 0), image_.size()), ratio);
    const QRegion outside = QRegion(event->rect()) - QRegion(shownLogical);
    if (!outside.isEmpty() && !(transitionRunning_ && transitionRunning_())) {
        for (const QRect& r : outside) painter.fillRect(r, background_);
    }
    // Each rectangle is drawn whole, so the painter needs no clip region of its own (a complex
    // clip costs every rectangle a search through all the others).
    painter.setClipping(false);
    for (const QRect& r : event->region()) {
        const QRect source = DeviceRect(r, ratio) & image_.rect();
        if (source.isEmpty()) continue;
        // A target of the source's size in device pixels: one picture pixel per device pixel.
        const QRectF target(source.x() / ratio, source.y() / ratio, source.width() / ratio, source.height() / ratio);
        painter.drawImage(target, image_, QRectF(source));
    }
}

}  // namespace moravin
