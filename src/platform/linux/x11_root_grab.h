#pragma once
// The desktop snapshot of a saver, read from the X root window in a worker thread on a
// connection of its own, started before Qt sets itself up: the X server sends the screen's
// megabytes while the program starts, instead of after its window is made. Only for the common
// pixel layout (32 bits per pixel, 8 bits per colour, the machine's byte order); for any other,
// or on any failure, the snapshot is taken the general way when it is asked for.

#include <QImage>
#include <QRect>

#include <functional>
#include <future>

namespace moravin {

class X11RootGrab {
public:
    // Starts reading the root window of the X display named by DISPLAY; rootSize hears the
    // root's size in pixels (on the worker) as soon as it is known, before the read.
    explicit X11RootGrab(std::function<void(int width, int height)> rootSize = {});
    // Waits for the worker if it is still reading.
    ~X11RootGrab();
    X11RootGrab(const X11RootGrab&) = delete;
    X11RootGrab& operator=(const X11RootGrab&) = delete;

    // The pixels of `area` (device pixels of the root window) as Format_RGB32, once; a null
    // image when the read failed, the layout is another, or the root does not hold `area`.
    QImage take(const QRect& area);

private:
    std::future<QImage> root_;
};

// The root window of the display DISPLAY names, as Format_RGB32; null on any failure.
QImage ReadX11Root(const std::function<void(int width, int height)>& rootSize = {});

}  // namespace moravin
