#include "imaging/effect_choice.h"

#include <cmath>

namespace moravin {

namespace {

bool HasMark(int number) {
    return number >= 1 && number <= kEffectCount;
}

}  // namespace

int RoundHalfEven(double value) {
    // nearbyint rounds halves to even in the default rounding mode, which nothing here changes.
    return static_cast<int>(std::nearbyint(value));
}

void ChooseEffect(EffectState& state, const EffectList& allowed, int displayColorBits,
                  RandomGenerator& random) {
    state.CurrentEffect = NoEffect;
    const int count =
        allowed.count < 0 ? 0 : (allowed.count > kEffectCount ? kEffectCount : allowed.count);
    if (count > 0) {
        std::uniform_int_distribution<int> index(0, count - 1);
        auto draw = [&] { return allowed.numbers[std::size_t(index(random))]; };
        auto marked = [&](int number) {
            return HasMark(number) && state.EffectUsed[std::size_t(number - 1)] != 0;
        };
        int number = draw();
        int misses = 0;
        while (marked(number)) {
            ++misses;
            number = draw();
            if (misses == 250) {
                // Every allowed effect has been used: start a new round with this draw.
                state.EffectUsed.fill(0);
                break;
            }
        }
        if (HasMark(number)) state.EffectUsed[std::size_t(number - 1)] = 1;
        state.CurrentEffect = number;
    }
    if (state.CurrentEffect > kEffectCount) state.CurrentEffect = HorizontalBlind;
    if (state.CurrentEffect < 0) state.CurrentEffect = NoEffect;
    if (displayColorBits < 9 && state.CurrentEffect == Dissolve) state.CurrentEffect = NoEffect;
}

int EffectStep(int surfaceWidth) {
    if (surfaceWidth < 125) return 2;
    if (surfaceWidth < 320) return 3;
    if (surfaceWidth < 640) return 4;
    if (surfaceWidth < 800) return 5;
    if (surfaceWidth <= 10000) return 8;
    return 2;
}

int SleepFactor(int effect, int runMode, int displayWidth, int surfaceWidth) {
    const int b = (effect == SpiralIn || effect == DropPaint) ? 2 : 1;
    if (runMode == ModeSaver) return b;
    if (surfaceWidth <= 0) return 0;
    // Small previews pause longer per step, in proportion to how much smaller they are.
    return b * RoundHalfEven(double(displayWidth) / double(surfaceWidth)) / 2;
}

}  // namespace moravin
