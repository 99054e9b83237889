#include "saver/hack_monitor_show.h"

#include <QWidget>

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
    image1_->setAttribute(Qt::WA_TransparentForMouseEvents);
    image1_->setTransitionTest([&ctx] { return ctx.flags.TransitionRunning; });
    // Pictures are fitted, composed and shown in device pixels.
    const QSize shownSize = image1_->deviceSize();
    QImage black(shownSize, QImage::Format_RGB32);
    black.fill(Qt::black);
    image1_->image() = black;
    image1_->show();
    // A coarse timer may fire early; a picture period must never end before its time.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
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
    image1_->setBackground(
        BackgroundFill(ctx_.settings.BackgroundColor, ctx_.platform.desktopColor()));
    show_->Start(index, shows);
}

void HackMonitorShow::requestSaverClose() {
    QTimer::singleShot(0, this, [this] { endHack_(); });
}

}  // namespace moravin
