#pragma once
// Desktop colour service: the colour the desktop itself shows behind its icons (the system's
// desktop colour), which the "Desktop" background setting paints around pictures.

#include <cstdint>

namespace moravin {

class DesktopColor {
public:
    virtual ~DesktopColor() = default;
    // The colour as 0x00RRGGBB.
    virtual std::uint32_t backgroundColor() = 0;
};

}  // namespace moravin
