#pragma once
// Windows service: our top-level windows carry a class name, and any process can ask whether
// a top-level window of a class with a title exists (the running-instance checks).

#include <string>
#include <string_view>
#include "platform/password_libraries.h"

class QWindow;

namespace moravin {

class Windows {
public:
    virtual ~Windows() = default;
    // Gives a top-level window of ours its class name, so that other processes can find it.
    virtual void setWindowClass(QWindow& window, const std::string& className) = 0;
    // Keeps the window out of the task bar.
    virtual void hideFromTaskbar(QWindow& window) = 0;
    // True when a top-level window with this class name and exactly this title exists.
    virtual bool windowExists(std::string_view className, std::string_view title) = 0;
    // The desktop (root) window, the owner when none is given.
    virtual WindowHandle desktopWindow() = 0;
};

}  // namespace moravin
