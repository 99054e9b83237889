#pragma once
// Which transition effect the next picture gets, and the two numbers every effect is drawn
// with: the strip thickness from the surface width and the pause multiplier of one step.
// Effect numbers are those of the configuration window's Effects page; 0 draws nothing.

#include <array>
#include <cstdint>

#include "settings/process_state.h"
#include "settings/settings_catalogue.h"

namespace moravin {

enum EffectNumber : int {
    NoEffect = 0,
    HorizontalBlind = 1,
    VerticalBlind = 2,
    TopToBottom = 3,
    BottomToTop = 4,
    LeftToRight = 5,
    RightToLeft = 6,
    SpiralIn = 7,
    Dissolve = 8,
    HorizontalVenBlind = 9,
    VerticalVenBlind = 10,
    CenterOutVertical = 11,
    CenterOutHoriz = 12,
    CenterInVertical = 13,
    CenterInHoriz = 14,
    DropPaint = 15,
};
inline constexpr int kEffectCount = 15;

// Kept for the life of the process by the object that presents pictures: one mark per effect
// number, so that every allowed effect is used once before any repeats.
struct EffectState {
    std::array<std::uint8_t, kEffectCount> EffectUsed{};
    int CurrentEffect = NoEffect;
};

// Draws the effect for the next picture into state.CurrentEffect. Numbers of the list outside
// 1..15 carry no mark; one above 15 is drawn as Horizontal Blind, one below 1 as no effect.
// On displays of 8 bits or fewer per pixel Dissolve becomes no effect.
void ChooseEffect(EffectState& state, const EffectList& allowed, int displayColorBits,
                  RandomGenerator& random);

// Strip thickness in pixels for a surface of this width.
int EffectStep(int surfaceWidth);

// Multiplier of EffectDelay for one step of the effect (not for the Ven Blinds, whose pause is
// fixed by the mode). displayWidth is the real display's width, surfaceWidth the surface's.
int SleepFactor(int effect, int runMode, int displayWidth, int surfaceWidth);

// Round half to even, the rounding of every effect and presentation number.
int RoundHalfEven(double value);

}  // namespace moravin
