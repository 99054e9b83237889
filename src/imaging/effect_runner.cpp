#include "imaging/effect_runner.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "imaging/dissolve.h"
#include "imaging/effect_choice.h"
#include "imaging/effect_geometry.h"

namespace moravin {

namespace {

Box Intersect(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

Box Shift(const Box& box, int dx, int dy) {
    return {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
}

// A copy clipped to the frame and the surface, in pixels of both.
struct ClippedCopy {
    Box from, to;
};

std::optional<ClippedCopy> Clip(const QImage& frame, const QImage& target, const BoxCopy& copy) {
    const int dx = copy.to.left - copy.from.left;
    const int dy = copy.to.top - copy.from.top;
    const Box from = Intersect(copy.from, Box{0, 0, frame.width(), frame.height()});
    const Box to = Intersect(Shift(from, dx, dy), Box{0, 0, target.width(), target.height()});
    if (to.empty()) return std::nullopt;
    return ClippedCopy{Shift(to, -dx, -dy), to};
}

// Copies of at least this many bytes a row go rectangle by rectangle; narrower ones in place
// go row by row across all of them, so that a step of hundreds of thin columns passes over
// the memory once instead of once a column.
constexpr std::size_t kNarrowRowBytes = 256;

// Copies a step's rectangles from the frame onto the surface image (both of the same whole-byte
// format) and returns the rectangles written, clipped.
std::vector<QRect> CopyStep(const QImage& frame, QImage& target,
                            const std::vector<BoxCopy>& copies) {
    std::vector<QRect> written;
    std::vector<ClippedCopy> narrow;
    const auto bytesPerPixel = std::size_t(target.depth() / 8);
    uchar* const targetBits = target.bits();  // detaches once, not once a row
    const uchar* const frameBits = frame.constBits();
    const auto targetStride = std::size_t(target.bytesPerLine());
    const auto frameStride = std::size_t(frame.bytesPerLine());
    auto row = [&](const ClippedCopy& c, int y) {
        const std::size_t bytes = std::size_t(c.to.right - c.to.left) * bytesPerPixel;
        uchar* to = targetBits + std::size_t(c.to.top + y) * targetStride +
                    std::size_t(c.to.left) * bytesPerPixel;
        const uchar* from = frameBits + std::size_t(c.from.top + y) * frameStride +
                            std::size_t(c.from.left) * bytesPerPixel;
        if (bytes == 4)
            std::memcpy(to, from, 4);  // the one-pixel lines of the Ven Blinds
        else
            std::memmove(to, from, bytes);
    };
    for (const BoxCopy& copy : copies) {
        const auto clipped = Clip(frame, target, copy);
        if (!clipped) continue;
        const ClippedCopy& c = *clipped;
        written.emplace_back(c.to.left, c.to.top, c.to.right - c.to.left, c.to.bottom - c.to.top);
        // Copies in place may go in any order: a pixel written twice gets the same value.
        if (copy.from == copy.to &&
            std::size_t(c.to.right - c.to.left) * bytesPerPixel < kNarrowRowBytes) {
            narrow.push_back(c);
            continue;
        }
        for (int y = 0; y < c.to.bottom - c.to.top; ++y) row(c, y);
    }
    if (!narrow.empty()) {
        int top = narrow.front().to.top, bottom = narrow.front().to.bottom;
        for (const auto& c : narrow) {
            top = std::min(top, c.to.top);
            bottom = std::max(bottom, c.to.bottom);
        }
        for (int y = top; y < bottom; ++y)
            for (const auto& c : narrow)
                if (y >= c.to.top && y < c.to.bottom) row(c, y - c.to.top);
    }
    return written;
}

// The union of many rectangles, merged pairwise (adding them one by one costs the square of
// their number).
QRegion UnionOf(const std::vector<QRect>& rects) {
    std::vector<QRegion> regions(rects.begin(), rects.end());
    while (regions.size() > 1) {
        std::vector<QRegion> merged;
        merged.reserve(regions.size() / 2 + 1);
        for (std::size_t i = 0; i + 1 < regions.size(); i += 2)
            merged.push_back(regions[i] | regions[i + 1]);
        if (regions.size() % 2) merged.push_back(regions.back());
        regions.swap(merged);
    }
    return regions.empty() ? QRegion() : regions.front();
}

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
    const std::int64_t pause = std::int64_t(EffectPause(effect, environment, width)) * 1000;
    EventPump& pump = environment.pump;
    // Each pause counts from the end of the previous one, so that the work of a step is part
    // of the pause and the effect keeps its designed pace; a step whose work took longer than
    // its pause starts the count again, rather than rushing the following steps.
    std::int64_t due = pause > 0 ? pump.nowMicroseconds() : 0;
    for (const auto& rects : steps) {
        pump.processMessages();
        if (environment.flags.Closing) {
            if (effect == DropPaint) environment.flags.TransitionRunning = false;
            return false;
        }
        if (pause > 0) {
            due = std::max(due + pause, pump.nowMicroseconds());
            pump.sleepUntil(due);
        }
        QImage& target = surface.image();  // a message handler may have replaced the picture
        if (target.format() != source.format() || target.isNull()) continue;
        const std::vector<QRect> written = CopyStep(source, target, rects.copies);
        if (!written.empty()) surface.changed(UnionOf(written));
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
