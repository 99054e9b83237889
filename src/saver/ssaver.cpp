#include "saver/ssaver.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <exception>

#include "imaging/effect_image.h"
#include "platform/cursor.h"
#include "queue/queue_file.h"
#include "saver/loading_callback.h"
#include "saver/monitor_covers.h"
#include "saver/monitor_show_window.h"
#include "saver/slideshow_engine.h"

namespace moravin {

TLumoSaverForm::TLumoSaverForm(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                               QWidget* parent, int minuteMilliseconds)
    : QWidget(parent)
    , ctx_(ctx)
    , queue_(queue)
    , loading_(loading)
    , controller_(ctx, *this)
    , image1_(new PictureSurface(this)) {
    setObjectName("LumoSaverForm");
    // Task lists, compositors and screenshot tools see the program's name; the design's title
    // is kept for the running-instance checks alone (setTitle).
    setWindowTitle("Moravin");
    searchTitle_ = kSaverRunningTitle;
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    image1_->setObjectName("Image1");
    image1_->setTransitionTest([this] { return ctx_.flags.TransitionRunning; });
    timer1_.setObjectName("Timer1");
    // A coarse timer may fire up to a twentieth of its interval early; a picture period must
    // never end before its time.
    timer1_.setTimerType(Qt::PreciseTimer);
    timer2_.setObjectName("Timer2");
    timer3_.setObjectName("Timer3");
    timer2_.setSingleShot(true);
    timer2_.setInterval(1000);
    timer3_.setInterval(minuteMilliseconds);
    connect(&timer1_, &QTimer::timeout, this, &TLumoSaverForm::Timer1Timer);
    connect(&timer2_, &QTimer::timeout, this, [this] {
        timer2_.stop();
        controller_.Timer2Timer();
    });
    connect(&timer3_, &QTimer::timeout, this, [this] { controller_.Timer3Timer(); });
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(kMonitorRetryInterval);
    connect(&retryTimer_, &QTimer::timeout, this, &TLumoSaverForm::ShowTick);
    // Input is heard while a picture loads; a close request makes the load give up.
    picknife1_.SetOnCallback(ServeEventsWhileLoading(ctx_.platform.eventPump(), ctx_.flags));
    // Set up from inside the event loop, so that a close during set-up ends the program.
    QTimer::singleShot(0, this, &TLumoSaverForm::FormCreate);
}

TLumoSaverForm::~TLumoSaverForm() {
    stopOverlay();  // it paints from this window
}

// A folder queue has no entries but still supplies pictures, so both tests are needed: 0 entries
// with the folder flag at 1 is not empty.
bool TLumoSaverForm::isEmptyQueue() const {
    return queue_.Header.EntryCount() < 1 && queue_.Header.FolderQueue() == 0;
}

void TLumoSaverForm::grabInput() {
    activateWindow();
    grabKeyboard();
    // A Wayland client cannot grab the pointer: the covers pass on what they get instead.
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (x11) grabMouse();
    // A managed window is mapped by its manager a moment after show(), and an X grab of a
    // window not yet viewable fails: try again until it holds (for two seconds at most).
    if (!windowHandle() || !x11 || ctx_.platform.windows().coverStyle(true).bypassManager) return;
    auto* retry = new QTimer(this);
    retry->setInterval(50);
    connect(retry, &QTimer::timeout, this, [this, retry, tries = 0, misplaced = 0]() mutable {
        QWindow* window = windowHandle();
        if (!window || ctx_.flags.Closing || ++tries > 40) {
            retry->deleteLater();
            return;
        }
        // Still not covering its screen a moment after it was shown: not a step on the way.
        misplaced = coversOwnScreen() ? 0 : misplaced + 1;
        if (misplaced >= 8) {
            takeBackOwnScreen();
            retry->deleteLater();
            return;
        }
        window->setKeyboardGrabEnabled(true) && window->setMouseGrabEnabled(true);
    });
    retry->start();
}

bool TLumoSaverForm::coversOwnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    QWindow* window = windowHandle();
    return !screen || !window || !window->isExposed() || window->geometry() == screen->geometry();
}

void TLumoSaverForm::takeBackOwnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The manager put the window on another monitor (a tiling one puts every new window where
    // the focus is), or would not make it full screen: the window is made again, unmanaged,
    // on its own screen.
    setWindowState(Qt::WindowNoState);
    CoverScreen(*this, *screen, ScreenCoverStyle{true, false});
    markWindow();
    show();
    raise();
    activateWindow();
    grabKeyboard();
    grabMouse();
}

void TLumoSaverForm::releaseInput() {
    releaseKeyboard();
    if (QWidget::mouseGrabber() == this) releaseMouse();
}

