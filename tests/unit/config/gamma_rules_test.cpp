// The gamma dialog's conversions in single precision and its generated test sample.

#include <gtest/gtest.h>

#include "config/gamma_rules.h"
#include "imaging/gamma_correction.h"

using namespace moravin;

// Checks how a gamma value moves between its text, the slider, the typed entry and the stored
// float, and the picture that shows its effect. The value stays in single precision throughout, so
// the expected texts and positions carry its rounding error, and a change to double would break
// them.
TEST(GammaText, GeneralFormOfTheSinglePrecisionValue) {
    // The float is widened to double and written with up to 15 significant digits, without
    // trailing zeros.
    const std::pair<float, const char*> cases[] = {
        {0.57f, "0.569999992847443"}, {1.0f, "1"}, {0.01f, "0.00999999977648258"},
        {1.99f, "1.99000000953674"},  {2.0f, "2"}, {0.5f, "0.5"},
    };
    for (auto [value, text] : cases) EXPECT_EQ(GammaText(value), text);
}

TEST(GammaSlider, PositionsAndValuesInSinglePrecision) {
    EXPECT_EQ(GammaSliderPosition(0.57f), 56);  // 0.57f x 100 is just below 57
    EXPECT_EQ(GammaSliderPosition(1.0f), 100);
    EXPECT_EQ(GammaSliderPosition(0.01f), 0);  // the slider's minimum takes it to 1
    EXPECT_EQ(GammaSliderPosition(1.99f), 199);
    EXPECT_EQ(GammaText(GammaOfSliderPosition(57)), "0.569999992847443");
    EXPECT_EQ(GammaOfSliderPosition(100), 1.0f);
    EXPECT_EQ(SampleParameterOfSlider(GammaOfSliderPosition(100)), 5.0);
    EXPECT_EQ(SampleParameterOfSlider(GammaOfSliderPosition(57)), GammaParameter(double(0.57f)));
    // Position 150 is gamma 1.5, half a unit above 1, and each unit takes 4 off the 5.0 that
    // belongs to gamma 1, which gives 3.0.
    EXPECT_DOUBLE_EQ(SampleParameterOfSlider(GammaOfSliderPosition(150)), 5.0 - 0.5 * 4.0);
}

TEST(GammaOk, TypedTextOutsideTheRangeIsOneAndNoNumberKeepsTheOldValue) {
    // Each case holds the typed text, the previous value and the result. The limits 0.01 and 1.99
    // belong to the range, a comma serves as decimal point, and 1e5 and nan count as no number.
    const std::tuple<const char*, float, float> cases[] = {
        {"2.5", 0.8f, 1.0f},
        {"0", 0.8f, 1.0f},
        {"letters", 0.8f, 0.8f},
        {"", 0.7f, 0.7f},
        {"0.57", 1.0f, 0.57f},
        {"0,75", 1.0f, 0.75f},
        {" 1.5 ", 1.0f, 1.5f},
        {"1.99", 1.0f, 1.99f},
        {"0.01", 1.0f, 0.01f},
        {"0.0099", 0.5f, 1.0f},
        {"1.991", 0.5f, 1.0f},
        {"-0.5", 0.5f, 1.0f},
        {"1e5", 0.5f, 0.5f},
        {"nan", 0.5f, 0.5f},
        {"1000000000000000000000000000000000000000000000000", 0.5f,
         1.0f},  // beyond single precision
    };
    for (auto [typed, previous, stored] : cases)
        EXPECT_EQ(GammaFromTypedText(typed, previous), stored) << typed;
    // A previous value the loader let through (up to 2) that is kept is still brought back to 1.
    EXPECT_EQ(GammaFromTypedText("x", 2.0f), 1.0f);
}

TEST(GammaSample, CheckerboardWithAGreySquareAtEightBitsPerPixel) {
    const QImage sample = GammaTestSample();
    ASSERT_EQ(sample.size(), QSize(62, 62));
    EXPECT_EQ(sample.format(), QImage::Format_Indexed8);
    EXPECT_EQ(sample.depth(), 8);
    for (int y = 0; y < 62; ++y)
        for (int x = 0; x < 62; ++x) {
            // The square is 30 pixels wide and centred: 16 + 30 + 16 = 62.
            const bool square = x >= 16 && x <= 45 && y >= 16 && y <= 45;
            const QRgb expected = square ? qRgb(127, 127, 127)
                                         : ((x + y) % 2 == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            ASSERT_EQ(sample.pixel(x, y), expected) << x << "," << y;
        }
}
