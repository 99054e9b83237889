/*
 * Gives a MonitorShow its window, surface and timer. The show asks for its next tick through
 * startShowTimer, and the timeout calls Tick, which asks again while the show goes on. Nothing
 * ticks until startShow, which must follow the loading of the settings. A drop is final.
 */
#include "saver/monitor_show_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "saver/monitor_show_surface.h"
#include "saver/picture_surface.h"

namespace moravin {

MonitorShowWindow::MonitorShowWindow(QScreen& screen, QWidget& saverWindow, ProcessContext& ctx,
                                     QueueState& queue, QueueList& list, SaverState& saver)
    : MonitorCover(screen, &saverWindow, ctx.platform.windows().coverStyle(false))
    , ctx_(ctx)
    , saverWindow_(saverWindow)
    , image1_(new PictureSurface(this)) {
    setObjectName("MonitorShow");
    // MonitorCover's constructor turned this on; here the show and its timer are members and must
    // outlive a close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    image1_->setObjectName("Image1");
    image1_->setGeometry(rect());
    const QSize shownSize = ReadyMonitorSurface(*image1_, ctx);
    ReadyPeriodTimer(timer_);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!dropped_) show_->Tick();
    });
    // The base is private, so the conversion has to happen inside this class; make_unique could
    // not do it.
    MonitorShowActions& actions = *this;
    show_ = std::make_unique<MonitorShow>(ctx, queue, list, saver, actions, shownSize.width(),
                                          shownSize.height());
}

DrawingSurface& MonitorShowWindow::surface() {
    return *image1_;
}

void MonitorShowWindow::startShow(int index, int shows) {
    FillMonitorBackground(*image1_, ctx_);
    show_->Start(index, shows);
}

void MonitorShowWindow::requestSaverClose() {
    // The zero timer runs the close from the event loop, once the calling change has unwound.
    QTimer::singleShot(0, this, [this] { saverWindow_.close(); });
}

void MonitorShowWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void MonitorShowWindow::drop() {
    // A change still under way may ask for its next period; this flag makes startShowTimer refuse,
    // which stopping the timer alone would not.
    dropped_ = true;
    timer_.stop();
    hide();
}

MonitorShowWindow* ShowOnMonitor(QScreen& screen, QWidget& saverWindow, ProcessContext& ctx,
                                 QueueState& queue, QueueList& list, SaverState& saver) {
    auto* window = new MonitorShowWindow(screen, saverWindow, ctx, queue, list, saver);
    // The window appears black, as the constructor filled it; the caller still has to call
    // startShow.
    window->show();
    window->raise();
    return window;
}

std::vector<MonitorShowWindow*> ShowOnOtherMonitors(QWidget& saverWindow, ProcessContext& ctx,
                                                    QueueState& queue, QueueList& list,
                                                    SaverState& saver) {
    std::vector<MonitorShowWindow*> shows;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            shows.push_back(ShowOnMonitor(*screen, saverWindow, ctx, queue, list, saver));
    return shows;
}

}  // namespace moravin
