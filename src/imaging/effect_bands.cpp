// Geometry of the effects built from bands: the two Ven Blinds, the four centre effects and
// the Drop Paint.

#include "imaging/effect_choice.h"
#include "imaging/effect_geometry.h"
#include "settings/process_state.h"

namespace moravin {

namespace {

void Same(EffectStepRects& step, Box box) {
    step.copies.push_back(BoxCopy{box, box});
}

}  // namespace

std::vector<EffectStepRects> VenBlindGeometry(bool horizontal, const EffectLayout& layout) {
    const int W = layout.width, H = layout.height;
    // The line count follows the screen, not the surface; lines beyond the surface are
    // clipped. Line 0 is left to the final assignment of the new picture.
    const int extent = horizontal ? H : W;
    const int groups =
        RoundHalfEven(double(horizontal ? layout.screenHeight : layout.screenWidth) / 10.0);
    std::vector<EffectStepRects> steps(10);
    for (int e = 1; e <= 10; ++e) {
        auto& step = steps[std::size_t(e - 1)];
        for (int g = 0; g <= groups; ++g) {
            const int line = e + 10 * g;
            if (line >= extent) break;  // clipped anyway; keeps a step's list short
            if (horizontal)
                Same(step, {0, line, W, line + 1});
            else
                Same(step, {line, 0, line + 1, H});
        }
    }
    return steps;
}

std::vector<EffectStepRects> CenterGeometry(int effect, const EffectLayout& layout) {
    const int W = layout.width, H = layout.height, s = layout.step;
    const bool vertical = effect == CenterOutVertical || effect == CenterInVertical;
    const int extent = vertical ? W : H;
    auto band = [&](int at) { return vertical ? Box{at, 0, at + s, H} : Box{0, at, W, at + s}; };
    std::vector<EffectStepRects> steps;
    auto add = [&](int a, int c) {
        auto& step = steps.emplace_back();
        Same(step, band(a));
        Same(step, band(c));
    };
    if (effect == CenterOutVertical || effect == CenterOutHoriz) {
        const int middle = RoundHalfEven(double(extent) / 2.0);
        for (int a = middle, c = middle; a < extent || c > -s; a += s, c -= s) add(a, c);
    } else {
        // The halves are exact: on an odd extent the two sweeps meet on a half pixel.
        const double half = double(extent) / 2.0;
        for (int a = -s, c = extent; a < half || c > half; a += s, c -= s) add(a, c);
    }
    return steps;
}

std::vector<EffectStepRects> DropPaintGeometry(const EffectLayout& layout) {
    const int W = layout.width, H = layout.height;
    const int d = layout.runMode == ModeSaver ? 10 : 2;
    const int n = RoundHalfEven(double(H) / double(d));
    std::vector<EffectStepRects> steps;
    steps.reserve(std::size_t(n + 1));
    // Band k is smeared over every band above it, so the picture builds up from the bottom.
    for (int k = n; k >= 0; --k) {
        auto& step = steps.emplace_back();
        const Box from{0, d * k - d, W, d * k};
        for (int g = 1; g <= k; ++g)
            step.copies.push_back(BoxCopy{from, Box{0, d * g - d, W, d * g}});
        // g = 0 would be the band above the surface: nothing of it shows.
    }
    return steps;
}

}  // namespace moravin
