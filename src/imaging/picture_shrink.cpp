#include "imaging/picture_shrink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Wider kernels where the processor has them, chosen when the shrinker is made.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define MORAVIN_SHRINK_AVX2 1
#include <immintrin.h>
#endif

namespace moravin {

class AreaShrinker::Rows {
public:
    virtual ~Rows() = default;
    // Source row y, the rows arriving from top to bottom.
    virtual void add(const QRgb* row, int y) = 0;
    // Writes the rows still open, once every source row has been added.
    virtual void finish() = 0;
};

namespace {

// ---------------------------------------------------------------------------------------------
// Whole-number weights. Along an axis of n source cells shrunk to m, measured in units of
// 1/(m/g) of a source cell (g = gcd(n, m)): every source cell is `unit` = m/g units long and
// every output cell `total` = n/g, so each overlap is a whole number of units and the weights
// of one output cell sum to `total`. Sums of such weights are exact, and so is the mean.
struct WholeAxis {
    std::int64_t total, unit;
    WholeAxis(int n, int m) : total(n / std::gcd(n, m)), unit(m / std::gcd(n, m)) {}
    std::int64_t overlap(std::int64_t j, std::int64_t o) const {
        return std::max<std::int64_t>(
            0, std::min((j + 1) * unit, (o + 1) * total) - std::max(j * unit, o * total));
    }
    int firstSource(int o) const { return int(o * total / unit); }
    int lastSource(int o) const { return int(((o + 1) * total - 1) / unit); }
    int outputOf(int j) const { return int(j * unit / total); }
};

// Source row y adds into output row rowOf[y] with weight share[y], and into the next output
// row with spill[y] (0 when it ends inside its own).
struct DownWeights {
    std::vector<int> rowOf;
    std::vector<std::uint16_t> share, spill;
    DownWeights(const WholeAxis& axis, int n)
        : rowOf(std::size_t(n)), share(std::size_t(n)), spill(std::size_t(n)) {
        for (int y = 0; y < n; ++y) {
            const int o = axis.outputOf(y);
            rowOf[std::size_t(y)] = o;
            share[std::size_t(y)] = std::uint16_t(axis.overlap(y, o));
            spill[std::size_t(y)] = std::uint16_t(axis.overlap(y, o + 1));
        }
    }
};

// floor((x + d / 2) / d) for every x + d / 2 <= limit, as ((x + d / 2) * multiplier) >> shift
// with a 32-bit multiplier: exact when limit * (multiplier * d - 2^shift) < 2^shift.
struct ExactDivision {
    std::uint32_t half = 0, multiplier = 0;
    int shift = -1;
    ExactDivision(std::uint64_t d, std::uint64_t limit) : half(std::uint32_t(d / 2)) {
        for (int k = 0; k < 64; ++k) {
            const std::uint64_t power = std::uint64_t(1) << k, m = (power + d - 1) / d;
            if (m > 0xFFFFFFFFu) return;
            if (limit * (m * d - power) < power) {
                multiplier = std::uint32_t(m);
                shift = k;
                return;
            }
        }
    }
    bool valid() const { return shift >= 0; }
};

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

// floor(x / d) for 0 <= x < 256 d as the float product x * reciprocal, truncated: exact when
// the products at the ends of every quotient's range fall on the right side of it (the
// product of two floats is exact in a double, so each check is the float rounding itself).
float ExactReciprocal(std::uint32_t d) {
    if (256.0 * d >= double(1 << 24)) return 0;
    float r = 1.0f / float(d);
    for (int nudge = 0; nudge < 16; ++nudge, r = std::nextafter(r, 1.0f)) {
        bool exact = true;
        for (std::uint32_t k = 0; k < 256 && exact; ++k)
            exact = float(double(k * d) * double(r)) >= float(k) &&
                    float(double(k * d + d - 1) * double(r)) < float(k + 1);
        if (exact) return r;
    }
    return 0;
}

#if defined(MORAVIN_SHRINK_AVX2)
// DownFirstRows' kernels for 256-bit vectors. Adds source pixels down four at a time into the
// pair-interleaved sums (see DownFirstRows); gives the pixels done.
template <bool Start, bool Spill>
__attribute__((target("avx2"))) int AddDownAvx2(const QRgb* row, int width, std::uint16_t* current,
                                                std::uint16_t* next, std::uint16_t share,
                                                std::uint16_t spill) {
    const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i shareWeight = _mm256_set1_epi16(short(share)),
                  spillWeight = _mm256_set1_epi16(short(spill));
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i bytes =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), order);
        const __m256i pixels = _mm256_cvtepu8_epi16(bytes);
        auto* sums = reinterpret_cast<__m256i*>(current + 4 * x);
        __m256i sum = _mm256_mullo_epi16(pixels, shareWeight);
        if constexpr (!Start) sum = _mm256_add_epi16(sum, _mm256_loadu_si256(sums));
        _mm256_storeu_si256(sums, sum);
        if constexpr (Spill)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(next + 4 * x),
                                _mm256_mullo_epi16(pixels, spillWeight));
    }
    return x;
}

