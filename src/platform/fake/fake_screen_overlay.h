#pragma once
// The screen overlay of the fake desktop: offered or not as a test says; once started it
// keeps the painter and the input handlers, so a test paints an output as the compositor
// would ask and presses keys or moves the pointer over the overlay.

#include <QImage>
#include <QPainter>

#include "platform/screen_overlay.h"

namespace moravin {

class FakeScreenOverlay : public ScreenOverlay {
public:
    bool start(OverlayPainter paint, OverlayInput events) override {
        if (!offered) return false;
        painter = std::move(paint);
        input = std::move(events);
        running = true;
        ++starts;
        return true;
    }
    void changed() override {
        if (running) ++changes;
    }
    void stop() override {
        running = false;
        painter = {};
        input = {};
    }

    // What the overlay of this output shows, painted as the real one paints it.
    QImage paintOutput(const std::string& outputName, QSize size) const {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::magenta);  // never what an output shows: any of it left is seen
        if (!painter) return image;
        QPainter on(&image);
        painter(outputName, on, size);
        return image;
    }

    bool offered = false;
    bool running = false;
    int starts = 0;
    int changes = 0;
    OverlayPainter painter;
    OverlayInput input;
};

}  // namespace moravin
