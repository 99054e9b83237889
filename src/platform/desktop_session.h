#pragma once
// Desktop session service: the snapshot of the whole screen as it is, and the system's
// "a screen saver is running" flag.

#include <QImage>

namespace moravin {

class DesktopSession {
public:
    virtual ~DesktopSession() = default;
    // The whole primary screen; black where the system refuses to give it.
    virtual QImage grabDesktop() = 0;
    virtual void setScreenSaverRunning(bool running) = 0;
};

}  // namespace moravin