void TLumoSaverForm::markWindow() {
    ctx_.platform.windows().setWindowClass(*windowHandle(), "TLumoSaverForm");
    ctx_.platform.windows().setSearchTitle(*windowHandle(), searchTitle_);
    ctx_.platform.windows().hideFromTaskbar(*windowHandle());
}

QSize TLumoSaverForm::coverPrimaryScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect bounds = screen
                             ? screen->geometry()
                             : QRect(0, 0, ctx_.settings.ScreenWidth, ctx_.settings.ScreenHeight);
    const ScreenCoverStyle style = ctx_.platform.windows().coverStyle(true);
    if (screen)
        CoverScreen(*this, *screen, style);
    else
        setGeometry(bounds);
    image1_->setGeometry(0, 0, bounds.width(), bounds.height());
    // Pictures are fitted, composed and shown in device pixels.
    return image1_->deviceSize();
}

void TLumoSaverForm::showDesktopSnapshot(const QSize& shownSize) {
    QImage desktop = ctx_.platform.desktopSession().grabDesktop();
    if (desktop.size() != shownSize) {
        QImage sized(shownSize, QImage::Format_RGB32);
        sized.fill(Qt::black);
        if (!desktop.isNull())
            sized = desktop.scaled(shownSize).convertToFormat(QImage::Format_RGB32);
        desktop = sized;
    }
    image1_->image() = std::move(desktop);  // no second owner: the first effect draws in place
}

void TLumoSaverForm::becomeActive() {
    controller_.ApplyShowTiming();
    image1_->setBackground(
        BackgroundFill(ctx_.settings.BackgroundColor, ctx_.platform.desktopColor()));
    ctx_.flags.SaverActive = true;
    if (ctx_.settings.UseGreenTime) timer3_.start();

    ctx_.flags.TransitionRunning = true;
    raise();
    ctx_.platform.desktopSession().setScreenSaverRunning(true);
    ctx_.flags.TransitionRunning = false;

    ShowCursorUntil(ctx_.platform.cursor(), false, -5);

    LoadExitSettings(ctx_.settings, ctx_.store);
}

void TLumoSaverForm::FormCreate() {
    const QSize shownSize = coverPrimaryScreen();
    // The window exists from now on, unseen until shown: its memory is made ready meanwhile.
    winId();
    windowMemory_.prepare(*this);

    LoadAllSettings(ctx_.settings, ctx_.store, ctx_.startup, ctx_.platform.screens());
    presentation_.Frame = ScreenImage(shownSize.width(), shownSize.height());
    for (PictureBuffer* buffer : {&picknife1_, &picknife2_}) {
        buffer->CreateImage(24, 1, 1, 0);
        buffer->ClearImage();
    }

    if (LoadQueueFile(ctx_, queue_, this) == LoadResult::Unusable) return;
    // The first picture is decoded, and the list's lines read, while the desktop snapshot
    // goes up.
    startFirstLookAhead(shownSize);
    linesAhead_.start(ctx_.startup.QueueFileName, queue_.Header, ctx_.settings.FileNameOnly);

    showDesktopSnapshot(shownSize);

    markWindow();

    ctx_.flags.TransitionRunning = true;
    show();
    coverMonitors();
    grabInput();
    repaint();
    ctx_.platform.eventPump().processMessages();
    ctx_.flags.ListFilled = false;
    FillQueueList(ctx_, queue_, lstqueue_, this, &linesAhead_);
    ctx_.flags.TransitionRunning = false;

    if (ctx_.flags.Closing) {  // input arrived while loading
        close();
        return;
    }

    becomeActive();

    ctx_.flags.TransitionRunning = true;  // until the first picture is prepared: the snapshot stays

    if (isEmptyQueue()) {
        stopOverlay();  // the message must be seen and answered
        releaseInput();
        lower();
        ShowCursorUntil(ctx_.platform.cursor(), true, 40);
        ctx_.platform.dialogs().messageBox(kEmptyQueueMessage, kApplicationTitle);
        close();
        return;
    }

    show();
    repaint();
    controller_.state().TickCount = 99;
    Timer1Timer();
    const int shows = int(monitorShows_.size()) + 1;
    for (int index = 1; index < shows; ++index)
        monitorShows_[std::size_t(index - 1)]->startShow(index, shows);
    showsStarted_ = true;
}

void TLumoSaverForm::coverMonitors() {
    // No monitor may keep showing the desktop; input on any reaches this window's grabs.
    if (ctx_.settings.AllMonitors)
        monitorShows_ = ShowOnOtherMonitors(*this, ctx_, queue_, lstqueue_, controller_.state());
    else
        CoverOtherMonitors(*this, ctx_.platform.windows().coverStyle(false));
    connect(qApp, &QGuiApplication::screenAdded, this, &TLumoSaverForm::monitorAdded);
    connect(qApp, &QGuiApplication::screenRemoved, this, &TLumoSaverForm::monitorRemoved);
    startOverlay();
}

