#include "imaging/shrink_rows.h"

#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace moravin::shrink {
namespace {

// Opaque pictures of exactly twice the output's width and height: each output pixel is the
// mean of a 2x2 box. An even source row keeps its pairs' sums; the odd row below completes
// the output row.
class HalfRows final : public AreaShrinker::Rows {
public:
    static bool fits(int sourceWidth, int sourceHeight, const QImage& out) {
        return sourceWidth == 2 * out.width() && sourceHeight == 2 * out.height();
    }
    explicit HalfRows(QImage& out)
        : out_(out), width_(out.width()), pairs_(std::size_t(width_) * 4) {}

    void add(const QRgb* row, int y) override {
        std::uint16_t* pairs = pairs_.data();
        QRgb* line = y % 2 ? reinterpret_cast<QRgb*>(out_.scanLine(y / 2)) : nullptr;
        int o = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2),
                      opaque = _mm_set1_epi32(int(0xFF000000u));
        const auto pairSums = [&](const QRgb* p) {  // two outputs' pair sums, b, g, r, a each
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i low = _mm_unpacklo_epi8(v, zero), high = _mm_unpackhi_epi8(v, zero);
            return _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
        };
        for (; o + 4 <= width_; o += 4) {
            const __m128i a = pairSums(row + 2 * o), b = pairSums(row + 2 * o + 4);
            auto* kept = reinterpret_cast<__m128i*>(pairs + 4 * o);
            if (!line) {
                _mm_storeu_si128(kept, a);
                _mm_storeu_si128(kept + 1, b);
                continue;
            }
            const __m128i sa =
                _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a, _mm_loadu_si128(kept)), two), 2);
            const __m128i sb =
                _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(b, _mm_loadu_si128(kept + 1)), two), 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + o),
                             _mm_or_si128(_mm_packus_epi16(sa, sb), opaque));
        }
#endif
        for (; o < width_; ++o) {
            QRgb mean = 0xFF000000u;
            for (int c = 0; c < 4; ++c) {
                const auto sum = std::uint16_t(((row[2 * o] >> (8 * c)) & 0xFF) +
                                               ((row[2 * o + 1] >> (8 * c)) & 0xFF));
                if (!line)
                    pairs[4 * o + c] = sum;
                else if (c < 3)
                    mean |= QRgb((sum + pairs[4 * o + c] + 2) / 4) << (8 * c);
            }
            if (line) line[o] = mean;
        }
    }
    void finish() override {}

private:
    QImage& out_;
    int width_;
    std::vector<std::uint16_t> pairs_;  // b, g, r, a pair sums of the last even row
};

}  // namespace

bool HalfRowsFit(int sourceWidth, int sourceHeight, const QImage& out) {
    return HalfRows::fits(sourceWidth, sourceHeight, out);
}

std::unique_ptr<AreaShrinker::Rows> MakeHalfRows(QImage& out) {
    return std::make_unique<HalfRows>(out);
}

}  // namespace moravin::shrink