int AddDownAvx2(const QRgb* row, int width, std::uint16_t* current, std::uint16_t* next,
                std::uint16_t share, std::uint16_t spill, bool start) {
    if (start)
        return next ? AddDownAvx2<true, true>(row, width, current, next, share, spill)
                    : AddDownAvx2<true, false>(row, width, current, next, share, spill);
    return next ? AddDownAvx2<false, true>(row, width, current, next, share, spill)
                : AddDownAvx2<false, false>(row, width, current, next, share, spill);
}

// The means of output columns a and a + 1 (a even), one in each half: their pairs of sums
// times their weights, divided by the exact total through its checked reciprocal.
template <int Taps>
__attribute__((target("avx2"))) inline __m256i ColumnMeansAvx2(const __m128i* pairs,
                                                               const int* start,
                                                               const std::int16_t* weights,
                                                               int taps, int a, __m256i halves,
                                                               __m256 reciprocal) {
    const int count = Taps > 0 ? Taps : taps;
    const __m128i *left = pairs + start[a], *right = pairs + start[a + 1];
    const auto* w =
        reinterpret_cast<const __m256i*>(weights + std::size_t(a / 2) * std::size_t(count) * 16);
    __m256i sum = halves;
    for (int k = 0; k < count; ++k) {
        const __m256i both = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(left + k)), _mm_loadu_si128(right + k), 1);
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(both, _mm256_loadu_si256(w + k)));
    }
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), reciprocal));
}

// Reduces a completed row of sums across eight output columns at a time and writes them
// opaque; gives the columns done.
template <int Taps>
__attribute__((target("avx2"))) int WriteMeansAvx2(QRgb* line, int width, const std::uint16_t* sums,
                                                   const int* start, const std::int16_t* weights,
                                                   int taps, std::uint32_t half, float reciprocal) {
    const __m256i halves = _mm256_set1_epi32(int(half)),
                  opaque = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256 r = _mm256_set1_ps(reciprocal);
    const auto* pairs = reinterpret_cast<const __m128i*>(sums);
    int o = 0;
    for (; o + 8 <= width; o += 8) {
        const __m256i m0 = ColumnMeansAvx2<Taps>(pairs, start, weights, taps, o, halves, r);
        const __m256i m1 = ColumnMeansAvx2<Taps>(pairs, start, weights, taps, o + 2, halves, r);
        const __m256i m2 = ColumnMeansAvx2<Taps>(pairs, start, weights, taps, o + 4, halves, r);
        const __m256i m3 = ColumnMeansAvx2<Taps>(pairs, start, weights, taps, o + 6, halves, r);
        // The packs work within halves: columns 0 2 4 6 | 1 3 5 7, put back in order.
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(m0, m1), _mm256_packs_epi32(m2, m3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + o),
                            _mm256_or_si256(_mm256_permutevar8x32_epi32(bytes, order), opaque));
    }
    return o;
}

