#pragma once
// Counts the long operations of a window that are on the stack: set-up, a picture change, a
// load. A close that arrives inside one (from a nested event loop) must not free the window
// under it; the window looks at the count and defers.

namespace moravin {

class BusyScope {
public:
    explicit BusyScope(int& depth) : depth_(depth) { ++depth_; }
    ~BusyScope() { --depth_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& depth_;
};

}  // namespace moravin
