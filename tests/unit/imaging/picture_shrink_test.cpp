// Area-average shrinking against the definition computed directly in double precision: each
// output pixel is the mean of the source area it covers, partly covered pixels by their share,
// colours weighted by their opacity, rounded half up. Every channel must lie within half a
// level (and a hair) of that mean: the rounded exact mean, save where it sits on a half.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "imaging/picture_shrink.h"

namespace moravin {
namespace {

template <typename Paint>
QImage Painted(int w, int h, bool alpha, Paint paint) {
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = alpha ? paint(x, y) : (paint(x, y) | 0xFF000000u);
    }
    return image;
}

QImage Noise(int w, int h, bool alpha, unsigned seed) {
    std::mt19937 random(seed);
    return Painted(w, h, alpha, [&](int, int) { return QRgb(random()); });
}

// Smooth ramps in every channel, opacity included.
QImage Gradient(int w, int h, bool alpha) {
    return Painted(w, h, alpha, [&](int x, int y) {
        return qRgba(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1),
                     (x + y) * 255 / std::max(1, w + h - 2),
                     255 - (x + 2 * y) * 255 / std::max(1, w + 2 * h - 3));
    });
}

// Noise whose left third and a band across the middle are fully transparent (their colours
// still noise, which must not show), with a few barely visible pixels in the band.
QImage HolesInNoise(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    return Painted(w, h, true, [&](int x, int y) {
        const QRgb p = random();
        const bool hole = x < w / 3 || (y >= h / 3 && y < h / 2);
        if (!hole) return p;
        return (x + y) % 97 == 0 ? (p & 0x00FFFFFFu) | 0x01000000u : p & 0x00FFFFFFu;
    });
}

// The source cells output cell o covers along an axis of n cells shrunk to m, with the part
// of each that it covers.
struct Tap {
    int cell;
    double cover;
};
std::vector<std::vector<Tap>> Taps(int n, int m) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(m));
    const double step = double(n) / m;
    for (int o = 0; o < m; ++o)
        for (int j = int(o * step); j < std::min(n, int(std::ceil((o + 1) * step))); ++j) {
            const double cover = std::min(j + 1.0, (o + 1) * step) - std::max(double(j), o * step);
            if (cover > 0) taps[std::size_t(o)].push_back({j, cover});
        }
    return taps;
}

// The largest distance of any channel of `got` from the exact mean, and how many channels
// differ from that mean rounded half up. A mean on a half is told from its neighbours by
// far more than the doubles' error: the means are fractions of at most 2^24 ths here.
struct Errors {
    double worst = 0;
    int misrounded = 0;
};
Errors Measure(const QImage& source, const QImage& got) {
    const int w = got.width(), h = got.height();
    const bool alpha = source.format() == QImage::Format_ARGB32;
    const auto across = Taps(source.width(), w), down = Taps(source.height(), h);
    const double area = double(source.width()) / w * double(source.height()) / h;
    Errors errors;
    for (int oy = 0; oy < h; ++oy) {
        const auto* result = reinterpret_cast<const QRgb*>(got.constScanLine(oy));
        for (int ox = 0; ox < w; ++ox) {
            double b = 0, g = 0, r = 0, a = 0;
            for (const Tap& ty : down[std::size_t(oy)]) {
                const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(ty.cell));
                for (const Tap& tx : across[std::size_t(ox)]) {
                    const QRgb p = line[tx.cell];
                    const double cover = tx.cover * ty.cover, pa = alpha ? qAlpha(p) : 255.0;
                    b += qBlue(p) * pa * cover;
                    g += qGreen(p) * pa * cover;
                    r += qRed(p) * pa * cover;
                    a += pa * cover;
                }
            }
            const QRgb q = result[ox];
            if (a <= 0) {  // nothing visible: all zero
                errors.worst = std::max(errors.worst, q == 0 ? 0.0 : 255.0);
                continue;
            }
            const double want[] = {r / a, g / a, b / a, alpha ? a / area : 255.0};
            const int have[] = {qRed(q), qGreen(q), qBlue(q), qAlpha(q)};
            for (int c = 0; c < 4; ++c) {
                errors.worst = std::max(errors.worst, std::abs(have[c] - want[c]));
                errors.misrounded += have[c] != int(std::floor(want[c] + 0.5 + 1e-9));
            }
        }
    }
    return errors;
}