int WriteMeansAvx2(QRgb* line, int width, const std::uint16_t* sums, const int* start,
                   const std::int16_t* weights, int taps, std::uint32_t half, float reciprocal) {
    switch (taps) {
        case 1:
            return WriteMeansAvx2<1>(line, width, sums, start, weights, taps, half, reciprocal);
        case 2:
            return WriteMeansAvx2<2>(line, width, sums, start, weights, taps, half, reciprocal);
        case 3:
            return WriteMeansAvx2<3>(line, width, sums, start, weights, taps, half, reciprocal);
        case 4:
            return WriteMeansAvx2<4>(line, width, sums, start, weights, taps, half, reciprocal);
        default:
            return WriteMeansAvx2<0>(line, width, sums, start, weights, taps, half, reciprocal);
    }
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

// ---------------------------------------------------------------------------------------------
// Float sums, for transparent pictures and ratios whose whole-number weights would overflow.
// How n source cells fall into m output cells (m <= n): cell j's share of each output cell it
// overlaps, as a fraction of that output cell (so the shares of one output cell sum to 1).
struct Overlap {
    int output;
    double share;
};
std::vector<std::vector<Overlap>> overlaps(int n, int m) {
    std::vector<std::vector<Overlap>> cells(static_cast<std::size_t>(n));
    const double step = double(n) / m;  // source cells per output cell, at least 1
    for (int o = 0; o < m; ++o) {
        const double from = o * step, to = o + 1 == m ? double(n) : (o + 1) * step;
        for (int j = int(from); j < n && j < to; ++j) {
            const double covered = std::min(to, j + 1.0) - std::max(from, double(j));
            if (covered > 0) cells[std::size_t(j)].push_back({o, covered / (to - from)});
        }
    }
    return cells;
}

// The four channels of a pixel as floats b, g, r, a; the sums keep them in that order, so
// that one vector operation handles a pixel.
#if defined(__SSE2__)
inline __m128 channels(QRgb c) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), zero), zero));
}
#endif

// Adds one source row into the sums by its share of the output row; colours premultiplied by
// their opacity when there is alpha.
template <bool Alpha>
void addDown(const QRgb* row, int from, int count, float share, float* sums) {
    for (int x = from; x < count; ++x) {
        const QRgb c = row[x];
        const float k = Alpha ? float(c >> 24) * share * (1.0f / 255.0f) : share;
        float* s = sums + 4 * std::size_t(x);
#if defined(__SSE2__)
        const __m128 weights = _mm_set_ps(share, k, k, k);
        _mm_storeu_ps(s, _mm_add_ps(_mm_loadu_ps(s), _mm_mul_ps(channels(c), weights)));
#else
        s[0] += float(c & 0xFF) * k;
        s[1] += float((c >> 8) & 0xFF) * k;
        s[2] += float((c >> 16) & 0xFF) * k;
        s[3] += float(c >> 24) * share;
#endif
    }
}

#if !defined(__SSE2__)
int channel(float v) {
    return std::clamp(int(v + 0.5f), 0, 255);
}
#endif

