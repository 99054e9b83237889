#include "saver/hack_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <exception>

#include "queue/queue_file.h"
#include "saver/hack_monitor_show.h"
#include "saver/loading_callback.h"
#include "saver/monitor_show.h"
#include "saver/picture_surface.h"
#include "saver/slideshow_engine.h"
#include "settings/busy_scope.h"
#include "settings/settings_catalogue.h"

namespace moravin {

namespace {

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

HackWindow::HackWindow(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                       const HackOptions& options, QWidget* parent)
    : QWidget(parent), ctx_(ctx), queue_(queue), loading_(loading), options_(options) {
    setObjectName("MoravinHack");
    setWindowTitle("Moravin");
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    target_ = options_.useRootWindow ? ctx_.platform.windows().desktopWindow() : options_.window;
    // $XSCREENSAVER_WINDOW may name the root window itself.
    onRoot_ = options_.useRootWindow || target_ == ctx_.platform.windows().desktopWindow();
    // Input belongs to the window's owner: none is taken here, so none can end the show.
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                            Qt::WindowDoesNotAcceptFocus;
    // On the root window no manager must frame or raise it: it lies beneath every other window.
    if (onRoot_) flags |= Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnBottomHint;
    setWindowFlags(flags);

    image1_ = new PictureSurface(this);
    image1_->setObjectName("Image1");
    image1_->setTransitionTest([this] { return ctx_.flags.TransitionRunning; });
    image1_->setAttribute(Qt::WA_TransparentForMouseEvents);

    showTimer_ = new QTimer(this);
    showTimer_->setObjectName("Timer1");
    connect(showTimer_, &QTimer::timeout, this, &HackWindow::ShowTick);
    watchTimer_ = new QTimer(this);
    watchTimer_->setObjectName("watchTimer");
    connect(watchTimer_, &QTimer::timeout, this, &HackWindow::WatchTarget);
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(kMonitorRetryInterval);
    connect(&retryTimer_, &QTimer::timeout, this, &HackWindow::ShowTick);

    // A signal is heard while a picture loads; a close makes the load give up.
    picknife1_.SetOnCallback(ServeEventsWhileLoading(ctx_.platform.eventPump(), ctx_.flags));
    QTimer::singleShot(0, this, &HackWindow::SetUp);
}

HackWindow::~HackWindow() {
    // Our native window leaves the foreign one before its wrapper goes, so that freeing the
    // wrapper cannot take the foreign window along.
    if (host_) {
        if (QWindow* own = windowHandle(); own && own->parent() == host_) {
            own->hide();
            own->setParent(nullptr);
        }
        delete host_;
    }
}

DrawingSurface& HackWindow::surface() {
    return *image1_;
}

void HackWindow::enableSlideTimer() {
    if (ended_) return;
    if (ctx_.settings.FixedImage && fixedImageShown_) return;  // one picture, never changed
    showTimer_->start(ctx_.settings.PictureSeconds * 1000);
}

void HackWindow::SetUp() {
    BusyScope busy(busy_);
    ForeignWindows& foreign = ctx_.platform.foreignWindows();
    if (!foreign.isWindow(target_)) {
        std::fprintf(stderr, "moravin: window 0x%lx does not exist\n",
                     static_cast<unsigned long>(target_));
        return EndHack(1);
    }
    if (!foreign.onThisScreen(target_)) {
        std::fprintf(stderr, "moravin: window 0x%lx is on another screen than the display's\n",
                     static_cast<unsigned long>(target_));
        return EndHack(1);
    }
    const ScreenSize size = foreign.clientSize(target_);
    winId();
    if (onX11() && !onRoot_) {
        host_ = QWindow::fromWinId(static_cast<WId>(target_));
        if (host_ && windowHandle()) windowHandle()->setParent(host_);
    }
    try {
        LoadAllSettings(ctx_.settings, ctx_.store, ctx_.startup, ctx_.platform.screens());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "moravin: %s\n", error.what());
        return EndHack();
    }
    // Fitted to the window from here on: the queue's size limits are taken against it too.
    FitTo(size);
    move(0, 0);
    show();
    if (onRoot_) lower();

    try {
        if (!LoadQueue()) return;
        LoadSaverSettings(ctx_.settings, ctx_.store, ctx_.startup);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "moravin: %s\n", error.what());
        return EndHack();
    }
    ApplyOptions();
    if (TargetGone()) return;