struct Case {
    int sw, sh, w, h;
    // Whether the shrinker sums the opaque means exactly in whole numbers, so that even a mean
    // on a half rounds up: not where a row weight down is finer than 1/128 (480:479, 480:17,
    // 1600:1, 2160:1), which are summed in floats.
    bool exact = true;
};

void ExpectExactMeans(const QImage& source, const Case& c, const char* what) {
    const QImage got = ShrinkByAreaAverage(source, c.w, c.h);
    ASSERT_EQ(got.size(), QSize(c.w, c.h));
    ASSERT_EQ(got.format(), source.format());
    const Errors errors = Measure(source, got);
    const bool alpha = source.format() == QImage::Format_ARGB32;
    EXPECT_LE(errors.worst, 0.501) << what << " " << c.sw << "x" << c.sh << " to " << c.w << "x"
                                   << c.h << (alpha ? " with alpha" : "");
    if (!alpha && c.exact) {
        EXPECT_EQ(errors.misrounded, 0)
            << what << " " << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h;
    }
}

// The screen fits of real wallpapers (uneven 40:27, exactly 2:1, 8:3 and 25:9), single rows
// and columns of them, and ratios of every other kind: barely shrunk, one axis only, odd widths,
// sources narrower than four pixels, and ratios too fine for whole-number weights.
const Case kCases[] = {{2560, 1600, 1728, 1080},
                       {3840, 2160, 1920, 1080},
                       {5120, 2880, 1920, 1080},
                       {4000, 3000, 1440, 1080},
                       {2560, 1600, 1728, 1, false},
                       {2560, 1600, 1, 1080},
                       {3840, 2160, 1, 1, false},
                       {97, 61, 13, 7},
                       {640, 480, 639, 479, false},
                       {640, 480, 640, 17, false},
                       {33, 200, 1, 200},
                       {50, 1, 7, 1},
                       {1000, 300, 333, 100},
                       {5, 5, 1, 1},
                       {3, 7, 2, 3},
                       {2, 2, 1, 1},
                       {30, 14, 15, 7},
                       {2560, 1440, 1366, 768}};

TEST(AreaShrink, OpaqueNoiseAndGradientsGiveTheExactMeans) {
    for (const Case& c : kCases) {
        ExpectExactMeans(Noise(c.sw, c.sh, false, unsigned(c.sw * 31 + c.w)), c, "noise");
        ExpectExactMeans(Gradient(c.sw, c.sh, false), c, "gradient");
    }
}

TEST(AreaShrink, TransparentPicturesAverageColoursByTheirOpacity) {
    for (const Case& c : kCases) {
        ExpectExactMeans(Noise(c.sw, c.sh, true, unsigned(c.sh * 17 + c.h)), c, "noise");
        ExpectExactMeans(Gradient(c.sw, c.sh, true), c, "gradient");
        ExpectExactMeans(HolesInNoise(c.sw, c.sh, unsigned(c.sw + c.h)), c, "holes");
    }
}

// A decoder hands out rows one at a time from a buffer it reuses; the shrinker keeps nothing
// of a row once it returns, and a source that ends early leaves its unfinished rows alone.
TEST(AreaShrink, RowsAreTakenOneAtATime) {
    const QImage source = Noise(2560, 1600, false, 7);
    QImage whole(1728, 1080, QImage::Format_RGB32), early(1728, 1080, QImage::Format_RGB32);
    early.fill(0xFF123456u);
    AreaShrinker complete(2560, 1600, whole), partial(2560, 1600, early);
    std::vector<QRgb> buffer(2560);
    for (int y = 0; y < 1600; ++y) {
        std::copy_n(reinterpret_cast<const QRgb*>(source.constScanLine(y)), 2560, buffer.begin());
        complete.addRow(buffer.data());
        if (y < 800) partial.addRow(buffer.data());
        std::fill(buffer.begin(), buffer.end(), 0xFFFFFFFFu);
    }
    complete.finish();
    partial.finish();
    EXPECT_EQ(Measure(source, whole).misrounded, 0);
    EXPECT_EQ(early.pixel(0, 1079), 0xFF123456u);
    EXPECT_EQ(early.copy(0, 0, 1728, 500), whole.copy(0, 0, 1728, 500));
}

}  // namespace
}  // namespace moravin