// Averages the completed sums across into one output row.
template <bool Alpha>
void writeRow(const float* sums, const int* start, const float* weights, int taps, int count,
              QRgb* out) {
    for (int o = 0; o < count; ++o) {
        const float* s = sums + 4 * std::size_t(start[o]);
        const float* w = weights + std::size_t(o) * std::size_t(taps);
#if defined(__SSE2__)
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < taps; ++k)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(s + 4 * k), _mm_set1_ps(w[k])));
        if constexpr (!Alpha) {
            // Rounded, then clamped to bytes by the saturating packs, in b, g, r, a order.
            const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(sum, _mm_set1_ps(0.5f)));
            const __m128i bytes =
                _mm_packus_epi16(_mm_packs_epi32(whole, whole), _mm_setzero_si128());
            out[o] = 0xFF000000u | QRgb(_mm_cvtsi128_si32(bytes));
            continue;
        }
        // Back from premultiplied: the colours are the opacity-weighted means, the opacity the
        // plain mean.
        if (_mm_cvtss_f32(_mm_shuffle_ps(sum, sum, 0xFF)) <= 0.0f) {
            out[o] = 0;
            continue;
        }
        const __m128 scaled =
            _mm_mul_ps(sum, _mm_div_ps(_mm_set1_ps(255.0f), _mm_shuffle_ps(sum, sum, 0xFF)));
        const __m128 means = _mm_shuffle_ps(
            scaled, _mm_shuffle_ps(scaled, sum, _MM_SHUFFLE(3, 3, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
        const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(means, _mm_set1_ps(0.5f)));
        out[o] = QRgb(_mm_cvtsi128_si32(
            _mm_packus_epi16(_mm_packs_epi32(whole, whole), _mm_setzero_si128())));
#else
        float sb = 0, sg = 0, sr = 0, sa = 0;
        for (int k = 0; k < taps; ++k) {
            sb += s[4 * k] * w[k];
            sg += s[4 * k + 1] * w[k];
            sr += s[4 * k + 2] * w[k];
            sa += s[4 * k + 3] * w[k];
        }
        if constexpr (!Alpha) {
            out[o] =
                0xFF000000u | QRgb(channel(sr)) << 16 | QRgb(channel(sg)) << 8 | QRgb(channel(sb));
        } else if (sa <= 0.0f) {
            out[o] = 0;
        } else {
            // Back from premultiplied: the colours are the opacity-weighted means.
            const float k = 255.0f / sa;
            out[o] = qRgba(channel(sr * k), channel(sg * k), channel(sb * k), channel(sa));
        }
#endif
    }
}

#if defined(MORAVIN_SHRINK_AVX2)
// writeRow four output pixels at a time, two a vector, with the same float operations in the
// same order; gives the pixels done.
template <bool Alpha, int Taps>
__attribute__((target("avx2"))) int WriteRowAvx2(const float* sums, const int* start,
                                                 const float* weights, int count, int taps,
                                                 QRgb* out) {
    if constexpr (Taps > 0) taps = Taps;
    const __m256 levels = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f),
                 zero = _mm256_setzero_ps();
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int o = 0;
    for (; o + 4 <= count; o += 4) {
        __m256i means[2];
        for (int i = 0; i < 2; ++i) {
            const int a = o + 2 * i;
            const float *left = sums + 4 * std::size_t(start[a]),
                        *right = sums + 4 * std::size_t(start[a + 1]);
            const float *wl = weights + std::size_t(a) * std::size_t(taps), *wr = wl + taps;
            __m256 sum = zero;
            for (int k = 0; k < taps; ++k) {
                const __m256 s =
                    _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(left + 4 * k)),
                                         _mm_loadu_ps(right + 4 * k), 1);
                const __m256 w = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(wl[k])),
                                                      _mm_set1_ps(wr[k]), 1);
                sum = _mm256_add_ps(sum, _mm256_mul_ps(s, w));
            }
            if constexpr (!Alpha) {
                means[i] = _mm256_cvttps_epi32(_mm256_add_ps(sum, half));
                continue;
            }
            const __m256 opacity = _mm256_permute_ps(sum, 0xFF);
            const __m256 scaled = _mm256_mul_ps(sum, _mm256_div_ps(levels, opacity));
            const __m256 unpremultiplied = _mm256_blend_ps(scaled, sum, 0x88);
            const __m256i whole = _mm256_cvttps_epi32(_mm256_add_ps(unpremultiplied, half));
            // Nothing visible: all zero.
            means[i] = _mm256_and_si256(
                whole, _mm256_castps_si256(_mm256_cmp_ps(opacity, zero, _CMP_GT_OQ)));
        }
        // The packs work within halves: pixels 0 2 | 1 3, put back in order.
        const __m256i words = _mm256_packs_epi32(means[0], means[1]);
        __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
        if constexpr (!Alpha) bytes = _mm256_or_si256(bytes, _mm256_set1_epi32(int(0xFF000000u)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm256_castsi256_si128(bytes));
    }
    return o;
}

