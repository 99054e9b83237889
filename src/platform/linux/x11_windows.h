#pragma once
// Windows service on X11: our top-level windows carry their class name in the property
// "_MORAVIN_WINDOW_CLASS"; the search walks the root's children and one level below (window
// managers reparent clients into frames) and compares that class and _NET_WM_NAME.

#include <xcb/xcb.h>

#include "platform/windows.h"

namespace moravin {

class X11Windows : public Windows {
public:
    X11Windows() = default;
    ~X11Windows() override;
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    void setWindowClass(QWindow& window, const std::string& className) override;
    void hideFromTaskbar(QWindow& window) override;
    bool windowExists(std::string_view className, std::string_view title) override;
    WindowHandle desktopWindow() override;

private:
    bool connect();
    xcb_atom_t atom(const char* name);
    bool matches(xcb_window_t window, std::string_view className, std::string_view title);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t classAtom_ = XCB_ATOM_NONE;
    xcb_atom_t netWmName_ = XCB_ATOM_NONE;
    xcb_atom_t utf8String_ = XCB_ATOM_NONE;
};

}  // namespace moravin
