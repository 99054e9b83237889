#include "config/config_preview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <exception>

#include "config/configunit.h"
#include "imaging/picture_loading.h"
#include "saver/picture_surface.h"
#include "saver/slideshow_engine.h"

namespace moravin {

namespace {

// A command waits this long at most for a preview step to let go of the record buffer.
constexpr int kPreviewStepWaitMs = 10000;

}  // namespace

ConfigPreview::ConfigPreview(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                             QueueList& list, PictureSurface& screen, PictureBuffer& load,
                             PictureBuffer& work, QueueHooks* hooks, QObject* parent)
    : QObject(parent)
    , ctx_(ctx)
    , queue_(queue)
    , loading_(loading)
    , list_(list)
    , screen_(screen)
    , picknife1_(load)
    , picknife0_(work)
    , hooks_(hooks)
    , Timer1_(new QTimer(this)) {
    Timer1_->setObjectName("Timer1");
    Timer1_->setInterval(kPreviewFirstInterval);
}

DrawingSurface& ConfigPreview::surface() {
    return screen_;
}

void ConfigPreview::ShowDesktop() {
    presentation_.Frame = QImage();
    const QColor background =
        BackgroundFill(ctx_.settings.BackgroundColor, ctx_.platform.desktopColor());
    const QSize preview = screen_.deviceSize();
    QImage blank(preview, QImage::Format_RGB32);
    blank.fill(background);
    screen_.image() = blank;
    screen_.setBackground(background);
    const QImage desktop = ctx_.platform.desktopSession().grabDesktop();
    try {
        picknife1_.SetFromBitmap(desktop);
        FitPicture(picknife1_, picknife0_, preview.width(), preview.height(), 0);
        if (picknife1_.Contents() == 1) {
            const QImage thumbnail = picknife1_.GetBitmapHandle();
            QPainter painter(&screen_.image());
            painter.drawImage(QPoint(0, 0), thumbnail, QRect(QPoint(0, 0), preview));
        }
    } catch (const PictureBufferError&) {
        // No desktop image: the preview screen keeps the background colour.
    }
    picknife1_.ClearImage();
    picknife0_.ClearImage();
    screen_.update();
}

void ConfigPreview::Step() {
    try {
        FitShownToScreen();
        PreviewStep();
    } catch (const std::exception&) {
        ForgetFailedStep();
    }
}

void ConfigPreview::FitShownToScreen() {
    // The screen's size in device pixels follows the display's pixel ratio (the window went to
    // another monitor). What it shows was composed for the old size: scaled to the new one, a
    // fixed picture or the desktop, which no step composes again, fills the screen as before.
    const QSize device = screen_.deviceSize();
    QImage& shown = screen_.image();
    if (shown.isNull() || device.isEmpty() || shown.size() == device) return;
    shown = shown.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    screen_.update();
}

void ConfigPreview::ForgetFailedStep() {
    // Nothing else of the engine runs in this window between steps: its guards are cleared.
    RunFlags& flags = ctx_.flags;
    flags.TransitionRunning = false;
    flags.Presenting = false;
    flags.ChoosingPicture = false;
    picknife1_.SetSuppressPaint(false);
    try {
        picknife0_.ClearImage();
        picknife1_.ClearImage();
    } catch (...) {
    }
    if (Timer1_->isActive()) Timer1_->setInterval(kPreviewStepInterval);
}

void ConfigPreview::PreviewStep() {
    if (queue_.Header.EntryCount() < 1 && queue_.Header.FolderQueue() == 0) return;
    Timer1_->setInterval(kPreviewBusyInterval);
    // While the selected picture's thumbnail covers the preview screen, the show waits.
    if (ctx_.platform.windows().windowExists(kSaverFormClass, kSaverFormTitle) ||
        !ctx_.settings.AnimatePreview || screen_.isHidden()) {
        Timer1_->setInterval(kPreviewStepInterval);
        return;
    }
    if (!(ctx_.flags.ChoosingPicture || ctx_.flags.Presenting) &&
        !(ctx_.settings.FixedImage && FixedImageShown_)) {
        const int changes = timerSettingChanges_;
        ShowContext show{ctx_, queue_, loading_};
        // Fitted and composed in device pixels, as the screen shows them.
        const QSize preview = screen_.deviceSize();
        ShowHost host{list_, picknife1_, picknife0_, preview.width(), preview.height()};
        host.fitted = &fitted_;
        const bool chosen = ChooseNextPicture(show, host);
        if (ctx_.flags.Closing) return;
        PresentPicture(ctx_, queue_, presentation_, *this, picknife1_, picknife0_, preview.width(),
                       preview.height());
        if (ctx_.flags.Closing) return;
        // A prepared picture that got here is on the screen whole. Nothing prepared (a file
        // that does not load, an empty folder, the queue file busy elsewhere) or an error on
        // the way shows no picture, and a fixed one is still to come. A change of the timer
        // setting during the step asks for one more after it.
        if (chosen && changes == timerSettingChanges_) FixedImageShown_ = true;
    }
    QueueCaption(ctx_, queue_, hooks_, SplitPath(ctx_.startup.QueueFileName).BaseName);
    Timer1_->setInterval(kPreviewStepInterval);
}

void ConfigPreview::WaitForStep() {
    QElapsedTimer waited;
    waited.start();
    while ((ctx_.flags.ChoosingPicture || ctx_.flags.Presenting) &&
           waited.elapsed() < kPreviewStepWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace moravin
