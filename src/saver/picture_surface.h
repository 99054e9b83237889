#pragma once
// The widget every picture-showing window draws into: one off-screen image holding exactly
// what is shown, in device pixels, so that a picture is shown one pixel per device pixel at
// any device pixel ratio. An effect step writes into image() and calls changed() with the
// rectangles it wrote (device pixels); they are repainted at once. Parts of the widget outside
// the image are filled with the background colour, except while a transition runs (then
// nothing is erased, so the picture under the transition is never wiped).

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>

#include "imaging/drawing_surface.h"

namespace moravin {

class PictureSurface : public QWidget, public DrawingSurface {
    Q_OBJECT
public:
    explicit PictureSurface(QWidget* parent = nullptr);

    QImage& image() override { return image_; }
    void changed(const QRegion& region) override;
    // The refresh interval of the screen the widget is on (60 Hz where it reports none).
    std::int64_t refreshMicroseconds() const override;

    // The widget's size in device pixels: the size pictures are fitted and composed to.
    QSize deviceSize() const;

    void setBackground(const QColor& colour) { background_ = colour; }
    // Whether a transition runs now (no erasing then).
    void setTransitionTest(std::function<bool()> test) { transitionRunning_ = std::move(test); }
    // Told of every change, after it is in image() (a copy of what is shown elsewhere).
    void setChangeObserver(std::function<void()> observer) {
        changeObserver_ = std::move(observer);
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QColor background_ = Qt::black;
    std::function<bool()> transitionRunning_;
    std::function<void()> changeObserver_;
};

// The device-pixel rectangle covering a widget rectangle at this ratio, and the widget
// rectangle covering a device one (both rounded outwards).
QRect DeviceRect(const QRect& logical, qreal ratio);
QRect LogicalRect(const QRect& device, qreal ratio);

}  // namespace moravin
