#include "imaging/shrink_rows.h"
#include "imaging/shrink_weights.h"
#include "imaging/shrink_whole_avx2.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace moravin::shrink {
namespace {

#if defined(__SSE2__)
// Four 32-bit sums to their rounded means (each below 256, in the low 32 bits of its lane).
inline __m128i RoundedMeans(__m128i sums, const ExactDivision& division) {
    const __m128i x = _mm_add_epi32(sums, _mm_set1_epi32(int(division.half)));
    const __m128i m = _mm_set1_epi32(int(division.multiplier)),
                  shift = _mm_cvtsi32_si128(division.shift);
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(x, m), shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(x, 32), m), shift);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}
#endif

// Opaque pictures whose whole-number weights fit, with few source rows to an output row's
// weight: each source row is added down by its row weight into the 16-bit sums of the one or
// two output rows it falls in (the spilling part always starts the next row's sums); a
// completed row is then reduced across, divided by the exact total and rounded half up.
// The sums keep two neighbouring pixels interleaved channel by channel (b0 b1 g0 g1 r0 r1
// a0 a1), so that one multiply-add takes two taps of four channels.
class DownFirstRows final : public AreaShrinker::Rows {
public:
    static bool fits(int sourceWidth, int sourceHeight, const QImage& out) {
        const WholeAxis across(sourceWidth, out.width()), down(sourceHeight, out.height());
        const std::uint64_t total = std::uint64_t(across.total) * std::uint64_t(down.total);
        return down.total <= 128 && across.unit <= 0x7FFF && 256 * total < (std::uint64_t(1) << 31);
    }

    DownFirstRows(int sourceWidth, int sourceHeight, QImage& out)
        : out_(out)
        , sourceWidth_(sourceWidth)
        , width_(out.width())
        , pairs_((sourceWidth + 1) / 2)
        , down_(WholeAxis(sourceHeight, out.height()), sourceHeight)
        , current_(std::size_t(pairs_) * 8)
        , next_(std::size_t(pairs_) * 8) {
        const WholeAxis axis(sourceWidth, width_);
        total_ = std::uint32_t(axis.total * WholeAxis(sourceHeight, out.height()).total);
        reciprocal_ = ExactReciprocal(total_);
        division_ = ExactDivision(total_, 255 * std::uint64_t(total_) + total_ / 2);
        for (int o = 0; o < width_; ++o)
            taps_ = std::max(taps_, axis.lastSource(o) / 2 - axis.firstSource(o) / 2 + 1);
        taps_ = std::min(taps_, pairs_);
        start_.resize(std::size_t(width_));
        weights_.assign(std::size_t(width_ + 1) * std::size_t(taps_) * 8, 0);
        for (int o = 0; o < width_; ++o) {
            const int first = std::min(axis.firstSource(o) / 2, pairs_ - taps_);
            start_[std::size_t(o)] = first;
            for (int j = axis.firstSource(o); j <= axis.lastSource(o); ++j)
                for (int c = 0; c < 4; ++c)
                    weightsOf(o, j / 2 - first)[2 * c + j % 2] = std::int16_t(axis.overlap(j, o));
        }
#if defined(MORAVIN_SHRINK_AVX2)
        avx2_ = __builtin_cpu_supports("avx2");
#endif
    }

    void add(const QRgb* row, int y) override {
        while (row_ < down_.rowOf[std::size_t(y)]) finishRow();  // the rows above are complete
        const std::uint16_t share = down_.share[std::size_t(y)],
                            spill = down_.spill[std::size_t(y)];
        std::uint16_t* current = current_.data();
        std::uint16_t* next = spill > 0 ? next_.data() : nullptr;
        const bool start = currentEmpty_;
        int x = 0;
#if defined(MORAVIN_SHRINK_AVX2)
        if (avx2_) x = AddDownAvx2(row, sourceWidth_, current, next, share, spill, start);
#endif
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), shareWeight = _mm_set1_epi16(short(share)),
                      spillWeight = _mm_set1_epi16(short(spill));
        for (; x + 4 <= sourceWidth_; x += 4) {
            // Four pixels to the two pairs' interleaved channels.
            const __m128i v =
                _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), 0xD8);
            const __m128i bytes = _mm_unpacklo_epi8(v, _mm_unpackhi_epi64(v, v));
            const __m128i a = _mm_unpacklo_epi8(bytes, zero), b = _mm_unpackhi_epi8(bytes, zero);
            auto* sums = reinterpret_cast<__m128i*>(current + 4 * x);
            __m128i sa = _mm_mullo_epi16(a, shareWeight), sb = _mm_mullo_epi16(b, shareWeight);
            if (!start) {
                sa = _mm_add_epi16(sa, _mm_loadu_si128(sums));
                sb = _mm_add_epi16(sb, _mm_loadu_si128(sums + 1));
            }
            _mm_storeu_si128(sums, sa);
            _mm_storeu_si128(sums + 1, sb);
            if (next) {
                auto* spilled = reinterpret_cast<__m128i*>(next + 4 * x);
                _mm_storeu_si128(spilled, _mm_mullo_epi16(a, spillWeight));
                _mm_storeu_si128(spilled + 1, _mm_mullo_epi16(b, spillWeight));
            }
        }
