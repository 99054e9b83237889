#pragma once
// A surface that shows pictures: one off-screen image holding exactly what is shown, and a
// way to say which part of it changed. The saver window, the preview window and the
// configuration preview are widgets over such an image; an effect step writes into image()
// and then calls changed() with just the rectangles it wrote, which the widget repaints at once.

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <vector>

namespace moravin {

class DrawingSurface {
public:
    virtual ~DrawingSurface() = default;
    // What is shown. Writers keep its size; a whole new picture may replace it.
    virtual QImage& image() = 0;
    // This part of image() changed: show it now.
    virtual void changed(const QRegion& region) = 0;
    // The display's refresh interval: repainting more often shows nothing more. 0: no limit.
    virtual std::int64_t refreshMicroseconds() const { return 0; }
};

// A surface with no window: the image alone, and every change it was told of, in order.
// Serves tests, benchmarks and anything that draws without a display.
class ImageSurface : public DrawingSurface {
public:
    ImageSurface() = default;
    explicit ImageSurface(QImage initial) : image_(std::move(initial)) {}
    QImage& image() override { return image_; }
    void changed(const QRegion& region) override { changes.push_back(region); }
    std::int64_t refreshMicroseconds() const override { return refreshInterval; }

    std::vector<QRegion> changes;
    std::int64_t refreshInterval = 0;

private:
    QImage image_;
};

}  // namespace moravin
