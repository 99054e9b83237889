#pragma once
// The saver's covers of the monitors other than the primary one: black, frameless, above every
// other window, so that no monitor keeps showing the desktop while the saver runs. They take no
// input of their own: the saver window has grabbed keyboard and pointer, so input on any
// monitor reaches it and ends the saver as on one monitor. Each cover is a window owned by the
// saver window and goes with it.

#include <QWidget>

#include <vector>

class QScreen;

namespace moravin {

class MonitorCover : public QWidget {
    Q_OBJECT
public:
    MonitorCover(QScreen& screen, QWidget* saverWindow);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Shows a cover on every screen but the primary one; returns them (owned by saverWindow).
std::vector<MonitorCover*> CoverOtherMonitors(QWidget& saverWindow);

}  // namespace moravin
