#pragma once
// Screens service: the primary screen's size in device pixels and its colour format.

namespace moravin {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

class Screens {
public:
    virtual ~Screens() = default;
    virtual ScreenSize primarySize() = 0;
    virtual int bitsPerPixel() = 0;
    virtual int colorPlanes() = 0;
};

}  // namespace moravin