    image1_->setBackground(
        BackgroundFill(ctx_.settings.BackgroundColor, ctx_.platform.desktopColor()));
    image1_->image().fill(
        BackgroundFill(ctx_.settings.BackgroundColor, ctx_.platform.desktopColor()));
    image1_->changed(QRegion(image1_->image().rect()));
    ctx_.flags.SaverActive = true;
    running_.start();
    watchTimer_->start(kHackWatchInterval);
    if (!queueUnusable_) StartMonitorShows();
    ShowTick();
}

bool HackWindow::LoadQueue() {
    queueUnusable_ = LoadQueueFile(ctx_, queue_, this) == LoadResult::Unusable;
    if (queueUnusable_) {
        // The load asked for the end, as a window with a user before it would; the hack's show
        // goes on, on its background.
        ctx_.flags.Closing = false;
        return !TargetGone();
    }
    if (TargetGone()) return false;
    ctx_.flags.ListFilled = false;
    FillQueueList(ctx_, queue_, lstqueue_, this);
    return !TargetGone();
}

void HackWindow::StartMonitorShows() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!onRoot_ || !ctx_.settings.AllMonitors || screens.size() < 2) return;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : screens) {
        const QRect area = screen->geometry().intersected(rect());
        if (screen == primary || area.isEmpty()) continue;
        monitorShows_.push_back(new HackMonitorShow(*this, area, ctx_, queue_, lstqueue_,
                                                    monitorState_, [this] { EndHack(); }));
    }
    const int shows = int(monitorShows_.size()) + 1;
    for (int index = 1; index < shows; ++index)
        monitorShows_[std::size_t(index - 1)]->startShow(index, shows);
}

void HackWindow::ApplyOptions() {
    Settings& s = ctx_.settings;
    if (options_.pictureSeconds) s.PictureSeconds = *options_.pictureSeconds;
    if (options_.effectDelay) s.EffectDelay = *options_.effectDelay;
    if (options_.blackBackground) {
        s.DesktopBackground = *options_.blackBackground ? 0 : 1;
        s.BackgroundColor = *options_.blackBackground ? 0 : kDesktopColor;
    }
    if (options_.makeWallpaper) s.MakeWallpaper = *options_.makeWallpaper;
}

void HackWindow::ShowTick() {
    RunFlags& flags = ctx_.flags;
    if (ended_ || queueUnusable_ || picknife1_.Contents() != 0) return;
    if (flags.ChoosingPicture || flags.Presenting || queue_.QueueFileBusy) {
        // Another monitor's show is inside a change: this show's turn comes as soon as it ends.
        if (!monitorShows_.empty() && busy_ == 0) retryTimer_.start();
        return;
    }
    if (queue_.Header.EntryCount() < 1 && queue_.Header.FolderQueue() == 0) {
        // Nothing to show: the window stays plain; said once, for the daemon's log.
        if (!emptyQueueSaid_)
            std::fprintf(stderr, "moravin: the queue %s holds no pictures\n",
                         ctx_.startup.QueueFileName.c_str());
        emptyQueueSaid_ = true;
        showTimer_->stop();
        return;
    }
    if (ctx_.settings.FixedImage && fixedImageShown_) return;
    if (ctx_.settings.UseGreenTime &&
        running_.elapsed() >= qint64(ctx_.settings.GreenTime) * 60000) {
        showTimer_->stop();
        monitorState_.ChangingStopped = true;
        return;
    }
    BusyScope busy(busy_);
    showTimer_->stop();
    retryTimer_.stop();
    ShowContext show{ctx_, queue_, loading_};
    // Pictures are fitted, composed and shown in device pixels.
    const QSize shownSize = image1_->deviceSize();
    ShowHost host{lstqueue_, picknife1_, picknife2_, shownSize.width(), shownSize.height()};
    host.lookAhead = &lookAhead_;
    try {
        if (!ChooseNextPicture(show, host)) {
            enableSlideTimer();
        } else if (!ended_) {
            PresentPicture(ctx_, queue_, presentation_, *this, picknife1_, picknife2_,
                           shownSize.width(), shownSize.height());
            // The one fixed picture is the first that got to the window: a period with none
            // to show leaves it to the next.
            fixedImageShown_ = true;
            if (ctx_.settings.FixedImage) showTimer_->stop();
            // The next picture is made while this one shows (fitted to the window's size now;
            // a resize before its turn has it made again).
            if (!ended_ && !ctx_.flags.Closing && !ctx_.settings.FixedImage)
                if (std::optional<FitRequest> next = PeekNextPicture(show, host))
                    lookAhead_.Start(std::move(*next));
        }
    } catch (const std::exception&) {
        // A picture that fails to show is passed over; the next period tries the next one.
        picknife1_.ClearImage();
        enableSlideTimer();
    }
}

