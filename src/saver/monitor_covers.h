#pragma once
// The saver's covers of the monitors other than the primary one: black, frameless, above every
// other window, so that no monitor keeps showing the desktop while the saver runs. Where the
// saver window holds grabs (X11), input on any monitor reaches it; where it cannot (Wayland),
// a cover passes the keys, buttons and moves it gets on to the saver window, so that input on
// any monitor ends the saver as on one monitor. Each cover is a window owned by the saver
// window and goes with it.

#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <vector>

#include "platform/windows.h"

namespace moravin {

// Makes a top-level window that is not shown yet cover screen whole, in the platform's style,
// with extraFlags beside the saver's own (frameless, on top).
void CoverScreen(QWidget& window, QScreen& screen, ScreenCoverStyle style,
                 Qt::WindowFlags extraFlags = {});

class MonitorCover : public QWidget {
    Q_OBJECT
public:
    MonitorCover(QScreen& screen, QWidget* saverWindow, ScreenCoverStyle style);

    // The screen this window covers; null once that screen is gone.
    QScreen* coveredScreen() const { return screen_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void passToSaver(QEvent* event);

    QPointer<QScreen> screen_;
};

// Shows a cover on screen (owned by saverWindow) and returns it.
MonitorCover* CoverMonitor(QWidget& saverWindow, QScreen& screen, ScreenCoverStyle style);
// Shows a cover on every screen but the primary one; returns them (owned by saverWindow).
std::vector<MonitorCover*> CoverOtherMonitors(QWidget& saverWindow, ScreenCoverStyle style);

}  // namespace moravin
