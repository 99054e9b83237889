#include "imaging/presentation.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include "imaging/caption.h"
#include "imaging/effect_image.h"
#include "imaging/effect_runner.h"
#include "imaging/sound_player.h"
#include "imaging/wallpaper_output.h"

namespace moravin {

namespace {

// The presentation's way out once the effect has started: whatever happens, the guards are
// cleared and the source picture is released.
class ReleaseAtEnd {
public:
    ReleaseAtEnd(RunFlags& flags, PictureBuffer& source) : flags_(flags), source_(source) {}
    ~ReleaseAtEnd() {
        flags_.TransitionRunning = false;
        source_.SetSuppressPaint(false);
        try {
            source_.ClearImage(2);
        } catch (const PictureBufferError&) {
        }
        flags_.Presenting = false;
    }
    ReleaseAtEnd(const ReleaseAtEnd&) = delete;
    ReleaseAtEnd& operator=(const ReleaseAtEnd&) = delete;

private:
    RunFlags& flags_;
    PictureBuffer& source_;
};

// The stop of steps 5, 7 and 8: nothing shown, the source kept.
void StopBeforeEffect(RunFlags& flags, PictureBuffer& source) {
    source.SetSuppressPaint(false);
    flags.TransitionRunning = false;
    flags.Presenting = false;
}

std::string SoundOfPicture(const QueueState& queue) {
    if (queue.Header.FolderQueue() != 0 || queue.Record.SoundChoice() == SoundDefault)
        return queue.DefaultSound;
    if (queue.Record.SoundChoice() == SoundOwn) return queue.Record.SoundFile();
    return {};
}

}  // namespace

QColor BackgroundFill(std::uint32_t backgroundColor, DesktopColor& desktop) {
    if (backgroundColor == kDesktopColor)
        return QColor(QRgb(desktop.backgroundColor() & 0xFFFFFFu));
    return QColor(QRgb(backgroundColor & 0xFFFFFFu));
}

int TileCount(int extent, int tile) {
    if (tile <= 0) return 0;
    int count = extent / tile;
    if (count * tile < extent) ++count;
    return count;
}

bool CoversFrame(const QImage& picture, int width, int height, int x0, int y0) {
    return x0 == 0 && y0 == 0 && picture.width() == width && picture.height() == height &&
           picture.format() == QImage::Format_RGB32;
}

void ComposeFrame(QImage& frame, const QImage& picture, int width, int height,
                  const QColor& background, bool tiled, int x0, int y0) {
    // A picture that covers the frame exactly, opaque, is the frame as it is: the effects only
    // read the frame, and the picture's buffer lets it go right after.
    if (!tiled && CoversFrame(picture, width, height, x0, y0)) {
        frame = picture;
        return;
    }
    // A frame still shared with the surface (which shows the previous picture) gets memory of
    // its own without copying the old picture first: it is filled anew anyway.
    if (frame.width() != width || frame.height() != height ||
        frame.format() != QImage::Format_RGB32 || !frame.isDetached())
        frame = ScreenImage(width, height);
    if (frame.isNull()) return;
    frame.fill(background);
    if (picture.isNull()) return;
    QPainter painter(&frame);
    const int w = picture.width(), h = picture.height();
    if (tiled) {
        const int rows = TileCount(height, h), columns = TileCount(width, w);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) painter.drawImage(c * w, r * h, picture);
    } else {
        painter.drawImage(x0, y0, picture);
    }
}

namespace {

// One presentation of the prepared picture, in the steps the design numbers.
class Presenter {
public:
    Presenter(ProcessContext& context, QueueState& queue, PresentationState& state,
              PresentingWindow& window, PictureBuffer& source, PictureBuffer& wallpaperBuffer,
              int width, int height)
        : context_(context)
        , flags_(context.flags)
        , pump_(context.platform.eventPump())
        , runMode_(context.startup.RunMode)
        , queue_(queue)
        , state_(state)
        , window_(window)
        , source_(source)
        , wallpaperBuffer_(wallpaperBuffer)
        , width_(width)
        , height_(height) {}

    void run() {
        // 1.
        if (flags_.Presenting) return;
        flags_.Presenting = true;
        chooseEffectAndPlace();
        if (!prepareAround()) return;

        // 11-14 below release the source however they end; composing belongs to the same
        // stretch, because a picture that cannot be drawn must not stay in the buffer and stall
        // the show.
        ReleaseAtEnd release(flags_, source_);
        background_ =
            BackgroundFill(context_.settings.BackgroundColor, context_.platform.desktopColor());
        QImage picture;
        framePicture(picture);
        adoptPalette();
        drawEffect(picture);

        // 12. A close request during the effect: the rest of the picture is not shown.
        if (flags_.Closing) {
            flags_.Presenting = false;
            flags_.TransitionRunning = false;
            if (flags_.SaverActive) window_.closeSaverWindow();
            return;
        }
        showDrawn();
    }

private:
    // 2.
    void chooseEffectAndPlace() {
        ChooseEffect(state_.Effects, context_.settings.AllowedEffects,
                     context_.startup.DisplayColorBits, context_.random);
        step_ = EffectStep(width_);
        state_.ShowTiled = queue_.Header.FolderQueue() != 0 ? queue_.Header.DefaultTiled() != 0
                                                            : queue_.Record.Tiled() != 0;
        if (!state_.ShowTiled) {
            try {
                const int w = source_.Xresolution(), h = source_.Yresolution();
                x0_ = (width_ - w) / 2;
                y0_ = (height_ - h) / 2;
            } catch (const PictureBufferError&) {
            }
        }
    }

