// Geometry of the effects that sweep strips across the surface: the two Blinds, the four
// wipes and the Spiral In.

#include <algorithm>

#include "imaging/effect_choice.h"
#include "imaging/effect_geometry.h"

namespace moravin {

namespace {

void Same(EffectStepRects& step, Box box) {
    step.copies.push_back(BoxCopy{box, box});
}

}  // namespace

std::vector<EffectStepRects> BlindGeometry(bool horizontal, const EffectLayout& layout) {
    const int W = layout.width, H = layout.height, s = layout.step;
    const int n = BlindStripCount(horizontal ? H : W, s);
    std::vector<EffectStepRects> steps(static_cast<std::size_t>(n));
    // Even strips sweep in from the start, odd ones from the end; the odd steps only pause.
    for (int i = 0; i < n; i += 2) {
        auto& step = steps[std::size_t(i)];
        if (horizontal) {
            Same(step, {0, s * i, W, s * i + s});
            Same(step, {0, s * (n - i - 1), W, s * (n - i)});
        } else {
            Same(step, {s * i, 0, s * i + s, H});
            Same(step, {s * (n - i - 1), 0, s * (n - i), H});
        }
    }
    return steps;
}

std::vector<EffectStepRects> WipeGeometry(int effect, const EffectLayout& layout) {
    const int W = layout.width, H = layout.height, s = layout.step;
    std::vector<EffectStepRects> steps;
    auto add = [&](Box box) {
        steps.emplace_back();
        Same(steps.back(), box);
    };
    switch (effect) {
        case TopToBottom:
            for (int y = 0; y < H; y += s) add({0, y, W, std::min(y + s, H)});
            break;
        case BottomToTop:
            for (int y = H - s; y > -s; y -= s) add({0, std::max(y, 0), W, std::min(y + s, H)});
            break;
        case LeftToRight:
            for (int x = 0; x < W; x += s) add({x, 0, std::min(x + s, W), H});
            break;
        case RightToLeft:
            for (int x = W - s; x > -s; x -= s) add({std::max(x, 0), 0, std::min(x + s, W), H});
            break;
        default:
            break;
    }
    return steps;
}

std::vector<EffectStepRects> SpiralGeometry(const EffectLayout& layout) {
    const int W = layout.width, H = layout.height, s = layout.step;
    std::vector<EffectStepRects> steps;
    int l = 0, t = 0, r = W, b = H;
    while (l < r && t < b) {
        auto& step = steps.emplace_back();
        Same(step, {0, t, W, t + s});  // top band
        Same(step, {r - s, 0, r, H});  // right band
        Same(step, {0, b - s, W, b});  // bottom band
        Same(step, {l, 0, l + s, H});  // left band
        l += s;
        t += s;
        r -= s;
        b -= s;
    }
    return steps;
}

}  // namespace moravin
