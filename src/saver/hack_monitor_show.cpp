/*
 * Joins a picture surface, a timer and a MonitorShow: startShow paints the background and starts
 * the show, the show arms the timer through startShowTimer, and each timeout runs its Tick.
 */
#include "saver/hack_monitor_show.h"

#include <QWidget>

#include "saver/monitor_show_surface.h"
#include "saver/picture_surface.h"

namespace moravin {

HackMonitorShow::HackMonitorShow(QWidget& hackWindow, const QRect& area, ProcessContext& ctx,
                                 QueueState& queue, QueueList& list, SaverState& saver,
                                 std::function<void()> endHack)
    : QObject(&hackWindow)
    , ctx_(ctx)
    , image1_(new PictureSurface(&hackWindow))
    , endHack_(std::move(endHack)) {
    image1_->setObjectName("MonitorShow");
    image1_->setGeometry(area);
    const QSize shownSize = ReadyMonitorSurface(*image1_, ctx);
    image1_->show();
    ReadyPeriodTimer(timer_);
    // The lambda reads show_ at each timeout, so connecting before show_ is made below is fine as
    // long as the timer is not yet running.
    connect(&timer_, &QTimer::timeout, this, [this] { show_->Tick(); });
    MonitorShowActions& actions = *this;
    show_ = std::make_unique<MonitorShow>(ctx, queue, list, saver, actions, shownSize.width(),
                                          shownSize.height());
}

HackMonitorShow::~HackMonitorShow() = default;

DrawingSurface& HackMonitorShow::surface() {
    return *image1_;
}

void HackMonitorShow::startShow(int index, int shows) {
    FillMonitorBackground(*image1_, ctx_);
    show_->Start(index, shows);
}

void HackMonitorShow::requestSaverClose() {
    // Deferred to the event loop, so the show's own call returns before the hack ends.
    QTimer::singleShot(0, this, [this] { endHack_(); });
}

}  // namespace moravin
