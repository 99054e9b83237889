#pragma once
// Windows service on X11 (and the instance search from a Wayland session, over Xwayland): our
// top-level windows carry their class name in the property
// "_MORAVIN_WINDOW_CLASS"; the search walks the root's children and one level below (window
// managers reparent clients into frames) and compares that class and the title: the property
// "_MORAVIN_WINDOW_TITLE" where a window carries one, else _NET_WM_NAME.

#include <xcb/xcb.h>

#include <optional>
#include <string>

#include "platform/windows.h"

namespace moravin {

class X11Windows : public Windows {
public:
    X11Windows() = default;
    ~X11Windows() override;
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    void setWindowClass(QWindow& window, const std::string& className) override;
    void setSearchTitle(QWindow& window, const std::string& title) override;
    void hideFromTaskbar(QWindow& window) override;
    bool windowExists(std::string_view className, std::string_view title) override;
    WindowHandle desktopWindow() override;
    // Full screen on Wayland, and where an EWMH window manager runs (a desktop session,
    // Xwayland's) for the saver's own screen; unmanaged on a bare X server. An X window manager
    // puts every new managed window on the monitor that has the focus and allows one full
    // screen window there, so the other monitors' covers stay unmanaged where they are.
    ScreenCoverStyle coverStyle(bool primaryScreen) override;

private:
    bool connect();
    // Our windows are X windows (Qt's xcb platform), so their ids may be given X properties.
    static bool ownWindowsAreX11();
    bool windowManagerRunning();
    xcb_atom_t atom(const char* name);
    bool matches(xcb_window_t window, std::string_view className, std::string_view title);
    // The text of a property, or nothing when the window does not carry it.
    std::optional<std::string> textProperty(xcb_window_t window, xcb_atom_t property,
                                            xcb_atom_t type);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t classAtom_ = XCB_ATOM_NONE;
    xcb_atom_t titleAtom_ = XCB_ATOM_NONE;
    xcb_atom_t netWmName_ = XCB_ATOM_NONE;
    xcb_atom_t utf8String_ = XCB_ATOM_NONE;
};

}  // namespace moravin
