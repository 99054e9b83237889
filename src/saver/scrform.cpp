#include "saver/scrform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <exception>

#include "platform/dialogs.h"
#include "queue/queue_file.h"
#include "saver/picture_surface.h"
#include "saver/slideshow_engine.h"
#include "settings/busy_scope.h"
#include "settings/settings_catalogue.h"

namespace moravin {

TLumoScrForm::TLumoScrForm(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                           QWidget* parent)
    : QWidget(parent), ctx_(ctx), queue_(queue), loading_(loading) {
    setObjectName("LumoScrForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    picture1_ = new PictureSurface(this);
    picture1_->setObjectName("picture1");
    RunFlags& flags = ctx_.flags;
    picture1_->setTransitionTest([&flags] { return flags.TransitionRunning; });

    Timer1_ = new QTimer(this);
    Timer1_->setObjectName("Timer1");
    connect(Timer1_, &QTimer::timeout, this, &TLumoScrForm::Timer1Timer);
    boxWatch_ = new QTimer(this);
    boxWatch_->setObjectName("boxWatch");
    connect(boxWatch_, &QTimer::timeout, this, &TLumoScrForm::WatchBox);

    FormCreate();
}

TLumoScrForm::~TLumoScrForm() {
    // The foreign window's wrapper is ours to free; our own native window leaves it first, so
    // that freeing the wrapper cannot take it along.
    if (host_) {
        if (QWindow* own = windowHandle(); own && own->parent() == host_) {
            own->hide();
            own->setParent(nullptr);
        }
        delete host_;
    }
}

DrawingSurface& TLumoScrForm::surface() {
    return *picture1_;
}

void TLumoScrForm::resizeToBox(const ScreenSize& box) {
    // The box's size is in device pixels; the widget's in its own, larger units on a scaled
    // display. Rounded up, so that the pictures still cover the whole box.
    const qreal ratio = devicePixelRatioF();
    resize(int(std::ceil(box.width / ratio)), int(std::ceil(box.height / ratio)));
}

void TLumoScrForm::FormCreate() {
    BusyScope busy(busy_);
    // The title and class from creation on, so that the running-instance checks find us.
    setWindowTitle(kPreviewFormTitle);
    winId();
    if (QWindow* own = windowHandle())
        ctx_.platform.windows().setWindowClass(*own, kPreviewFormClass);
    ForeignWindows& foreign = ctx_.platform.foreignWindows();
    const WindowHandle box = ctx_.startup.ParentWindow;
    if (!foreign.isWindow(box)) return EndPreview();

    // The box's client area; picture1 covers it.
    resizeToBox(foreign.clientSize(box));

    // The rest runs from the event loop, once the box is mapped: a close request or a
    // signal during the wait or the loading then ends the preview like any other.
    boxWatch_->start(0);
}

void TLumoScrForm::WaitForBox() {
    ForeignWindows& foreign = ctx_.platform.foreignWindows();
    if (ctx_.flags.Closing || !foreign.isWindow(ctx_.startup.ParentWindow)) return EndPreview();
    if (!foreign.isVisible(ctx_.startup.ParentWindow)) {
        if (boxWatch_->interval() != kMappingPollInterval) boxWatch_->start(kMappingPollInterval);
        return;
    }
    boxWatch_->stop();
    AttachAndSetUp();
}

void TLumoScrForm::WatchBox() {
    if (!attached_) return WaitForBox();
    BoxGone();
}

void TLumoScrForm::AttachAndSetUp() {
    BusyScope busy(busy_);
    ForeignWindows& foreign = ctx_.platform.foreignWindows();
    const WindowHandle box = ctx_.startup.ParentWindow;
    // The box may have been given its size only now.
    if (const ScreenSize size = foreign.clientSize(box); size.width > 0 && size.height > 0)
        resizeToBox(size);
    picture1_->setGeometry(rect());
    QImage shown(picture1_->deviceSize(), QImage::Format_RGB32);
    shown.fill(Qt::black);
    picture1_->image() = shown;

    // A child of the box. Only an X display has foreign windows; elsewhere (tests on the
    // offscreen platform) the window stands on its own at the box's size.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        host_ = QWindow::fromWinId(static_cast<WId>(box));
        if (host_ && windowHandle()) windowHandle()->setParent(host_);
    }
    move(0, 0);
    attached_ = true;
    show();

    ShowDesktopThumbnail();
    if (BoxGone()) return;
    Timer1_->setInterval(kFirstStepInterval);

    // The settings and the queue; errors of the settings store end the preview, as
    // they end every other mode, with their message.
    try {
        SetUpShow();
    } catch (const std::exception& error) {
        // Shown before the end: once the loop is told to exit, no dialog would stay open.
        Timer1_->stop();
        ctx_.platform.dialogs().messageBox(error.what(), kApplicationTitle, MessageButtons::Ok,
                                           MessageIcon::Error);
        EndPreview();
        return;
    }
    if (!ended_) boxWatch_->start(kBoxWatchInterval);
}

void TLumoScrForm::ShowDesktopThumbnail() {
    const QImage desktop = ctx_.platform.desktopSession().grabDesktop();
    try {
        Picbuf1_.SetFromBitmap(desktop);
        FitPicture(Picbuf1_, Picbuf2_, kPreviewPictureWidth, kPreviewPictureHeight, 0);
        if (Picbuf1_.Contents() == 1) {
            const QImage thumbnail = Picbuf1_.GetBitmapHandle();
            QPainter painter(&picture1_->image());
            painter.drawImage(QPoint(0, 0), thumbnail,
                              QRect(0, 0, kPreviewPictureWidth, kPreviewPictureHeight));
        }
    } catch (const PictureBufferError&) {
        // No desktop image: the box stays plain.
    }
    Picbuf1_.ClearImage();
    Picbuf2_.ClearImage();
    picture1_->changed(QRegion(picture1_->image().rect()));
}

void TLumoScrForm::SetUpShow() {
    LoadAllSettings(ctx_.settings, ctx_.store, ctx_.startup, ctx_.platform.screens());
    if (BoxGone()) return;
    if (LoadQueueFile(ctx_, queue_, this) == LoadResult::Unusable) return EndPreview();
    if (BoxGone()) return;
    LoadSaverSettings(ctx_.settings, ctx_.store, ctx_.startup);
    if (BoxGone()) return;
    show();
    if (BoxGone()) return;
    repaint();
    if (BoxGone()) return;
    ctx_.flags.ListFilled = false;
    FillQueueList(ctx_, queue_, lstqueue_, this);
    if (BoxGone()) return;

    // The window takes the background colour only now that the settings are known.
    const QColor background =
        BackgroundFill(ctx_.settings.BackgroundColor, ctx_.platform.desktopColor());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
    picture1_->setBackground(background);
    presentation_.Frame = QImage();

    Timer1_->start();
}

void TLumoScrForm::Timer1Timer() {
    BusyScope busy(busy_);
    try {
        PreviewStep();
    } catch (...) {
        // A failed step is forgotten; the next one starts clean. Nothing else of the engine
        // runs in this process between steps, so its guards can be cleared here.
        RunFlags& flags = ctx_.flags;
        flags.TransitionRunning = false;
        flags.LoadingControls = false;
        flags.Presenting = false;
        flags.ChoosingPicture = false;
        Picbuf2_.SetSuppressPaint(false);
        try {
            Picbuf1_.ClearImage();
            Picbuf2_.ClearImage();
        } catch (...) {
        }
    }
}

void TLumoScrForm::PreviewStep() {
    RunFlags& flags = ctx_.flags;
    EventPump& pump = ctx_.platform.eventPump();
    pump.processMessages();
    if (BoxGone()) return;
    if (queue_.Header.EntryCount() < 1 && queue_.Header.FolderQueue() == 0) {
        // Nothing can ever be shown from this queue: the box keeps the desktop thumbnail, and
        // the timer need not keep firing for nothing.
        Timer1_->stop();
        return;
    }
    // Whatever this step does, the next one comes a whole period later.
    Timer1_->setInterval(kStepInterval);
    if (flags.ChoosingPicture || flags.Presenting || !BoxShown()) return;
    if (ctx_.settings.FixedImage && FixedImageShown_) return;
    // The engine prepares the stored thumbnail at the preview size; its result is not
    // needed: an empty buffer presents nothing.
    ShowContext show{ctx_, queue_, loading_};
    ShowHost host{lstqueue_, Picbuf2_, Picbuf1_, kPreviewPictureWidth, kPreviewPictureHeight};
    host.fitted = &fitted_;
    const bool chosen = ChooseNextPicture(show, host);
    pump.processMessages();
    if (BoxGone()) return;
    const QSize shownSize = picture1_->deviceSize();
    PresentPicture(ctx_, queue_, presentation_, *this, Picbuf2_, Picbuf1_, shownSize.width(),
                   shownSize.height());
    // The one fixed picture is the first that got to the box: a step with none to show
    // leaves it to the next.
    if (chosen && !BoxGone()) FixedImageShown_ = true;
}

bool TLumoScrForm::BoxGone() {
    if (!ended_ &&
        (ctx_.flags.Closing || !ctx_.platform.foreignWindows().isWindow(ctx_.startup.ParentWindow)))
        EndPreview();
    return ended_;
}

bool TLumoScrForm::BoxShown() {
    return isVisible() && ctx_.platform.foreignWindows().isVisible(ctx_.startup.ParentWindow);
}

void TLumoScrForm::EndPreview() {
    // Kept set: the engine clears Closing when it starts a picture, and must still stop.
    ctx_.flags.Closing = true;
    ctx_.flags.StopShow = true;
    if (ended_) return;
    ended_ = true;
    Timer1_->stop();
    boxWatch_->stop();
    QCoreApplication::exit(0);
    // Before the event loop runs (the box gone at creation) exit() has no loop to end: ask
    // again from inside it.
    QMetaObject::invokeMethod(
        this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TLumoScrForm::closeEvent(QCloseEvent* event) {
    EndPreview();
    // Freed only when no set-up or step is under way; otherwise the loop's end frees it.
    if (busy_ > 0)
        event->ignore();
    else
        event->accept();
}

bool TLumoScrForm::previewBoxExists() {
    return ctx_.platform.foreignWindows().isWindow(ctx_.startup.ParentWindow);
}

void TLumoScrForm::endProgram() {
    EndPreview();
}

}  // namespace moravin
