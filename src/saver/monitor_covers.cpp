#include "saver/monitor_covers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace moravin {

void CoverScreen(QWidget& window, QScreen& screen, ScreenCoverStyle style,
                 Qt::WindowFlags extraFlags) {
    Qt::WindowFlags flags =
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | extraFlags;
    // No window manager would honour "stay on top" for an unmanaged window, so bypass it.
    if (style.bypassManager) flags |= Qt::X11BypassWindowManagerHint;
    window.setWindowFlags(flags);
    window.winId();
    if (QWindow* handle = window.windowHandle()) {
        // Not a dialog of the saver window: a compositor would float it over that window's
        // output first and show it full screen on its own output only seconds later.
        if (style.fullScreen) handle->setTransientParent(nullptr);
        handle->setScreen(&screen);
    }
    window.setGeometry(screen.geometry());
    // A compositor puts a full-screen window on the output it is on, above its panels.
    if (style.fullScreen) window.setWindowState(window.windowState() | Qt::WindowFullScreen);
}

MonitorCover::MonitorCover(QScreen& screen, QWidget* saverWindow, ScreenCoverStyle style)
    : QWidget(saverWindow), screen_(&screen) {
    setObjectName("MonitorCover");
    setWindowTitle("Moravin");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::BlankCursor);
    setMouseTracking(true);
    CoverScreen(*this, screen, style, Qt::WindowDoesNotAcceptFocus);
}

void MonitorCover::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // With WA_OpaquePaintEvent Qt clears nothing first, so the whole exposed rectangle has to be
    // filled here.
    painter.fillRect(event->rect(), Qt::black);
}

void MonitorCover::passToSaver(QEvent* event) {
    if (QWidget* saver = parentWidget()) QCoreApplication::sendEvent(saver, event);
}

void MonitorCover::keyPressEvent(QKeyEvent* event) {
    passToSaver(event);
}
void MonitorCover::mousePressEvent(QMouseEvent* event) {
    passToSaver(event);
}
void MonitorCover::mouseReleaseEvent(QMouseEvent* event) {
    passToSaver(event);
}
void MonitorCover::mouseMoveEvent(QMouseEvent* event) {
    passToSaver(event);
}

MonitorCover* CoverMonitor(QWidget& saverWindow, QScreen& screen, ScreenCoverStyle style) {
    auto* cover = new MonitorCover(screen, &saverWindow, style);
    cover->show();
    cover->raise();
    return cover;
}

std::vector<MonitorCover*> CoverOtherMonitors(QWidget& saverWindow, ScreenCoverStyle style) {
    std::vector<MonitorCover*> covers;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary) covers.push_back(CoverMonitor(saverWindow, *screen, style));
    return covers;
}

}  // namespace moravin