    // 3 to 8; false when the presentation ends there.
    bool prepareAround() {
        // 3. Nothing was prepared (a failed load): the previous picture stays.
        if (source_.Contents() != 1) {
            flags_.LoadingControls = false;
            flags_.Presenting = false;
            flags_.TransitionRunning = false;
            source_.SetSuppressPaint(false);
            return false;
        }

        // 4.
        source_.SetSuppressPaint(true);
        if (context_.settings.MakeWallpaper && runMode_ == ModeSaver) {
            try {
                wallpaperBuffer_.SetAssignMode(0);
                wallpaperBuffer_.CopyImageFrom(false, source_, false, 0);
                state_.WallpaperCopyReady = true;
            } catch (const PictureBufferError&) {
                // No copy: the wallpaper keeps the picture it has.
            }
        }

        // 5.
        if ((runMode_ == ModeSaver && !flags_.SaverActive) || flags_.PasswordPromptOpen)
            return stopBeforeEffect();

        // 6.
        if (runMode_ == ModeSaver) {
            const std::string sound = SoundOfPicture(queue_);
            if (!sound.empty())
                PlaySoundFile(context_.platform, sound, window_.soundNotifyWindow());
        }

        // 7.
        pump_.processMessages();
        if (flags_.Closing) return stopBeforeEffect();

        // 8.
        if (context_.settings.MakeWallpaper && state_.WallpaperCopyReady) {
            SetWallpaperFromPicture(context_, wallpaperBuffer_, state_.ShowTiled);
            if (flags_.Closing) return stopBeforeEffect();
        }
        return true;
    }

    bool stopBeforeEffect() {
        StopBeforeEffect(flags_, source_);
        return false;
    }

    // 9. A picture that leaves part of the screen to the background is drawn by the effect
    // from where it lies, without a frame of the screen's size for it; the surface, which
    // shared the previous picture with the Frame, is then drawn into in place.
    void framePicture(QImage& picture) {
        if (source_.Contents() == 1) {
            try {
                picture = source_.Image();
            } catch (const PictureBufferError&) {
            }
        }
        placed_ = !state_.ShowTiled && !picture.isNull() &&
                  !CoversFrame(picture, width_, height_, x0_, y0_) &&
                  CanDrawPlaced(state_.Effects.CurrentEffect, picture, window_.surface());
        if (placed_) {
            state_.Frame = QImage();
            pump_.processMessages();
        } else if (source_.Contents() == 1) {
            ComposeFrame(state_.Frame, picture, width_, height_, background_, state_.ShowTiled, x0_,
                         y0_);
            picture = QImage();  // the source alone holds it again
            pump_.processMessages();
        }
    }

    // 10.
    void adoptPalette() {
        if (context_.startup.DisplayColorBits != 8 || runMode_ == ModePreview) return;
        try {
            source_.RealizePalette();
            window_.adoptPalette(source_.GetPaletteHandle());
        } catch (const PictureBufferError&) {
        }
    }

    // 11.
    void drawEffect(const QImage& picture) {
        DrawingSurface& surface = window_.surface();
        if (placed_) {
            const PlacedPicture frame{picture, x0_, y0_, width_, height_, background_.rgb()};
            placed_ = DrawPlacedEffect(state_.Effects.CurrentEffect, frame, surface, step_,
                                       MakeEffectEnvironment(context_));
            // The surface changed under the effect: the picture is composed after all.
            if (!placed_ && !flags_.Closing)
                ComposeFrame(state_.Frame, picture, width_, height_, background_, false, x0_, y0_);
        } else {
            DrawEffect(state_.Effects.CurrentEffect, state_.Frame, surface, width_, height_, step_,
                       MakeEffectEnvironment(context_));
        }
    }

    // 13. The caption goes on what is shown, never into the Frame the next effect starts from.
    void showDrawn() {
        DrawingSurface& surface = window_.surface();
        if (placed_)
            state_.Frame = surface.image();
        else
            surface.image() = state_.Frame;
        DrawPictureCaption(surface.image(), context_.settings.CaptionMode, queue_.Parts.FullPath);
        if (context_.startup.DisplayColorBits == 8 && runMode_ == ModeSaver) {
            try {
                source_.RealizePalette();
            } catch (const PictureBufferError&) {
            }
        }
        if (runMode_ == ModeSaver) window_.enableSlideTimer();
        flags_.TransitionRunning = true;
        surface.changed(QRegion(surface.image().rect()));
        pump_.processMessages();
    }

    ProcessContext& context_;
    RunFlags& flags_;
    EventPump& pump_;
    const int runMode_;
    QueueState& queue_;
    PresentationState& state_;
    PresentingWindow& window_;
    PictureBuffer& source_;
    PictureBuffer& wallpaperBuffer_;
    const int width_, height_;
    int step_ = 0;
    int x0_ = 0, y0_ = 0;  // the picture's place on the screen when it is not tiled
    QColor background_;
    bool placed_ = false;  // drawn where it lies, without a frame of the screen's size
};

}  // namespace

void PresentPicture(ProcessContext& context, QueueState& queue, PresentationState& state,
                    PresentingWindow& window, PictureBuffer& source, PictureBuffer& wallpaperBuffer,
                    int width, int height) {
    Presenter(context, queue, state, window, source, wallpaperBuffer, width, height).run();
}

}  // namespace moravin
