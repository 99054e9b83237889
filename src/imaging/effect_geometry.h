#pragma once
// The transition effects as pure geometry: each effect yields its steps, and each step the
// rectangles it copies from the Frame onto the surface. Rectangles are (left, top, right,
// bottom) with right and bottom exclusive; they may reach outside the surface, and the runner
// clips them. The Dissolve is not here: it blends whole pixel memory (dissolve.h).

#include <vector>

namespace moravin {

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const Box&, const Box&) = default;
};

// One copy of a step: `from` in the Frame to `to` on the surface, both of the same size.
struct BoxCopy {
    Box from;
    Box to;
    friend bool operator==(const BoxCopy&, const BoxCopy&) = default;
};

struct EffectStepRects {
    std::vector<BoxCopy> copies;  // empty on the steps of a blind that draw nothing
};

// What an effect's geometry depends on.
struct EffectLayout {
    int width = 0;         // W of the surface
    int height = 0;        // H
    int step = 2;          // EffectStep(W)
    int runMode = 0;       // Drop Paint's band height depends on it
    int screenWidth = 0;   // the ScreenWidth setting: the Vertical Ven Blind's column count
    int screenHeight = 0;  // the ScreenHeight setting: the Horizontal Ven Blind's row count
};

// The strip count of the Horizontal (by height) and Vertical (by width) Blind: extent / step
// rounded, raised to even.
int BlindStripCount(int extent, int step);

// The steps of effects 1-7 and 9-15, in drawing order. Any other number, or an empty
// surface, has no steps.
std::vector<EffectStepRects> EffectGeometry(int effect, const EffectLayout& layout);

// Per-family geometry, used by EffectGeometry.
std::vector<EffectStepRects> BlindGeometry(bool horizontal, const EffectLayout& layout);
std::vector<EffectStepRects> WipeGeometry(int effect, const EffectLayout& layout);
std::vector<EffectStepRects> SpiralGeometry(const EffectLayout& layout);
std::vector<EffectStepRects> VenBlindGeometry(bool horizontal, const EffectLayout& layout);
std::vector<EffectStepRects> CenterGeometry(int effect, const EffectLayout& layout);
std::vector<EffectStepRects> DropPaintGeometry(const EffectLayout& layout);

}  // namespace moravin
