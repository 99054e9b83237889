// Effect choice, strip thickness and pause multiplier.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "imaging/effect_choice.h"

namespace moravin {
namespace {

// Checks how the next transition is drawn from an allowed list, how thick its strips are and by
// how much its pauses are multiplied. The draw tests pass one EffectState through successive
// ChooseEffect calls, because the used marks it carries decide what may come next; List builds the
// allowed numbers and MarkCount counts the marks set. The remaining tests are plain input and
// output tables with no shared state.
EffectList List(std::initializer_list<int> numbers) {
    EffectList list;
    for (int n : numbers) list.numbers[std::size_t(list.count++)] = n;
    return list;
}

int MarkCount(const EffectState& state) {
    return int(std::count(state.EffectUsed.begin(), state.EffectUsed.end(), 1));
}

TEST(ChooseEffect, EveryAllowedEffectOnceBeforeAnyRepeat) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        RandomGenerator random(seed);
        EffectState state;
        const auto allowed = List({3, 5, 9});
        // A set drops duplicates, so a repeat within the first three draws would leave fewer than
        // three members and fail the comparison, whatever order the seed gives.
        std::set<int> firstRound;
        for (int picture = 0; picture < 3; ++picture) {
            ChooseEffect(state, allowed, 32, random);
            firstRound.insert(state.CurrentEffect);
        }
        EXPECT_EQ(firstRound, (std::set<int>{3, 5, 9})) << "seed " << seed;
        // All three marked: the fourth picture clears the marks and starts a new round.
        ChooseEffect(state, allowed, 32, random);
        EXPECT_TRUE(state.CurrentEffect == 3 || state.CurrentEffect == 5 ||
                    state.CurrentEffect == 9);
        // A count of 1 shows that the old marks were cleared before the new draw was marked;
        // without the clearing it would still be 3.
        EXPECT_EQ(MarkCount(state), 1);
        // Marks are indexed by effect number minus one, so effect 9 is slot 8.
        EXPECT_EQ(state.EffectUsed[std::size_t(state.CurrentEffect - 1)], 1);
    }
}

TEST(ChooseEffect, OneAllowedEffectIsDrawnEveryTime) {
    RandomGenerator random(7);
    EffectState state;
    for (int picture = 0; picture < 5; ++picture) {
        ChooseEffect(state, List({12}), 32, random);
        EXPECT_EQ(state.CurrentEffect, 12);
        EXPECT_EQ(MarkCount(state), 1);
    }
}

// Only marks of allowed effects decide whether a round is over, but ending it clears the whole
// array. Slot 0 therefore outlives the first draw and is reset by the second, which then marks
// effect 2 again.
TEST(ChooseEffect, MarksOfEffectsNoLongerAllowedSurviveUntilTheRoundEnds) {
    RandomGenerator random(3);
    EffectState state;
    state.EffectUsed[0] = 1;  // Horizontal Blind, used while it was still allowed
    ChooseEffect(state, List({2}), 32, random);
    EXPECT_EQ(state.CurrentEffect, 2);
    EXPECT_EQ(state.EffectUsed[0], 1);
    ChooseEffect(state, List({2}), 32, random);  // 2 is marked: the round restarts
    EXPECT_EQ(state.EffectUsed[0], 0);
    EXPECT_EQ(state.EffectUsed[1], 1);
}

TEST(ChooseEffect, NumbersMappedAfterTheDraw) {
    struct Case {
        std::initializer_list<int> allowed;
        int displayBits;
        int expected;
    };
    const Case cases[] = {
        {{}, 32, NoEffect},  // nothing allowed: the picture simply appears
        {{8}, 8, NoEffect},  // Dissolve on a 256-colour display
        {{8}, 4, NoEffect},  {{8}, 16, Dissolve},  {{20}, 32, HorizontalBlind},  // above 15
        {{0}, 32, NoEffect}, {{-3}, 32, NoEffect},
    };
    for (const auto& c : cases) {
        RandomGenerator random(1);
        EffectState state;
        // Starts from a real effect, so a call that left the state untouched would fail in all the
        // cases.
        state.CurrentEffect = 5;
        ChooseEffect(state, List(c.allowed), c.displayBits, random);
        EXPECT_EQ(state.CurrentEffect, c.expected) << "bits " << c.displayBits;
    }
}

// The pairs sit on both sides of the width limits, so a shifted comparison shows up: 124 gives 2
// but 125 gives 3.
TEST(EffectStep, ThicknessByWidth) {
    const std::pair<int, int> cases[] = {{1, 2},   {124, 2},  {125, 3},   {319, 3},
                                         {320, 4}, {639, 4},  {640, 5},   {799, 5},
                                         {800, 8}, {1024, 8}, {10000, 8}, {10001, 2}};
    for (auto [width, step] : cases) EXPECT_EQ(EffectStep(width), step) << "width " << width;
}

TEST(SleepFactor, SaverAndPreviews) {
    EXPECT_EQ(SleepFactor(HorizontalBlind, ModeSaver, 1024, 1024), 1);
    EXPECT_EQ(SleepFactor(SpiralIn, ModeSaver, 1024, 1024), 2);
    EXPECT_EQ(SleepFactor(DropPaint, ModeSaver, 1024, 1024), 2);
    // The 152-pixel preview on a 1024-pixel display: Trunc(Round(6.74) / 2) = 3.
    EXPECT_EQ(SleepFactor(HorizontalBlind, ModePreview, 1024, 152), 3);
    // Spiral In keeps the whole rounded ratio, 1024 / 152 = 6.74 to 7, where Horizontal Blind
    // above halves it to 3.
    EXPECT_EQ(SleepFactor(SpiralIn, ModePreview, 1024, 152), 7);
    EXPECT_EQ(SleepFactor(TopToBottom, ModeConfigure, 1280, 152), 4);  // Round(8.42) = 8
    // A surface as wide as the display outside saver mode: Trunc(1 / 2) = 0, no pause.
    EXPECT_EQ(SleepFactor(TopToBottom, ModeConfigure, 1024, 1024), 0);
    EXPECT_EQ(SleepFactor(DropPaint, ModeConfigure, 1024, 1024), 1);
    // A surface width of zero must give 0 rather than divide by it.
    EXPECT_EQ(SleepFactor(TopToBottom, ModePreview, 1024, 0), 0);
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(RoundHalfEven(0.5), 0);
    EXPECT_EQ(RoundHalfEven(1.5), 2);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(76.5), 76);
    EXPECT_EQ(RoundHalfEven(76.8), 77);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
}

}  // namespace
}  // namespace moravin
