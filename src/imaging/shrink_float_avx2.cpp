/*
 * Does the two inner steps of an area-averaging shrink with AVX2. AddDownFloatAvx2 adds a source
 * row, weighted, into float sums of four values a pixel (blue, green, red, alpha), and
 * WriteRowAvx2 averages neighbouring sums across into finished pixels. With alpha, colours are
 * summed multiplied by their opacity and divided by it again on writing. Both return how many
 * pixels they handled, and the remainder is the caller's. The functions are compiled for AVX2
 * whatever the build's flags, so they may be called only on a processor that has it.
 */
#include "imaging/shrink_float_avx2.h"

#if defined(MORAVIN_SHRINK_AVX2)
#include <immintrin.h>

#include <cstddef>

namespace moravin::shrink {
namespace {

template <bool Alpha, int Taps>
__attribute__((target("avx2"))) int WriteRowAvx2(const float* sums, const int* start,
                                                 const float* weights, int count, int taps,
                                                 QRgb* out) {
    // A fixed Taps makes the inner loop's length a compile-time constant; 0 keeps the length
    // passed in.
    if constexpr (Taps > 0) taps = Taps;
    const __m256 levels = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f),
                 zero = _mm256_setzero_ps();
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int o = 0;
    // Four pixels a turn, so a count of 10 returns 8 and leaves two to the caller.
    for (; o + 4 <= count; o += 4) {
        __m256i means[2];
        for (int i = 0; i < 2; ++i) {
            const int a = o + 2 * i;
            // Pixel a reads taps consecutive sums from column start[a], all of which must exist.
            // The weights lie taps to a pixel, so the right pixel's follow the left one's
            // directly.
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
            // Undoes the opacity weighting. Blue 200 at alpha 128, averaged evenly with a
            // transparent pixel, arrives as 50.2 with opacity 64, and 50.2 * 255 / 64 gives 200
            // again. Opacity 0 yields infinity or NaN here, which the mask below clears.
            const __m256 scaled = _mm256_mul_ps(sum, _mm256_div_ps(levels, opacity));
            // 0x88 picks the fourth value of each half, so alpha itself stays unscaled.
            const __m256 unpremultiplied = _mm256_blend_ps(scaled, sum, 0x88);
            const __m256i whole = _mm256_cvttps_epi32(_mm256_add_ps(unpremultiplied, half));
            // Nothing visible: all zero.
            means[i] = _mm256_and_si256(
                whole, _mm256_castps_si256(_mm256_cmp_ps(opacity, zero, _CMP_GT_OQ)));
        }
        // The packs work within halves: pixels 0 2 | 1 3, put back in order.
        const __m256i words = _mm256_packs_epi32(means[0], means[1]);
        // The packs also clamp to 0..255, so a sum rounded slightly above 255 does not wrap.
        // Taking elements 0, 4, 1, 5 puts pixels 0 to 3 into the low half, the only part stored.
        __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
        if constexpr (!Alpha) bytes = _mm256_or_si256(bytes, _mm256_set1_epi32(int(0xFF000000u)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm256_castsi256_si128(bytes));
    }
    return o;
}

// The weights of two pixels' channels b, g, r, a for a row's part: the part, times the
// opacity for the colours with Alpha (as addDown computes them).
template <bool Alpha>
__attribute__((target("avx2"))) inline __m256 PixelWeightsAvx2(__m256 pixels, __m256 part,
                                                               __m256 level) {
    if constexpr (!Alpha) return part;
    // For alpha 128 and a part of 0.5 the colour weight is 128 * 0.5 / 255, about 0.251: blue 200
    // adds 50.2, while alpha adds 64.
    const __m256 k = _mm256_mul_ps(_mm256_mul_ps(_mm256_permute_ps(pixels, 0xFF), part), level);
    return _mm256_blend_ps(k, part, 0x88);
}

// Start overwrites sums, so they need no clearing before the first row. Spill also sets next to
// the row's part for the following output row, overwriting it as well; rows added there later must
// therefore not use Start. An opaque blue 200 with share 0.3 and spill 0.1 adds 60 to sums and
// sets 20 in next.
template <bool Alpha, bool Start, bool Spill>
__attribute__((target("avx2"))) int AddDownFloatAvx2(const QRgb* row, int count, float share,
                                                     float* sums, float spill, float* next) {
    const __m256 shares = _mm256_set1_ps(share), spills = _mm256_set1_ps(spill),
                 level = _mm256_set1_ps(1.0f / 255.0f);
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        // Loads exactly eight bytes, two pixels, so nothing past the row is read; an odd last
        // pixel is left to the caller.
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

}  // namespace

// Here taps comes before count, while the inner template takes count first; both are int, so the
// compiler would not notice a swap.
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

// The template's body is in this source file, so both forms are instantiated here for callers
// elsewhere to link to.
template int WriteRowAvx2<true>(const float*, const int*, const float*, int, int, QRgb*);
template int WriteRowAvx2<false>(const float*, const int*, const float*, int, int, QRgb*);

// Turns the flags into template arguments once per row, which keeps these choices out of the pixel
// loop. A null next means no spill, and spill is then ignored.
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
    // Without alpha the fourth value is summed like a colour, but WriteRowAvx2 replaces it with
    // 0xFF.
    if (next)
        return start ? AddDownFloatAvx2<false, true, true>(row, count, share, sums, spill, next)
                     : AddDownFloatAvx2<false, false, true>(row, count, share, sums, spill, next);
    return start ? AddDownFloatAvx2<false, true, false>(row, count, share, sums, spill, next)
                 : AddDownFloatAvx2<false, false, false>(row, count, share, sums, spill, next);
}

}  // namespace moravin::shrink
#endif
