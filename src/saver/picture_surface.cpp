#include "saver/picture_surface.h"

#include <QPaintEvent>
#include <QPainter>

namespace moravin {

PictureSurface::PictureSurface(QWidget* parent) : QWidget(parent) {
    // We paint every pixel ourselves; Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

void PictureSurface::changed(const QRegion& region) { repaint(region); }

void PictureSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRegion outside = QRegion(event->rect()) - QRegion(image_.rect());
    if (!outside.isEmpty() && !(transitionRunning_ && transitionRunning_())) {
        for (const QRect& r : outside) painter.fillRect(r, background_);
    }
    for (const QRect& r : event->region()) {
        const QRect inside = r & image_.rect();
        if (!inside.isEmpty()) painter.drawImage(inside.topLeft(), image_, inside);
    }
}

}  // namespace moravin
