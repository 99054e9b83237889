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

void PresentPicture(ProcessContext& context, QueueState& queue, PresentationState& state,
                    PresentingWindow& window, PictureBuffer& source, PictureBuffer& wallpaperBuffer,
                    int width, int height) {
    RunFlags& flags = context.flags;
    EventPump& pump = context.platform.eventPump();
    const int runMode = context.startup.RunMode;

    // 1.
    if (flags.Presenting) return;
    flags.Presenting = true;

    // 2.
    ChooseEffect(state.Effects, context.settings.AllowedEffects, context.startup.DisplayColorBits,
                 context.random);
    const int step = EffectStep(width);
    state.ShowTiled = queue.Header.FolderQueue() != 0 ? queue.Header.DefaultTiled() != 0
                                                      : queue.Record.Tiled() != 0;
    int x0 = 0, y0 = 0;
    if (!state.ShowTiled) {
        try {
            const int w = source.Xresolution(), h = source.Yresolution();
            x0 = (width - w) / 2;
            y0 = (height - h) / 2;
        } catch (const PictureBufferError&) {
        }
    }

    // 3. Nothing was prepared (a failed load): the previous picture stays.
    if (source.Contents() != 1) {
        flags.LoadingControls = false;
        flags.Presenting = false;
        flags.TransitionRunning = false;
        source.SetSuppressPaint(false);
        return;
    }

    // 4.
    source.SetSuppressPaint(true);
    if (context.settings.MakeWallpaper && runMode == ModeSaver) {
        try {
            wallpaperBuffer.SetAssignMode(0);
            wallpaperBuffer.CopyImageFrom(false, source, false, 0);
            state.WallpaperCopyReady = true;
        } catch (const PictureBufferError&) {
            // No copy: the wallpaper keeps the picture it has.
        }
    }

    // 5.
    if ((runMode == ModeSaver && !flags.SaverActive) || flags.PasswordPromptOpen)
        return StopBeforeEffect(flags, source);

    // 6.
    if (runMode == ModeSaver) {
        const std::string sound = SoundOfPicture(queue);
        if (!sound.empty()) PlaySoundFile(context.platform, sound, window.soundNotifyWindow());
    }

    // 7.
    pump.processMessages();
    if (flags.Closing) return StopBeforeEffect(flags, source);

    // 8.
    if (context.settings.MakeWallpaper && state.WallpaperCopyReady) {
        SetWallpaperFromPicture(context, wallpaperBuffer, state.ShowTiled);
        if (flags.Closing) return StopBeforeEffect(flags, source);
    }

    // 11-14 below release the source however they end; composing belongs to the same stretch,
    // because a picture that cannot be drawn must not stay in the buffer and stall the show.
    ReleaseAtEnd release(flags, source);

    // 9. A picture that leaves part of the screen to the background is drawn by the effect
    // from where it lies, without a frame of the screen's size for it; the surface, which
    // shared the previous picture with the Frame, is then drawn into in place.
    const QColor background =
        BackgroundFill(context.settings.BackgroundColor, context.platform.desktopColor());
    QImage picture;
    if (source.Contents() == 1) {
        try {
            picture = source.Image();
        } catch (const PictureBufferError&) {
        }
    }
    bool placed = !state.ShowTiled && !picture.isNull() &&
                  !CoversFrame(picture, width, height, x0, y0) &&
                  CanDrawPlaced(state.Effects.CurrentEffect, picture, window.surface());
    if (placed) {
        state.Frame = QImage();
        pump.processMessages();
    } else if (source.Contents() == 1) {
        ComposeFrame(state.Frame, picture, width, height, background, state.ShowTiled, x0, y0);
        picture = QImage();  // the source alone holds it again
        pump.processMessages();
    }

    // 10.
    if (context.startup.DisplayColorBits == 8 && runMode != ModePreview) {
        try {
            source.RealizePalette();
            window.adoptPalette(source.GetPaletteHandle());
        } catch (const PictureBufferError&) {
        }
    }

    // 11.
    DrawingSurface& surface = window.surface();
    if (placed) {
        const PlacedPicture frame{picture, x0, y0, width, height, background.rgb()};
        placed = DrawPlacedEffect(state.Effects.CurrentEffect, frame, surface, step,
                                  MakeEffectEnvironment(context));
        // The surface changed under the effect: the picture is composed after all.
        if (!placed && !flags.Closing)
            ComposeFrame(state.Frame, picture, width, height, background, false, x0, y0);
    } else {
        DrawEffect(state.Effects.CurrentEffect, state.Frame, surface, width, height, step,
                   MakeEffectEnvironment(context));
    }

    // 12. A close request during the effect: the rest of the picture is not shown.
    if (flags.Closing) {
        flags.Presenting = false;
        flags.TransitionRunning = false;
        if (flags.SaverActive) window.closeSaverWindow();
        return;
    }

    // 13. The caption goes on what is shown, never into the Frame the next effect starts from.
    if (placed)
        state.Frame = surface.image();
    else
        surface.image() = state.Frame;
    DrawPictureCaption(surface.image(), context.settings.CaptionMode, queue.Parts.FullPath);
    if (context.startup.DisplayColorBits == 8 && runMode == ModeSaver) {
        try {
            source.RealizePalette();
        } catch (const PictureBufferError&) {
        }
    }
    if (runMode == ModeSaver) window.enableSlideTimer();
    flags.TransitionRunning = true;
    surface.changed(QRegion(surface.image().rect()));
    pump.processMessages();
}

}  // namespace moravin
