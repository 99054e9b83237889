#include "imaging/shrink_float_avx2.h"
#include "imaging/shrink_rows.h"
#include "imaging/shrink_weights.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace moravin::shrink {
namespace {

// Float sums, for transparent pictures and ratios whose whole-number weights would overflow.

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

std::unique_ptr<AreaShrinker::Rows> MakeFloatRows(int sourceWidth, int sourceHeight, QImage& out) {
    return std::make_unique<FloatRows>(sourceWidth, sourceHeight, out);
}

}  // namespace moravin::shrink
