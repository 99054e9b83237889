// The conversions of the configuration window's settings controls.

#include <gtest/gtest.h>

#include "config/settings_rules.h"
#include "settings/conversions.h"

using namespace moravin;

// Checks the conversions between what the controls hold and what is stored: typed numbers, the
// effect slider, the effect boxes and the colour depth. They are plain functions without shared
// state, so each test is a table of inputs and results or a few direct calls.
TEST(TypedNumbers, FallBackToTheDefaultAndClampToTheRange) {
    struct Case {
        const char* typed;
        int seconds;
        int minutes;
    };
    // Seconds go from 1 to 6000 and minutes from 1 to 600, so 601 is cut only for minutes. A
    // number too long to convert gives the defaults 20 and 60, not the upper limits.
    for (const Case& c : {Case{"abc", 20, 60}, Case{"", 20, 60}, Case{"0", 1, 1}, Case{"-5", 1, 1},
                          Case{"7000", 6000, 600}, Case{"6000", 6000, 600}, Case{"601", 601, 600},
                          Case{"45", 45, 45}, Case{"99999999999999", 20, 60}}) {
        EXPECT_EQ(PictureSecondsFromText(c.typed), c.seconds) << c.typed;
        EXPECT_EQ(GreenMinutesFromText(c.typed), c.minutes) << c.typed;
    }
}

TEST(EffectSlider, PositionRoundsHalvesToEvenAndMovesStoreOnlyZeroOrOddDelays) {
    // The position is (delay + 1) / 2: delay 4 gives 2.5 and goes to 2, delay 6 gives 3.5 and goes
    // to 4.
    const std::pair<int, int> delayToPosition[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2},
                                                   {4, 2}, {5, 3}, {6, 4}, {19, 10}};
    for (auto [delay, position] : delayToPosition)
        EXPECT_EQ(EffectSliderPosition(delay), position) << delay;
    EXPECT_EQ(EffectDelayFromSlider(0), 0);
    // Position 10 stores 19, which the table above turns back into 10. Position 0 is a case of its
    // own, as the formula would give -1.
    for (int position = 1; position <= 10; ++position)
        EXPECT_EQ(EffectDelayFromSlider(position), 2 * position - 1);
}

TEST(EffectBoxes, StoreTheCheckedNumbersSeparatedBySingleBlanks) {
    std::array<bool, 15> all{};
    all.fill(true);
    const EffectChoice every = EffectChoiceFromBoxes(all);
    EXPECT_EQ(every.text, kAllEffects);
    EXPECT_EQ(every.list.count, 15);

    std::array<bool, 15> some{};
    // Box i stands for effect i + 1, so indexes 1, 4 and 8 give 2, 5 and 9.
    some[1] = some[4] = some[8] = true;
    const EffectChoice three = EffectChoiceFromBoxes(some);
    EXPECT_EQ(three.text, "2 5 9");
    ASSERT_EQ(three.list.count, 3);
    EXPECT_EQ(three.list.numbers[0], 2);
    EXPECT_EQ(three.list.numbers[2], 9);

    std::array<bool, 15> last{};
    last[14] = true;
    EXPECT_EQ(EffectChoiceFromBoxes(last).text, "15");

    const EffectChoice none = EffectChoiceFromBoxes({});
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.list.count, 0);
}

TEST(ColorDepth, DissolveNeedsMoreThan256Colours) {
    // A depth between two steps drops to the lower one, as 14 does to 8 and 7 to 4, but 15 and 16
    // go up to 24.
    const std::pair<int, int> bitsToDepth[] = {{32, 24}, {24, 24}, {16, 24}, {15, 24},
                                               {14, 8},  {9, 8},   {8, 8},   {7, 4},
                                               {5, 4},   {4, 4},   {1, 1}};
    for (auto [bits, depth] : bitsToDepth) EXPECT_EQ(NormaliseColorDepth(bits), depth) << bits;
    EXPECT_TRUE(DissolveAvailable(NormaliseColorDepth(16)));
    EXPECT_FALSE(DissolveAvailable(NormaliseColorDepth(8)));
    // 12 lies between 9 and 14, which both become 8.
    EXPECT_FALSE(DissolveAvailable(NormaliseColorDepth(12)));
}
