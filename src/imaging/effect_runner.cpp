#include "imaging/effect_runner.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

#include "imaging/dissolve.h"
#include "imaging/effect_choice.h"
#include "imaging/effect_geometry.h"

namespace moravin {

namespace {

Box Intersect(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

Box Shift(const Box& box, int dx, int dy) { return {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy}; }

// Copies one rectangle of the frame to the surface image, clipped to both; both images have
// the same format. Returns the rectangle written on the surface (empty when nothing shows).
Box CopyClipped(const QImage& frame, QImage& target, const BoxCopy& copy) {
    const int dx = copy.to.left - copy.from.left;
    const int dy = copy.to.top - copy.from.top;
    Box from = Intersect(copy.from, Box{0, 0, frame.width(), frame.height()});
    Box to = Intersect(Shift(from, dx, dy), Box{0, 0, target.width(), target.height()});
    if (to.empty()) return {};
    from = Shift(to, -dx, -dy);
    const int bytesPerPixel = target.depth() / 8;
    const auto rowBytes = std::size_t(to.right - to.left) * std::size_t(bytesPerPixel);
    for (int y = 0; y < to.bottom - to.top; ++y) {
        std::memmove(target.scanLine(to.top + y) + std::size_t(to.left) * std::size_t(bytesPerPixel),
                     frame.constScanLine(from.top + y) + std::size_t(from.left) * std::size_t(bytesPerPixel),
                     rowBytes);
    }
    return to;
}

// The surface image in a whole-byte format the frame can be copied into byte for byte.
QImage::Format WorkingFormat(const QImage& shown) {
    if (!shown.isNull() && (shown.depth() == 32 || shown.depth() == 24) && !shown.colorTable().size())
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
    return environment.effectDelay * SleepFactor(effect, environment.runMode, environment.displayWidth, surfaceWidth);
}

bool DrawEffect(int effect, const QImage& frame, DrawingSurface& surface, int width, int height, int step,
                const EffectEnvironment& environment) {
    if (effect == Dissolve) return RunDissolve(frame, surface, width, height, environment);
    const auto steps = EffectGeometry(effect, EffectLayout{width, height, step, environment.runMode,
                                                           environment.screenWidth, environment.screenHeight});
    if (steps.empty()) return false;

    environment.flags.TransitionRunning = true;
    PrepareShown(surface, width, height, WorkingFormat(surface.image()));
    const QImage::Format format = surface.image().format();
    const QImage source = frame.format() == format ? frame : frame.convertToFormat(format);
    const int pause = EffectPause(effect, environment, width);
    for (const auto& rects : steps) {
        environment.pump.processMessages();
        if (environment.flags.Closing) {
            if (effect == DropPaint) environment.flags.TransitionRunning = false;
            return false;
        }
        if (pause > 0) environment.pump.sleep(pause);
        QRegion region;
        QImage& target = surface.image();  // a message handler may have replaced the picture
        if (target.format() != source.format()) continue;
        for (const auto& copy : rects.copies) {
            const Box written = CopyClipped(source, target, copy);
            if (!written.empty())
                region += QRect(written.left, written.top, written.right - written.left, written.bottom - written.top);
        }
        if (!region.isEmpty()) surface.changed(region);
    }
    environment.flags.TransitionRunning = false;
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
            DissolveBlend(shown.bits(), old.constBits(), fresh.constBits(), std::size_t(shown.sizeInBytes()),
                          DissolveWeight(i, stepCount));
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
