#pragma once
// Wallpaper service: the desktop background of the running session. The picture is a bitmap
// file; it is tiled from the top-left corner or shown once in the centre. Desktops with a
// background setting of their own (GNOME, Cinnamon, MATE) keep it after a restart; a plain
// X session keeps it as the root window's background until the X server ends.

#include <string>

namespace moravin {

class Wallpaper {
public:
    virtual ~Wallpaper() = default;
    // Shows the bitmap file on the desktop at once; false when no desktop took it.
    virtual bool applyWallpaper(const std::string& bitmapPath, bool tiled) = 0;
};

}  // namespace moravin