template <bool Alpha>
int WriteRowAvx2(const float* sums, const int* start, const float* weights, int taps, int count,
                 QRgb* out) {
    switch (taps) {
        case 2:
            return WriteRowAvx2<Alpha, 2>(sums, start, weights, count, taps, out);
        case 3:
            return WriteRowAvx2<Alpha, 3>(sums, start, weights, count, taps, out);
        case 4:
            return WriteRowAvx2<Alpha, 4>(sums, start, weights, count, taps, out);
        default:
            return WriteRowAvx2<Alpha, 0>(sums, start, weights, count, taps, out);
    }
}

// addDown two pixels a vector, with the same float operations in the same order; gives the
// pixels done. With Start, the row starts the sums (it is the first to fall in their output
// row); with Spill, it also starts the next output row's sums with its spill.
// The weights of two pixels' channels b, g, r, a for a row's part: the part, times the
// opacity for the colours with Alpha (as addDown computes them).
template <bool Alpha>
__attribute__((target("avx2"))) inline __m256 PixelWeightsAvx2(__m256 pixels, __m256 part,
                                                               __m256 level) {
    if constexpr (!Alpha) return part;
    const __m256 k = _mm256_mul_ps(_mm256_mul_ps(_mm256_permute_ps(pixels, 0xFF), part), level);
    return _mm256_blend_ps(k, part, 0x88);
}

template <bool Alpha, bool Start, bool Spill>
__attribute__((target("avx2"))) int AddDownFloatAvx2(const QRgb* row, int count, float share,
                                                     float* sums, float spill, float* next) {
    const __m256 shares = _mm256_set1_ps(share), spills = _mm256_set1_ps(spill),
                 level = _mm256_set1_ps(1.0f / 255.0f);
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        const __m256 c = _mm256_cvtepi32_ps(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x))));
        float* s = sums + 4 * std::size_t(x);
        const __m256 added = _mm256_mul_ps(c, PixelWeightsAvx2<Alpha>(c, shares, level));
        _mm256_storeu_ps(s, Start ? added : _mm256_add_ps(_mm256_loadu_ps(s), added));
        if constexpr (Spill)
            _mm256_storeu_ps(next + 4 * std::size_t(x),
                             _mm256_mul_ps(c, PixelWeightsAvx2<Alpha>(c, spills, level)));
    }
    return x;
}

int AddDownFloatAvx2(const QRgb* row, int count, float share, float* sums, float spill, float* next,
                     bool alpha, bool start) {
    if (alpha) {
        if (next)
            return start
                       ? AddDownFloatAvx2<true, true, true>(row, count, share, sums, spill, next)
                       : AddDownFloatAvx2<true, false, true>(row, count, share, sums, spill, next);
        return start ? AddDownFloatAvx2<true, true, false>(row, count, share, sums, spill, next)
                     : AddDownFloatAvx2<true, false, false>(row, count, share, sums, spill, next);
    }
    if (next)
        return start ? AddDownFloatAvx2<false, true, true>(row, count, share, sums, spill, next)
                     : AddDownFloatAvx2<false, false, true>(row, count, share, sums, spill, next);
    return start ? AddDownFloatAvx2<false, true, false>(row, count, share, sums, spill, next)
                 : AddDownFloatAvx2<false, false, false>(row, count, share, sums, spill, next);
}
#endif

