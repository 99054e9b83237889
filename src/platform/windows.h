#pragma once
// Windows service: our top-level windows carry a class name, and any process can ask whether
// a top-level window of a class with a title exists (the running-instance checks). A window
// may carry a title of its own for those checks apart from the title users see (the saver
// shows "Moravin" to task lists and compositors, and its design's title only to the checks).

#include <string>
#include <string_view>
#include "platform/password_libraries.h"

class QWindow;

namespace moravin {

// How a saver's window comes to cover one screen whole, above every other window: unmanaged
// and placed on the screen's geometry (an X server with no window manager, which would honour
// nothing else), or asking the window manager or compositor for full screen on that screen
// (a managed X session, Xwayland, a Wayland compositor), which also puts it above panels.
struct ScreenCoverStyle {
    bool bypassManager = true;
    bool fullScreen = false;
};

class Windows {
public:
    virtual ~Windows() = default;
    // Gives a top-level window of ours its class name, so that other processes can find it.
    virtual void setWindowClass(QWindow& window, const std::string& className) = 0;
    // The title the checks compare for this window from now on, in place of its shown title.
    virtual void setSearchTitle(QWindow& window, const std::string& title) = 0;
    // Keeps the window out of the task bar.
    virtual void hideFromTaskbar(QWindow& window) = 0;
    // True when a top-level window with this class name and exactly this title (its search
    // title where it has one) exists.
    virtual bool windowExists(std::string_view className, std::string_view title) = 0;
    // How the saver's windows cover their screens on this display: the saver window its own
    // (primary) screen, or a cover another screen.
    virtual ScreenCoverStyle coverStyle(bool primaryScreen) = 0;
    // The desktop (root) window, the owner when none is given.
    virtual WindowHandle desktopWindow() = 0;
};

}  // namespace moravin
