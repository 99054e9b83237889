#pragma once
// The gamma dialog's rules, without widgets: the value's text, the slider position of a value
// and the value of a position (single precision, as the value is kept), the test sample's
// parameter, the value "OK" stores, and the grey test sample itself.

#include <QImage>

#include <string>
#include <string_view>

namespace moravin {

inline constexpr int kGammaSliderMinimum = 1;
inline constexpr int kGammaSliderMaximum = 199;
inline constexpr int kGammaSliderPage = 10;
inline constexpr float kSmallestGamma = 0.01f;
inline constexpr float kLargestGamma = 1.99f;
// The sample parameter drawn for a slider at exactly 1.
inline constexpr double kUncorrectedSampleParameter = 5.0;

// General form with up to 15 significant digits of the single-precision value widened to
// double: 0.57 shows as 0.569999992847443, 1 as 1.
std::string GammaText(float value);
// Trunc(value x 100) in double precision: a stored 0.57 gives 56.
int GammaSliderPosition(float value);
// position / 100, kept in single precision.
float GammaOfSliderPosition(int position);
// 5 for exactly 1, else GammaParameter of the value.
double SampleParameterOfSlider(float value);
// "OK": the number typed, or the previous value for text that is no number; a value below 0.01
// or above 1.99 becomes 1.
float GammaFromTypedText(std::string_view text, float previous);

// 62 x 62 at 8 bits per pixel (a grey palette): single-pixel checks, white where x + y is even
// and black where it is odd, with a solid grey 127 square at 16..45 in both directions.
inline constexpr int kGammaSampleSide = 62;
inline constexpr int kGammaSquareFirst = 16;
inline constexpr int kGammaSquareLast = 45;
inline constexpr int kGammaSquareGrey = 127;
QImage GammaTestSample();

}  // namespace moravin
