#pragma once
// The memory a window is painted in, made ready before its first paint. The first paint of a
// full-screen window writes every page of its backing store, fresh from the system: at
// 1920x1080 two thousand page faults, most of that paint's time. Made now and faulted in on
// a worker (without writing to it), it is ready when the window is painted.

#include <QWidget>

#include <thread>

namespace moravin {

class WindowMemory {
public:
    WindowMemory() = default;
    ~WindowMemory();  // waits for the worker
    WindowMemory(const WindowMemory&) = delete;
    WindowMemory& operator=(const WindowMemory&) = delete;

    // Sizes the backing store of window (a native top-level widget) to the window and starts
    // faulting its pages in. Nothing where the system cannot fault pages in without writing.
    void prepare(QWidget& window);

private:
    std::thread worker_;
};

}  // namespace moravin
