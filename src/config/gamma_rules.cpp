/*
 * Carries the gamma value between its three forms: a single-precision number, a slider position
 * and text. The slider path goes position, value, then sample parameter, while the text path goes
 * straight from typed text to the value kept. Nothing is stored here, so each result depends on
 * its arguments alone.
 */
#include "config/gamma_rules.h"

#include <cmath>
#include <cstdio>

#include "imaging/gamma_correction.h"
#include "settings/conversions.h"

namespace moravin {

std::string GammaText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", double(value));
    return text;
}

int GammaSliderPosition(float value) {
    // Not an exact inverse of GammaOfSliderPosition: position 57 becomes the float nearest 0.57,
    // which lies just below it and truncates back to 56.
    return int(std::trunc(double(value) * 100.0));
}

float GammaOfSliderPosition(int position) {
    return float(position) / 100.0f;
}

double SampleParameterOfSlider(float value) {
    // The exact comparison works for the slider because position 100 divides to precisely 1.0f.
    return value == 1.0f ? kUncorrectedSampleParameter : GammaParameter(double(value));
}

float GammaFromTypedText(std::string_view text, float previous) {
    // Text that is no number keeps the previous value, but a number out of range gives 1, so "abc"
    // and "5" end differently.
    const std::optional<double> typed = ParseFraction(text);
    // Compared before narrowing: a number beyond single precision's range has no float.
    if (typed && (*typed < double(kSmallestGamma) || *typed > double(kLargestGamma))) return 1.0f;
    const float value = typed ? float(*typed) : previous;
    return (value < kSmallestGamma || value > kLargestGamma) ? 1.0f : value;
}

QImage GammaTestSample() {
    QImage sample(kGammaSampleSide, kGammaSampleSide, QImage::Format_Indexed8);
    QList<QRgb> greys;
    for (int i = 0; i < 256; ++i) greys.push_back(qRgb(i, i, i));
    sample.setColorTable(greys);
    for (int y = 0; y < kGammaSampleSide; ++y) {
        uchar* line = sample.scanLine(y);
        for (int x = 0; x < kGammaSampleSide; ++x) {
            const bool square = x >= kGammaSquareFirst && x <= kGammaSquareLast &&
                                y >= kGammaSquareFirst && y <= kGammaSquareLast;
            line[x] = square ? uchar(kGammaSquareGrey) : ((x + y) % 2 == 0 ? 255 : 0);
        }
    }
    return sample;
}

}  // namespace moravin