void TLumoSaverForm::monitorAdded(QScreen* screen) {
    if (!screen || ctx_.flags.Closing || !isVisible()) return;
    if (!ctx_.settings.AllMonitors) {
        CoverMonitor(*this, *screen, ctx_.platform.windows().coverStyle(false));
    } else {
        MonitorShowWindow* show =
            ShowOnMonitor(*screen, *this, ctx_, queue_, lstqueue_, controller_.state());
        monitorShows_.push_back(show);
        const int shows = int(monitorShows_.size()) + 1;
        if (overlayShown_)
            for (PictureSurface* surface : show->findChildren<PictureSurface*>())
                surface->setChangeObserver([this] { ctx_.platform.screenOverlay().changed(); });
        if (showsStarted_) show->startShow(shows - 1, shows);
    }
    if (overlayShown_) ctx_.platform.screenOverlay().changed();
}

std::vector<QWidget*> TLumoSaverForm::screenWindows() {
    std::vector<QWidget*> windows{this};
    for (MonitorCover* cover : findChildren<MonitorCover*>(Qt::FindDirectChildrenOnly))
        if (!cover->isHidden()) windows.push_back(cover);
    return windows;
}

void TLumoSaverForm::startOverlay() {
    // Input is handed on from the event loop; a saver gone by then takes none.
    QPointer<TLumoSaverForm> self(this);
    auto to = [self](void (SaverController::*handler)()) {
        return [self, handler] {
            if (self) (self->controller_.*handler)();
        };
    };
    const OverlayInput input{to(&SaverController::FormKeyDown), to(&SaverController::FormMouseDown),
                             to(&SaverController::FormClick), to(&SaverController::FormMouseMove)};
    overlayShown_ = ctx_.platform.screenOverlay().start(
        [this](const std::string& name, QPainter& painter, const QSize& size) {
            paintOverlay(name, painter, size);
        },
        input);
    if (!overlayShown_) return;
    for (QWidget* window : screenWindows())
        for (PictureSurface* surface : window->findChildren<PictureSurface*>())
            surface->setChangeObserver([this] { ctx_.platform.screenOverlay().changed(); });
}

void TLumoSaverForm::stopOverlay() {
    if (!overlayShown_) return;
    overlayShown_ = false;
    ctx_.platform.screenOverlay().stop();
}

void TLumoSaverForm::paintOverlay(const std::string& outputName, QPainter& painter,
                                  const QSize& size) {
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::black);
    for (QWidget* window : screenWindows()) {
        const QWindow* handle = window->windowHandle();
        if (!handle || !handle->screen() || handle->screen()->name().toStdString() != outputName ||
            window->width() < 1 || window->height() < 1)
            continue;
        // The window as it would be shown, at the output's device pixels.
        painter.scale(size.width() / qreal(window->width()),
                      size.height() / qreal(window->height()));
        window->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return;
    }
}

void TLumoSaverForm::monitorRemoved(QScreen* screen) {
    QWindow* own = windowHandle();
    if (own && own->screen() == screen) {
        // The monitor of the saver's own show is gone: the saver ends as on input.
        ctx_.flags.Closing = true;
        close();
        return;
    }
    for (MonitorShowWindow* show : monitorShows_)
        if (show->coveredScreen() == screen) show->drop();
    for (MonitorCover* cover : findChildren<MonitorCover*>(Qt::FindDirectChildrenOnly))
        if (cover->coveredScreen() == screen && !qobject_cast<MonitorShowWindow*>(cover))
            cover->close();
}

// timer1_ repeats, so a tick that CountShowTick turns down is dropped and the next one asks again.
// retryTimer_ is connected to ShowTick instead, so a retry is not counted as a tick.
void TLumoSaverForm::Timer1Timer() {
    if (isEmptyQueue()) return;
    if (!controller_.CountShowTick()) return;
    ShowTick();
}

