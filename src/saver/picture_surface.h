#pragma once
// The widget every picture-showing window draws into: one off-screen image holding exactly
// what is shown. An effect step writes into image() and calls changed() with the rectangles
// it wrote; they are repainted at once. Parts of the widget outside the image are filled with
// the background colour, except while a transition runs (then nothing is erased, so the
// picture under the transition is never wiped).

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

    void setBackground(const QColor& colour) { background_ = colour; }
    // Whether a transition runs now (no erasing then).
    void setTransitionTest(std::function<bool()> test) { transitionRunning_ = std::move(test); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QColor background_ = Qt::black;
    std::function<bool()> transitionRunning_;
};

}  // namespace moravin
