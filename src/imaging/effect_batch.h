#pragma once
// Draws a run of consecutive effect steps onto the surface image as one batch, to be shown with
// one repaint. Every pixel is copied once, with the value the last step that writes it gives it,
// so a batch leaves exactly what drawing its steps one by one leaves. Copies to the same place
// (every effect but the Drop Paint) come down to the union of their rectangles; copies that move
// pixels are resolved from the last step backwards, each keeping only what no later copy
// overwrites.

#include <QImage>
#include <QRegion>
#include <QRgb>

#include <span>

#include "imaging/effect_geometry.h"

namespace moravin {

// Copies the steps from the frame onto the target (both of the same whole-byte format),
// clipped to both, and returns the part of the target written.
QRegion DrawStepBatch(const QImage& frame, QImage& target, std::span<const EffectStepRects> steps);

// A picture placed at (x, y) on a background colour, read as the width x height frame that
// composing it would make, so that an effect draws from it without that frame being made.
// The picture is opaque: Format_RGB32 like the target, Format_ARGB32 without a see-through
// pixel, or Format_Indexed8 with an opaque colour table; background is the target's pixel.
struct PlacedPicture {
    const QImage& picture;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    QRgb background = 0;
};

// DrawStepBatch from the frame the placed picture stands for.
QRegion DrawStepBatch(const PlacedPicture& frame, QImage& target,
                      std::span<const EffectStepRects> steps);

}  // namespace moravin