void TLumoSaverForm::ShowTick() {
    RunFlags& flags = ctx_.flags;
    SaverState& state = controller_.state();
    const bool waiting = state.ChangingStopped || picknife1_.Contents() != 0 ||
                         flags.PasswordPromptOpen ||
                         (ctx_.settings.FixedImage && state.FixedImageShown) ||
                         !flags.SaverActive || state.CloseRequested;
    const bool othersBusy = queue_.QueueFileBusy || flags.ChoosingPicture || flags.Presenting;
    if (waiting || othersBusy) {
        // Another monitor's show is inside a change: this show's turn comes as soon as it ends.
        if (!waiting && !state.ChangingPicture && !monitorShows_.empty()) retryTimer_.start();
        return;
    }
    timer1_.stop();
    state.ChangingPicture = true;

    ShowContext show{ctx_, queue_, loading_};
    const QSize shownSize = image1_->deviceSize();
    ShowHost host{lstqueue_, picknife1_, picknife2_, shownSize.width(), shownSize.height()};
    host.lookAhead = &lookAhead_;
    try {
        if (!ChooseNextPicture(show, host)) {
            startShowTimer();
        } else if (!flags.SaverActive) {
            // the timer stays off
        } else if (flags.PasswordPromptOpen) {
            startShowTimer();
        } else {
            state.TickCount = 0;
            PresentPicture(ctx_, queue_, presentation_, *this, picknife1_, picknife2_,
                           shownSize.width(), shownSize.height());
            // The one fixed picture is the first that got to the screen: a period with none
            // to show leaves it to the next.
            if (ctx_.settings.FixedImage) state.FixedImageShown = true;
            LetGoOfPreparedScreenMemory();
            state.MouseMoves = 0;
            LookAheadTick();
        }
    } catch (const std::exception&) {
        // A picture that fails to show is passed over; the next period tries the next one.
        picknife1_.ClearImage();
        if (flags.SaverActive && !flags.Closing) startShowTimer();
    }
    state.ChangingPicture = false;
}

void TLumoSaverForm::LookAheadTick() {
    const RunFlags& flags = ctx_.flags;
    if (!flags.SaverActive || flags.Closing || flags.StopShow ||
        controller_.state().CloseRequested || controller_.state().ChangingStopped ||
        (ctx_.settings.FixedImage && controller_.state().FixedImageShown))
        return;
    ShowContext show{ctx_, queue_, loading_};
    const QSize shownSize = image1_->deviceSize();
    ShowHost host{lstqueue_, picknife1_, picknife2_, shownSize.width(), shownSize.height()};
    if (std::optional<FitRequest> next = PeekNextPicture(show, host))
        lookAhead_.Start(std::move(*next));
}

void TLumoSaverForm::startFirstLookAhead(const QSize& shownSize) {
    if (isEmptyQueue() || ctx_.flags.Closing) return;
    ShowContext show{ctx_, queue_, loading_};
    ShowHost host{lstqueue_, picknife1_, picknife2_, shownSize.width(), shownSize.height()};
    if (std::optional<FitRequest> first = PeekFirstPicture(show, host))
        lookAhead_.Start(std::move(*first));
}

void TLumoSaverForm::startShowTimer() {
    timer1_.start();
    controller_.ShowTimerStarted();
}

void TLumoSaverForm::keyPressEvent(QKeyEvent*) {
    controller_.FormKeyDown();
}
void TLumoSaverForm::mousePressEvent(QMouseEvent*) {
    controller_.FormMouseDown();
}
void TLumoSaverForm::mouseReleaseEvent(QMouseEvent*) {
    controller_.FormClick();
}
void TLumoSaverForm::mouseMoveEvent(QMouseEvent*) {
    controller_.FormMouseMove();
}

void TLumoSaverForm::hideWindow() {
    stopOverlay();
    releaseInput();
    for (MonitorCover* cover : findChildren<MonitorCover*>()) cover->hide();
    hide();
}

void TLumoSaverForm::setTitle(const char* title) {
    searchTitle_ = title;
    if (QWindow* window = windowHandle())
        ctx_.platform.windows().setSearchTitle(*window, searchTitle_);
}

WindowHandle TLumoSaverForm::saverWindowHandle() {
    return WindowHandle(winId());
}

void TLumoSaverForm::presentAfterRefusedPassword() {
    try {
        const QSize shownSize = image1_->deviceSize();
        PresentPicture(ctx_, queue_, presentation_, *this, picknife1_, picknife2_,
                       shownSize.width(), shownSize.height());
    } catch (const std::exception&) {
    }
}

void TLumoSaverForm::closeEvent(QCloseEvent* event) {
    if (!controller_.FormCloseQuery()) {
        event->ignore();
        return;
    }
    switch (controller_.FormClose()) {
        case CloseDecision::Deferred:
            event->ignore();
            return;
        case CloseDecision::AlreadyDone:
            event->accept();
            return;
        case CloseDecision::ShutDown:
            stopOverlay();
            timer1_.stop();
            timer3_.stop();
            retryTimer_.stop();
            for (MonitorShowWindow* show : monitorShows_) show->stopShow();
            presentation_.Frame = QImage();
            event->accept();
            // The window is freed now and the program ends with it.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            return;
    }
}

}  // namespace moravin