#endif
        for (; x < pairs_ * 2; ++x) {
            const QRgb p = x < sourceWidth_ ? row[x] : 0;  // an odd width's last pair is half empty
            for (int c = 0; c < 4; ++c) {
                const std::size_t at = std::size_t(8 * (x / 2) + 2 * c + x % 2);
                const auto channel = std::uint16_t((p >> (8 * c)) & 0xFF);
                current[at] = std::uint16_t((start ? 0 : current[at]) + channel * share);
                if (next) next[at] = std::uint16_t(channel * spill);
            }
        }
        currentEmpty_ = false;
        if (next) nextEmpty_ = false;
    }

    void finish() override {
        while (row_ < out_.height()) finishRow();
    }

private:
    void finishRow() {
        if (currentEmpty_) std::fill(current_.begin(), current_.end(), std::uint16_t(0));
        auto* line = reinterpret_cast<QRgb*>(out_.scanLine(row_));
        int o = 0;
#if defined(MORAVIN_SHRINK_AVX2)
        if (avx2_ && reciprocal_ > 0)
            o = WriteMeansAvx2(line, width_, current_.data(), start_.data(), weights_.data(), taps_,
                               total_ / 2, reciprocal_);
#endif
#if defined(__SSE2__)
        if (reciprocal_ > 0)
            o = writeMeans(line, o,
                           [half = _mm_set1_epi32(int(total_ / 2)),
                            r = _mm_set1_ps(reciprocal_)](__m128i sums) {
                               return _mm_cvttps_epi32(
                                   _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(sums, half)), r));
                           });
        else
            o = writeMeans(line, o, [this](__m128i sums) { return RoundedMeans(sums, division_); });
#endif
        for (; o < width_; ++o) {
            const std::uint16_t* s = current_.data() + 8 * std::size_t(start_[std::size_t(o)]);
            QRgb p = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                std::uint32_t sum = 0;
                for (int k = 0; k < taps_; ++k) {
                    const std::int16_t* w = weightsOf(o, k);
                    sum += std::uint32_t(s[8 * k + 2 * c] * w[2 * c] +
                                         s[8 * k + 2 * c + 1] * w[2 * c + 1]);
                }
                p |= ((sum + total_ / 2) / total_) << (8 * c);
            }
            line[o] = p;
        }
        std::swap(current_, next_);
        currentEmpty_ = nextEmpty_;
        nextEmpty_ = true;
        ++row_;
    }

#if defined(__SSE2__)
    // Writes the output columns from o on four at a time, `mean` dividing their sums; gives
    // the columns done.
    template <typename Mean>
    int writeMeans(QRgb* line, int o, Mean mean) const {
        const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
        for (; o + 4 <= width_; o += 4) {
            const __m128i low = _mm_packs_epi32(mean(across(o)), mean(across(o + 1)));
            const __m128i high = _mm_packs_epi32(mean(across(o + 2)), mean(across(o + 3)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + o),
                             _mm_or_si128(_mm_packus_epi16(low, high), opaque));
        }
        return o;
    }

    // Output column o's weighted sums of b, g, r, a over its pairs.
    __m128i across(int o) const {
        const auto* s = reinterpret_cast<const __m128i*>(current_.data()) + start_[std::size_t(o)];
        const auto weights = [&](int k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(weightsOf(o, k)));
        };
        __m128i sum = _mm_madd_epi16(_mm_loadu_si128(s), weights(0));
        for (int k = 1; k < taps_; ++k)
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_loadu_si128(s + k), weights(k)));
        return sum;
    }
#endif

    // Column o's weights for its pair k, in the sums' order; the columns of an even and odd
    // pair lie side by side, so that one wide load takes both.
    std::int16_t* weightsOf(int o, int k) {
        return weights_.data() + std::size_t((o / 2) * taps_ + k) * 16 + std::size_t(o % 2) * 8;
    }
    const std::int16_t* weightsOf(int o, int k) const {
        return weights_.data() + std::size_t((o / 2) * taps_ + k) * 16 + std::size_t(o % 2) * 8;
    }

    QImage& out_;
    int sourceWidth_, width_, pairs_;
    DownWeights down_;
    std::uint32_t total_ = 1;
    float reciprocal_ = 0;
    ExactDivision division_{1, 1};
    int taps_ = 1;                               // pairs a column reads
    std::vector<int> start_;                     // output column o's first pair
    std::vector<std::int16_t> weights_;          // taps_ pairs of 8 a column (see weightsOf)
    std::vector<std::uint16_t> current_, next_;  // the sums of output rows row_ and row_ + 1
    bool currentEmpty_ = true, nextEmpty_ = true;
    bool avx2_ = false;
    int row_ = 0;
};

}  // namespace

bool DownFirstRowsFit(int sourceWidth, int sourceHeight, const QImage& out) {
    return DownFirstRows::fits(sourceWidth, sourceHeight, out);
}

std::unique_ptr<AreaShrinker::Rows> MakeDownFirstRows(int sourceWidth, int sourceHeight,
                                                      QImage& out) {
    return std::make_unique<DownFirstRows>(sourceWidth, sourceHeight, out);
}

}  // namespace moravin::shrink
