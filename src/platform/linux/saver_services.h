#pragma once
// The Linux services of the saver and preview windows: the cursor counter over Qt's override
// cursor, the desktop snapshot of the X root window, and other programs' windows through xcb.

#include <xcb/xcb.h>

#include <memory>

#include "platform/cursor.h"
#include "platform/desktop_session.h"
#include "platform/foreign_windows.h"
#include "platform/linux/x11_root_grab.h"

namespace moravin {

class QtCursor : public Cursor {
public:
    ~QtCursor() override;
    int ShowCursor(bool show) override;

private:
    int count_ = 0;
    bool blank_ = false;
};

class X11DesktopSession : public DesktopSession {
public:
    QImage grabDesktop() override;
    // A snapshot started before the application: the first grabDesktop takes it when it covers
    // the primary screen one pixel per device pixel.
    void attachEarlyGrab(std::unique_ptr<X11RootGrab> grab) { earlyGrab_ = std::move(grab); }
    // X has no such system flag; nothing to tell.
    void setScreenSaverRunning(bool) override {}

private:
    std::unique_ptr<X11RootGrab> earlyGrab_;
};

class XcbForeignWindows : public ForeignWindows {
public:
    XcbForeignWindows() = default;
    ~XcbForeignWindows() override;
    XcbForeignWindows(const XcbForeignWindows&) = delete;
    XcbForeignWindows& operator=(const XcbForeignWindows&) = delete;

    bool isWindow(WindowHandle window) override;
    bool isVisible(WindowHandle window) override;
    ScreenSize clientSize(WindowHandle window) override;
    bool onThisScreen(WindowHandle window) override;

private:
    bool connect();
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;  // the root of the display's default screen
};

}  // namespace moravin
