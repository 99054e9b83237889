// Area-average shrinking against the definition computed directly: each output pixel is the
// mean of the source area it covers, partly covered pixels by their share, colours weighted by
// their opacity. Uneven ratios, one-axis shrinks and single rows or columns included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "imaging/picture_shrink.h"

namespace moravin {
namespace {

QImage Noise(int w, int h, bool alpha, unsigned seed) {
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = random();
            image.setPixel(x, y, alpha ? p : (p | 0xFF000000u));
        }
    return image;
}

// The definition, in double precision.
QRgb Expected(const QImage& source, int w, int h, int ox, int oy) {
    const double sx = double(source.width()) / w, sy = double(source.height()) / h;
    double b = 0, g = 0, r = 0, a = 0;
    const bool alpha = source.format() == QImage::Format_ARGB32;
    for (int y = int(oy * sy); y < std::min(source.height(), int(std::ceil((oy + 1) * sy))); ++y) {
        const double wy = std::min(y + 1.0, (oy + 1) * sy) - std::max(double(y), oy * sy);
        for (int x = int(ox * sx); x < std::min(source.width(), int(std::ceil((ox + 1) * sx))); ++x) {
            const double wx = std::min(x + 1.0, (ox + 1) * sx) - std::max(double(x), ox * sx);
            if (wx <= 0 || wy <= 0) continue;
            const QRgb p = source.pixel(x, y);
            const double pa = alpha ? qAlpha(p) : 255.0, k = pa / 255.0;
            b += qBlue(p) * k * wx * wy;
            g += qGreen(p) * k * wx * wy;
            r += qRed(p) * k * wx * wy;
            a += pa * wx * wy;
        }
    }
    const double area = sx * sy;
    const auto c = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    if (!alpha) return qRgb(c(r / area), c(g / area), c(b / area));
    if (a <= 0) return 0;
    return qRgba(c(r * 255 / a), c(g * 255 / a), c(b * 255 / a), c(a / area));
}

TEST(AreaShrink, MatchesTheDefinitionWithinOneLevel) {
    struct Case {
        int sw, sh, w, h;
        bool alpha;
    } cases[] = {{97, 61, 13, 7, false}, {97, 61, 13, 7, true},   {640, 480, 639, 479, false},
                 {640, 480, 640, 17, true}, {33, 200, 1, 200, false}, {50, 1, 7, 1, true},
                 {1000, 300, 333, 100, false}, {5, 5, 1, 1, true}};
    for (const Case& c : cases) {
        const QImage source = Noise(c.sw, c.sh, c.alpha, unsigned(c.sw * 31 + c.w));
        const QImage got = ShrinkByAreaAverage(source, c.w, c.h);
        ASSERT_EQ(got.size(), QSize(c.w, c.h));
        int worst = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const QRgb p = got.pixel(x, y), q = Expected(source, c.w, c.h, x, y);
                for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                    worst = std::max(worst, std::abs(d));
            }
        EXPECT_LE(worst, 1) << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h << (c.alpha ? " with alpha" : "");
    }
}

}  // namespace
}  // namespace moravin