class FloatRows final : public AreaShrinker::Rows {
public:
    FloatRows(int sourceWidth, int sourceHeight, QImage& out);
    void add(const QRgb* row, int y) override;
    void finish() override;

private:
    void finishRow();

    QImage& out_;
    int sourceWidth_;
    bool alpha_;
    // Down: source row y falls in output row rowOf_[y] for rowShare_[y] of that row and in the
    // next for rowSpill_[y]; its pixels are added into the sums (b, g, r, a per source pixel)
    // of the output row they fall in, colours premultiplied by opacity with alpha. Across,
    // once an output row is complete: output column o averages taps_ of those sums from
    // start_[o] with weights_[o * taps_ + k] (which sum to 1).
    std::vector<int> rowOf_;
    std::vector<float> rowShare_, rowSpill_;
    int taps_ = 1;
    std::vector<int> start_;
    std::vector<float> weights_;
    std::vector<float> current_, next_;            // b, g, r, a for each source pixel
    int row_ = 0;                                  // the output row `current_` sums
    bool currentEmpty_ = true, nextEmpty_ = true;  // nothing added yet: the sums are stale
    bool avx2_ = false;
};

FloatRows::FloatRows(int sourceWidth, int sourceHeight, QImage& out)
    : out_(out)
    , sourceWidth_(sourceWidth)
    , alpha_(out.format() == QImage::Format_ARGB32)
    , current_(std::size_t(sourceWidth) * 4)
    , next_(std::size_t(sourceWidth) * 4) {
    const int m = out.width();
    const auto across = overlaps(sourceWidth, m);
    std::vector<std::vector<std::pair<int, double>>> columns(static_cast<std::size_t>(m));
    for (int j = 0; j < sourceWidth; ++j)
        for (const Overlap& o : across[std::size_t(j)])
            columns[std::size_t(o.output)].push_back({j, o.share});
    for (const auto& c : columns) taps_ = std::max(taps_, int(c.size()));
    taps_ = std::min(taps_, sourceWidth);
    start_.resize(std::size_t(m));
    weights_.assign(std::size_t(m) * std::size_t(taps_), 0.0f);
    for (int o = 0; o < m; ++o) {
        const auto& c = columns[std::size_t(o)];
        const int first = std::min(c.front().first, sourceWidth - taps_);
        start_[std::size_t(o)] = first;
        for (const auto& [j, share] : c)
            weights_[std::size_t(o) * std::size_t(taps_) + std::size_t(j - first)] = float(share);
    }
    const auto down = overlaps(sourceHeight, out.height());
    rowOf_.resize(std::size_t(sourceHeight));
    rowShare_.resize(std::size_t(sourceHeight));
    rowSpill_.resize(std::size_t(sourceHeight));
    for (int y = 0; y < sourceHeight; ++y) {
        const auto& cells = down[std::size_t(y)];
        rowOf_[std::size_t(y)] = cells.front().output;
        rowShare_[std::size_t(y)] = float(cells.front().share);
        rowSpill_[std::size_t(y)] = cells.size() > 1 ? float(cells[1].share) : 0.0f;
    }
#if defined(MORAVIN_SHRINK_AVX2)
    avx2_ = __builtin_cpu_supports("avx2");
#endif
}

void FloatRows::finishRow() {
    if (currentEmpty_) std::fill(current_.begin(), current_.end(), 0.0f);
    auto* line = reinterpret_cast<QRgb*>(out_.scanLine(row_));
    int done = 0;
#if defined(MORAVIN_SHRINK_AVX2)
    if (avx2_)
        done = alpha_ ? WriteRowAvx2<true>(current_.data(), start_.data(), weights_.data(), taps_,
                                           out_.width(), line)
                      : WriteRowAvx2<false>(current_.data(), start_.data(), weights_.data(), taps_,
                                            out_.width(), line);
#endif
    const int* start = start_.data() + done;
    const float* weights = weights_.data() + std::size_t(done) * std::size_t(taps_);
    if (alpha_)
        writeRow<true>(current_.data(), start, weights, taps_, out_.width() - done, line + done);
    else
        writeRow<false>(current_.data(), start, weights, taps_, out_.width() - done, line + done);
    std::swap(current_, next_);
    currentEmpty_ = nextEmpty_;
    nextEmpty_ = true;
    ++row_;
}

