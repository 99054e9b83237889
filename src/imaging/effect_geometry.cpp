/*
 * Turns an effect number into its list of steps by handing the layout to one geometry family; no
 * pixels are touched here.
 */
#include "imaging/effect_geometry.h"

#include "imaging/effect_choice.h"

namespace moravin {

int BlindStripCount(int extent, int step) {
    if (step <= 0) return 0;
    // Extent 100 with step 3 gives 33.3, rounded to 33, then raised to 34; an extent of at most
    // half a step gives 0.
    int n = RoundHalfEven(double(extent) / double(step));
    if (n % 2 != 0) ++n;
    return n;
}

std::vector<EffectStepRects> EffectGeometry(int effect, const EffectLayout& layout) {
    // CenterGeometry advances its loops by step, so a step of 0 would never end there.
    if (layout.width <= 0 || layout.height <= 0 || layout.step <= 0) return {};
    switch (effect) {
        case HorizontalBlind:
            return BlindGeometry(true, layout);
        case VerticalBlind:
            return BlindGeometry(false, layout);
        case TopToBottom:
        case BottomToTop:
        case LeftToRight:
        case RightToLeft:
            return WipeGeometry(effect, layout);
        case SpiralIn:
            return SpiralGeometry(layout);
        case HorizontalVenBlind:
            return VenBlindGeometry(true, layout);
        case VerticalVenBlind:
            return VenBlindGeometry(false, layout);
        case CenterOutVertical:
        case CenterOutHoriz:
        case CenterInVertical:
        case CenterInHoriz:
            return CenterGeometry(effect, layout);
        case DropPaint:
            return DropPaintGeometry(layout);
        // Dissolve ends up here too, with no rectangles.
        default:
            return {};
    }
}

}  // namespace moravin
