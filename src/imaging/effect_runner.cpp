#include "imaging/effect_runner.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "imaging/dissolve.h"
#include "imaging/effect_batch.h"
#include "imaging/effect_choice.h"
#include "imaging/effect_geometry.h"
#include "imaging/picture_pixels.h"

namespace moravin {

namespace {

// The surface image in a whole-byte format the frame can be copied into byte for byte.
QImage::Format WorkingFormat(const QImage& shown) {
    if (!shown.isNull() && (shown.depth() == 32 || shown.depth() == 24) &&
        !shown.colorTable().size())
        return shown.format();
    return QImage::Format_RGB32;
}

// The surface image as a width x height picture of `format`, the old picture at (0, 0).
void PrepareShown(DrawingSurface& surface, int width, int height, QImage::Format format) {
    QImage& shown = surface.image();
    if (shown.width() == width && shown.height() == height && shown.format() == format) return;
    QImage resized(width, height, format);
    resized.fill(Qt::black);
    if (!shown.isNull()) {
        QPainter painter(&resized);
        painter.drawImage(0, 0, shown);
    }
    shown = std::move(resized);
}

}  // namespace

EffectEnvironment MakeEffectEnvironment(ProcessContext& context) {
    return EffectEnvironment{context.platform.eventPump(),
                             context.flags,
                             context.startup.RunMode,
                             context.settings.EffectDelay,
                             context.platform.screens().primarySize().width,
                             context.settings.ScreenWidth,
                             context.settings.ScreenHeight};
}

int EffectPause(int effect, const EffectEnvironment& environment, int surfaceWidth) {
    if (effect == HorizontalVenBlind || effect == VerticalVenBlind)
        return environment.effectDelay * (environment.runMode == ModeSaver ? 10 : 20);
    return environment.effectDelay *
           SleepFactor(effect, environment.runMode, environment.displayWidth, surfaceWidth);
}

namespace {

// The step loop shared by a composed frame and a placed picture. draw(target, batch) copies
// a batch onto the surface's image and returns what it wrote (nothing when it cannot).
// True when the effect ran to its end.
template <class Draw>
bool RunSteps(int effect, const std::vector<EffectStepRects>& steps, DrawingSurface& surface,
              int width, const EffectEnvironment& environment, const Draw& draw) {
    const std::int64_t pause = std::int64_t(EffectPause(effect, environment, width)) * 1000;
    const std::int64_t refresh = surface.refreshMicroseconds();
    EventPump& pump = environment.pump;
    // Step i falls due at start + (i + 1) pauses, whatever the work of the steps before took,
    // so the effect takes its steps times its pause. A display shows one state per refresh:
    // the steps that fall due before the batch in hand can be shown (the previous repaint is
    // less than a refresh ago, or the loop is behind) join it and go with one repaint.
    // Without a pause every step falls due at once, and the effect is one batch: drawn step by
    // step it would show nothing a display can show, at the cost of a repaint a step.
    // Messages and Closing are still looked at between any two steps.
    const std::int64_t start = pump.nowMicroseconds();
    auto dueAt = [&](std::size_t i) { return start + std::int64_t(i + 1) * pause; };
    std::optional<std::int64_t> lastShown;
    std::int64_t lastCost = 0;  // how long drawing and showing the previous batch took
    std::size_t first = 0;      // the first step not yet drawn
    for (std::size_t i = 0; i < steps.size(); ++i) {
        pump.processMessages();
        if (environment.flags.Closing) {
            if (effect == DropPaint) environment.flags.TransitionRunning = false;
            return false;
        }
        // (A sleep is a system call even when its time has passed: not one a step for nothing.)
        if (pause > 0 && dueAt(i) > pump.nowMicroseconds()) pump.sleepUntil(dueAt(i));
        if (i + 1 < steps.size()) {
            const std::int64_t now = pump.nowMicroseconds();
            const std::int64_t repaintAt = lastShown ? *lastShown + refresh : now;
            const std::int64_t showAt = std::max(now, repaintAt);
            if (dueAt(i + 1) <= showAt) continue;  // the next step joins
            // A repaint (as long as the previous one) still running when the last step falls
            // due would make the effect end late: the steps wait for the last one instead.
            if (showAt + lastCost > dueAt(steps.size() - 1)) continue;
            if (repaintAt > now) pump.sleepUntil(repaintAt);
        }
        // The last step is shown when it falls due, not up to a refresh late: the effect ends
        // on time.
        const std::int64_t shownAt = pump.nowMicroseconds();
        const std::span<const EffectStepRects> batch(steps.data() + first, i + 1 - first);
        first = i + 1;
        // A message handler may have replaced the picture.
        const QRegion written = draw(surface.image(), batch);
        if (written.isEmpty()) continue;  // steps that draw nothing (a Blind's odd ones)
        surface.changed(written);
        lastShown = shownAt;
        lastCost = pump.nowMicroseconds() - shownAt;
    }
    environment.flags.TransitionRunning = false;
    return true;
}

}  // namespace

bool DrawEffect(int effect, const QImage& frame, DrawingSurface& surface, int width, int height,
                int step, const EffectEnvironment& environment) {
    if (effect == Dissolve) return RunDissolve(frame, surface, width, height, environment);
    const auto steps =
        EffectGeometry(effect, EffectLayout{width, height, step, environment.runMode,
                                            environment.screenWidth, environment.screenHeight});
    if (steps.empty()) return false;

    environment.flags.TransitionRunning = true;
    PrepareShown(surface, width, height, WorkingFormat(surface.image()));
    const QImage::Format format = surface.image().format();
    const QImage source = frame.format() == format ? frame : frame.convertToFormat(format);
    return RunSteps(effect, steps, surface, width, environment,
                    [&](QImage& target, std::span<const EffectStepRects> batch) {
                        if (target.format() != source.format() || target.isNull()) return QRegion();
                        return DrawStepBatch(source, target, batch);
                    });
}

namespace {

// CanDrawPlaced but for the pixels of an ARGB32 picture, which only its caller reads.
bool PlaceableForm(int effect, const QImage& picture, DrawingSurface& surface) {
    if (effect < 1 || effect > kEffectCount || effect == Dissolve ||
        WorkingFormat(surface.image()) != QImage::Format_RGB32)
        return false;
    switch (picture.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            return true;
        case QImage::Format_Indexed8:
            return picture.colorCount() > 0 && !picture.hasAlphaChannel();
        default:
            return false;
    }
}

}  // namespace

bool CanDrawPlaced(int effect, const QImage& picture, DrawingSurface& surface) {
    return PlaceableForm(effect, picture, surface) &&
           (picture.format() != QImage::Format_ARGB32 || !HasSeeThroughPixel(picture));
}

bool DrawPlacedEffect(int effect, const PlacedPicture& frame, DrawingSurface& surface, int step,
                      const EffectEnvironment& environment) {
    const int width = frame.width, height = frame.height;
    // The caller has asked CanDrawPlaced: the picture's pixels are not read a second time.
    if (!PlaceableForm(effect, frame.picture, surface)) return false;
    const auto steps =
        EffectGeometry(effect, EffectLayout{width, height, step, environment.runMode,
                                            environment.screenWidth, environment.screenHeight});
    if (steps.empty()) return false;

    environment.flags.TransitionRunning = true;
    PrepareShown(surface, width, height, QImage::Format_RGB32);
    // Drawn in place; a picture still shared gets memory of its own now, not at the first step.
    const uchar* const drawnInto = surface.image().bits();
    QRegion written;
    const bool finished = RunSteps(effect, steps, surface, width, environment,
                                   [&](QImage& target, std::span<const EffectStepRects> batch) {
                                       if (target.format() != QImage::Format_RGB32 ||
                                           target.isNull() || target.size() != QSize(width, height))
                                           return QRegion();
                                       const QRegion batchWritten =
                                           DrawStepBatch(frame, target, batch);
                                       written += batchWritten;
                                       return batchWritten;
                                   });
    QImage& shown = surface.image();
    if (!finished || shown.constBits() != drawnInto || shown.size() != QSize(width, height))
        return false;
    // What no step wrote (a Ven Blind's first line) is drawn now, unshown, as the assignment
    // of a composed frame would.
    const QRegion rest = QRegion(0, 0, width, height) - written;
    if (!rest.isEmpty()) {
        EffectStepRects last;
        for (const QRect& r : rest) {
            const Box box{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            last.copies.push_back(BoxCopy{box, box});
        }
        DrawStepBatch(frame, shown, std::span(&last, 1));
    }
    return true;
}

bool RunDissolve(const QImage& frame, DrawingSurface& surface, int width, int height,
                 const EffectEnvironment& environment) {
    if (width <= 0 || height <= 0) return false;
    environment.flags.TransitionRunning = true;
    const QImage::Format format = WorkingFormat(surface.image());
    PrepareShown(surface, width, height, format);
    // The work copy of the old picture and the new one, both exactly like the shown memory.
    const QImage old = surface.image().copy();
    QImage fresh(width, height, format);
    if (frame.size() == fresh.size() && frame.format() == format) {
        fresh = frame;
    } else {
        fresh.fill(Qt::black);
        QPainter painter(&fresh);
        painter.drawImage(0, 0, frame);
    }
    const int stepCount = DissolveStepCount(environment.effectDelay);
    for (int i = 1; i <= stepCount; ++i) {
        QImage& shown = surface.image();
        if (shown.size() == old.size() && shown.format() == old.format()) {
            // Whole memory, row padding included; bits() detaches shown from any other user.
            DissolveBlend(shown.bits(), old.constBits(), fresh.constBits(),
                          std::size_t(shown.sizeInBytes()), DissolveWeight(i, stepCount));
            surface.changed(QRegion(shown.rect()));
        }
        if (environment.runMode != ModeSaver) environment.pump.sleep(35);
        environment.pump.processMessages();
        if (environment.flags.Closing) return false;
    }
    environment.flags.TransitionRunning = false;
    return true;
}

}  // namespace moravin