void FloatRows::add(const QRgb* line, int y) {
    while (row_ < rowOf_[std::size_t(y)]) finishRow();  // the rows above are complete
    const float share = rowShare_[std::size_t(y)], spill = rowSpill_[std::size_t(y)];
    // The pixels from `from` on, after the wide kernel took those before.
    const auto add = [&](std::vector<float>& sums, float part, bool& empty, int from) {
        if (empty) std::fill(sums.begin() + 4 * std::ptrdiff_t(from), sums.end(), 0.0f);
        if (alpha_)
            addDown<true>(line, from, sourceWidth_, part, sums.data());
        else
            addDown<false>(line, from, sourceWidth_, part, sums.data());
        empty = false;
    };
    int done = 0, spilled = 0;
#if defined(MORAVIN_SHRINK_AVX2)
    // A spilling row is the first to fall in the next output row, so it starts those sums.
    if (avx2_ && (spill <= 0.0f || nextEmpty_)) {
        done = AddDownFloatAvx2(line, sourceWidth_, share, current_.data(), spill,
                                spill > 0.0f ? next_.data() : nullptr, alpha_, currentEmpty_);
        if (spill > 0.0f) spilled = done;
    }
#endif
    add(current_, share, currentEmpty_, done);
    if (spill > 0.0f) add(next_, spill, nextEmpty_, spilled);
}

void FloatRows::finish() {
    while (row_ < out_.height()) finishRow();
}

}  // namespace

AreaShrinker::AreaShrinker(int sourceWidth, int sourceHeight, QImage& out)
    : sourceHeight_(sourceHeight) {
    const bool opaque = out.format() != QImage::Format_ARGB32;
    if (opaque && HalfRows::fits(sourceWidth, sourceHeight, out))
        rows_ = std::make_unique<HalfRows>(out);
    else if (opaque && DownFirstRows::fits(sourceWidth, sourceHeight, out))
        rows_ = std::make_unique<DownFirstRows>(sourceWidth, sourceHeight, out);
    else
        rows_ = std::make_unique<FloatRows>(sourceWidth, sourceHeight, out);
}

AreaShrinker::~AreaShrinker() = default;

void AreaShrinker::addRow(const QRgb* row) {
    if (input_ >= sourceHeight_) return;
    rows_->add(row, input_++);
}

void AreaShrinker::finish() {
    if (input_ < sourceHeight_) return;
    rows_->finish();
}

QImage ShrinkByAreaAverage(const QImage& storage, int width, int height) {
    const int w = storage.width(), h = storage.height();
    if (storage.isNull() || width < 1 || height < 1 || width > w || height > h) return {};
    const bool indexed = storage.format() == QImage::Format_Indexed8;
    const QList<QRgb> palette = indexed ? storage.colorTable() : QList<QRgb>();
    bool alpha = storage.format() == QImage::Format_ARGB32;
    for (QRgb c : palette) alpha = alpha || qAlpha(c) != 255;
    QImage out(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) return {};
    AreaShrinker shrinker(w, h, out);
    std::vector<QRgb> converted(indexed ? std::size_t(w) : 0);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(storage.constScanLine(y));
        if (indexed) {
            const uchar* in = storage.constScanLine(y);
            for (int x = 0; x < w; ++x)
                converted[std::size_t(x)] = in[x] < palette.size() ? palette[in[x]] : qRgb(0, 0, 0);
            line = converted.data();
        }
        shrinker.addRow(line);
    }
    shrinker.finish();
    return out;
}

}  // namespace moravin
