/*
 * Blacks out the screens other than the primary one. CoverOtherMonitors creates a cover for each
 * such screen, shows it and raises it; the cover places itself on its screen in its constructor
 * and paints itself black on demand.
 */
#include "saver/monitor_covers.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace moravin {

MonitorCover::MonitorCover(QScreen& screen, QWidget* saverWindow) : QWidget(saverWindow) {
    setObjectName("MonitorCover");
    setWindowTitle("Moravin");
    // Like the saver window: unmanaged, so that nothing frames it or puts it under a panel.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::BlankCursor);
    // Forces the native window into being: until then windowHandle() returns null and the screen
    // could not be set.
    winId();
    if (QWindow* window = windowHandle()) window->setScreen(&screen);
    setGeometry(screen.geometry());
}

void MonitorCover::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // With WA_OpaquePaintEvent Qt clears nothing first, so the whole exposed rectangle has to be
    // filled here.
    painter.fillRect(event->rect(), Qt::black);
}

std::vector<MonitorCover*> CoverOtherMonitors(QWidget& saverWindow) {
    std::vector<MonitorCover*> covers;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == primary) continue;
        auto* cover = new MonitorCover(*screen, &saverWindow);
        cover->show();
        cover->raise();
        covers.push_back(cover);
    }
    return covers;
}

}  // namespace moravin
