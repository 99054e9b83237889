#pragma once
// Which of Qt's platforms the program runs on, decided before Qt starts (Qt aborts when it
// cannot reach its display). In a Wayland session (WAYLAND_DISPLAY) the program is a native
// Wayland client, unless QT_QPA_PLATFORM names another platform; otherwise it uses X11
// (DISPLAY). The preview and the xscreensaver modes live in another program's X window, so
// they always use X11. Where no display can be reached, the reason is a line for standard
// error and the program ends with exit code 1.

#include <functional>
#include <string>

namespace moravin {

struct DisplayEnvironment {
    std::string qpaPlatform;     // QT_QPA_PLATFORM as set, empty when unset
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string x11Display;      // DISPLAY
    // Whether a connection to that display can be made now.
    std::function<bool()> waylandReachable;
    std::function<bool()> x11Reachable;
};

struct DisplayChoice {
    // The platform for QT_QPA_PLATFORM ("wayland", "xcb"); empty: keep what is set.
    std::string platform;
    bool wayland = false;  // the program's windows are Wayland surfaces
    std::string error;     // not empty: print it and end with exit code 1
};

// needsX11: the mode draws into an X window of another program (/P, --root, --window-id).
DisplayChoice ChooseDisplay(const DisplayEnvironment& environment, bool needsX11);

}  // namespace moravin