QRect HackWindow::PrimaryArea() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!onRoot_ || !primary || QGuiApplication::screens().size() < 2) return rect();
    const QRect area = primary->geometry().intersected(rect());
    return area.isEmpty() ? rect() : area;
}

void HackWindow::FitTo(ScreenSize window) {
    const ScreenSize root =
        ctx_.platform.foreignWindows().clientSize(ctx_.platform.windows().desktopWindow());
    const ScreenSize shown = HackShowSize(window, root);
    if (shown.width <= 0 || shown.height <= 0) return;
    if ((shown.width != window.width || shown.height != window.height) && !sizeLimitSaid_) {
        sizeLimitSaid_ = true;
        std::fprintf(stderr,
                     "moravin: window 0x%lx is %d x %d pixels, larger than the screen; the show "
                     "fills its first %d x %d\n",
                     static_cast<unsigned long>(target_), window.width, window.height, shown.width,
                     shown.height);
    }
    // The window's size is in device pixels; the widget's in its own, larger units on a scaled
    // display. Rounded up, so that the pictures still cover the whole window.
    const qreal ratio = devicePixelRatioF();
    resize(int(std::ceil(shown.width / ratio)), int(std::ceil(shown.height / ratio)));
    image1_->setGeometry(PrimaryArea());
    shownFor_ = QSize(window.width, window.height);
    QImage shownImage(image1_->deviceSize(), QImage::Format_RGB32);
    shownImage.fill(BackgroundFill(ctx_.settings.BackgroundColor, ctx_.platform.desktopColor()));
    image1_->image() = shownImage;
    presentation_.Frame = QImage(shownImage.size(), QImage::Format_RGB32);
    // The show's screen: what pictures are fitted, tiled and centred to, and what the queue's
    // thresholds and fixed sizes are kept within.
    ctx_.settings.ScreenWidth = std::int16_t(shownImage.width());
    ctx_.settings.ScreenHeight = std::int16_t(shownImage.height());
}

void HackWindow::WatchTarget() {
    if (TargetGone()) return;
    const ScreenSize size = ctx_.platform.foreignWindows().clientSize(target_);
    if (size.width <= 0 || size.height <= 0 || QSize(size.width, size.height) == shownFor_) return;
    if (busy_ > 0 || ctx_.flags.ChoosingPicture || ctx_.flags.Presenting)
        return;  // the next look resizes
    for (const HackMonitorShow* show : monitorShows_)
        if (show->busy()) return;
    BusyScope busy(busy_);
    showTimer_->stop();
    FitTo(size);
    image1_->changed(QRegion(image1_->image().rect()));
    update();
    // The queue's limits are taken against the new size; the show goes on where it was.
    const int position = queue_.CurrentPosition;
    const auto shownFlags = queue_.ShownFlags;
    if (!LoadQueue()) return;
    queue_.CurrentPosition = position;
    queue_.ShownFlags = shownFlags;
    // The picture shown was fitted to the old size: the next one comes at once, at the new.
    fixedImageShown_ = false;
    showTimer_->start(0);
}

bool HackWindow::TargetGone() {
    if (!ended_ && (ctx_.flags.Closing || !ctx_.platform.foreignWindows().isWindow(target_)))
        EndHack();
    return ended_;
}

void HackWindow::EndHack(int exitCode) {
    // Kept set: the engine's long steps give up at their next test.
    ctx_.flags.Closing = true;
    ctx_.flags.StopShow = true;
    if (ended_) return;
    ended_ = true;
    ctx_.flags.SaverActive = false;
    monitorState_.CloseRequested = true;
    showTimer_->stop();
    watchTimer_->stop();
    retryTimer_.stop();
    for (HackMonitorShow* show : monitorShows_) show->stopShow();
    ctx_.platform.soundOutput().stopWaveform();
    QCoreApplication::exit(exitCode);
    // Before the event loop runs exit() has no loop to end: ask again from inside it.
    QMetaObject::invokeMethod(
        this, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void HackWindow::paintEvent(QPaintEvent* event) {
    // What no show covers: the monitors without pictures of a root window.
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}

void HackWindow::closeEvent(QCloseEvent* event) {
    EndHack();
    if (busy_ > 0)
        event->ignore();
    else
        event->accept();
}

}  // namespace moravin
