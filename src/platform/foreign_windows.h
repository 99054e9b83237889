#pragma once
// Foreign windows service: what the program needs to know of another program's window, by
// handle: whether it still exists, whether it is shown, and its client size.

#include "platform/password_libraries.h"
#include "platform/screens.h"

namespace moravin {

class ForeignWindows {
public:
    virtual ~ForeignWindows() = default;
    virtual bool isWindow(WindowHandle window) = 0;
    virtual bool isVisible(WindowHandle window) = 0;
    // The client area's size; 0 x 0 when the window is gone.
    virtual ScreenSize clientSize(WindowHandle window) = 0;
    // Whether the window lies on the screen this program draws on (a display may have several,
    // and no window can be drawn into across them); false when it is gone.
    virtual bool onThisScreen(WindowHandle window) = 0;
};

}  // namespace moravin
