/*
 * Shrinks opaque rows in two stages: source rows are weighted down into 16-bit sums, then a
 * completed row of sums is weighted across, divided and stored as pixels. Both stages share one
 * layout, two neighbouring pixels interleaved channel by channel, which the first writes and the
 * second's multiply-add reads. The entry points at the end turn run-time arguments into template
 * instances. Each stage stops at the last full vector, and the caller goes on from the count it
 * gets back.
 */
#include "imaging/shrink_whole_avx2.h"

#if defined(MORAVIN_SHRINK_AVX2)
#include <immintrin.h>

#include <cstddef>

namespace moravin::shrink {
namespace {

template <bool Start, bool Spill>
__attribute__((target("avx2"))) int AddDownAvx2(const QRgb* row, int width, std::uint16_t* current,
                                                std::uint16_t* next, std::uint16_t share,
                                                std::uint16_t spill) {
    // Turns b0 g0 r0 a0 b1 g1 r1 a1 into b0 b1 g0 g1 r0 r1 a0 a1, for each of the two pairs.
    const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i shareWeight = _mm256_set1_epi16(short(share)),
                  spillWeight = _mm256_set1_epi16(short(spill));
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i bytes =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), order);
        const __m256i pixels = _mm256_cvtepu8_epi16(bytes);
        auto* sums = reinterpret_cast<__m256i*>(current + 4 * x);
        // Keeping the low 16 bits loses nothing: the caller's fit test holds an output row's
        // weights to 128 in total, so a sum reaches at most 255 * 128 = 32640. That also stays
        // positive when the multiply-add later reads it as signed.
        __m256i sum = _mm256_mullo_epi16(pixels, shareWeight);
        // A starting row overwrites instead, because the buffer still holds the sums of an earlier
        // output row.
        if constexpr (!Start) sum = _mm256_add_epi16(sum, _mm256_loadu_si256(sums));
        _mm256_storeu_si256(sums, sum);
        // Stored without adding: a row that spills is the first to reach the next output row.
        if constexpr (Spill)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(next + 4 * x),
                                _mm256_mullo_epi16(pixels, spillWeight));
    }
    return x;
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
    // Columns a and a + 1 share a block of 16 weights per pair, so with 2 taps column 6 starts at
    // 3 * 2 * 16 = 96.
    const auto* w =
        reinterpret_cast<const __m256i*>(weights + std::size_t(a / 2) * std::size_t(count) * 16);
    // Starting from half the total makes the truncation below round half up.
    __m256i sum = halves;
    for (int k = 0; k < count; ++k) {
        const __m256i both = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(left + k)), _mm_loadu_si128(right + k), 1);
        // Each 32-bit lane gains one channel's two neighbouring pixels times their weights.
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(both, _mm256_loadu_si256(w + k)));
    }
    // With a total of 25, a sum of 63 plus 12 is 75 and must give exactly 3; the reciprocal was
    // checked at such boundaries, so truncating the product is the exact quotient.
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
    // Steps of eight keep each column passed on even, as the paired weights require.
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

}  // namespace

// A null next selects the instance that never touches it or the spill weight.
int AddDownAvx2(const QRgb* row, int width, std::uint16_t* current, std::uint16_t* next,
                std::uint16_t share, std::uint16_t spill, bool start) {
    if (start)
        return next ? AddDownAvx2<true, true>(row, width, current, next, share, spill)
                    : AddDownAvx2<true, false>(row, width, current, next, share, spill);
    return next ? AddDownAvx2<false, true>(row, width, current, next, share, spill)
                : AddDownAvx2<false, false>(row, width, current, next, share, spill);
}

int WriteMeansAvx2(QRgb* line, int width, const std::uint16_t* sums, const int* start,
                   const std::int16_t* weights, int taps, std::uint32_t half, float reciprocal) {
    // Common small tap counts get loops of fixed length; 0 stands for a count read at run time.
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

}  // namespace moravin::shrink
#endif
