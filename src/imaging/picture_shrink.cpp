#include "imaging/picture_shrink.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace moravin {
namespace {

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
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), zero), zero));
}
#endif

// Adds one source row into the sums by its share of the output row; colours premultiplied by
// their opacity when there is alpha.
template <bool Alpha>
void addDown(const QRgb* row, int count, float share, float* sums) {
    for (int x = 0; x < count; ++x) {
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

int channel(float v) { return std::clamp(int(v + 0.5f), 0, 255); }

// Averages the completed sums across into one output row.
template <bool Alpha>
void writeRow(const float* sums, const int* start, const float* weights, int taps, int count, QRgb* out) {
    for (int o = 0; o < count; ++o) {
        const float* s = sums + 4 * std::size_t(start[o]);
        const float* w = weights + std::size_t(o) * std::size_t(taps);
#if defined(__SSE2__)
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < taps; ++k) sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(s + 4 * k), _mm_set1_ps(w[k])));
        if constexpr (!Alpha) {
            // Rounded, then clamped to bytes by the saturating packs, in b, g, r, a order.
            const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(sum, _mm_set1_ps(0.5f)));
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), _mm_setzero_si128());
            out[o] = 0xFF000000u | QRgb(_mm_cvtsi128_si32(bytes));
            continue;
        }
        alignas(16) float v[4];
        _mm_store_ps(v, sum);
        const float sb = v[0], sg = v[1], sr = v[2], sa = v[3];
#else
        float sb = 0, sg = 0, sr = 0, sa = 0;
        for (int k = 0; k < taps; ++k) {
            sb += s[4 * k] * w[k];
            sg += s[4 * k + 1] * w[k];
            sr += s[4 * k + 2] * w[k];
            sa += s[4 * k + 3] * w[k];
        }
#endif
        if constexpr (!Alpha) {
            out[o] = 0xFF000000u | QRgb(channel(sr)) << 16 | QRgb(channel(sg)) << 8 | QRgb(channel(sb));
        } else if (sa <= 0.0f) {
            out[o] = 0;
        } else {
            // Back from premultiplied: the colours are the opacity-weighted means.
            const float k = 255.0f / sa;
            out[o] = qRgba(channel(sr * k), channel(sg * k), channel(sb * k), channel(sa));
        }
    }
}

}  // namespace

AreaShrinker::AreaShrinker(int sourceWidth, int sourceHeight, QImage& out)
    : out_(out),
      sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      alpha_(out.format() == QImage::Format_ARGB32),
      current_(std::size_t(sourceWidth) * 4),
      next_(std::size_t(sourceWidth) * 4) {
    const int m = out.width();
    const auto across = overlaps(sourceWidth, m);
    std::vector<std::vector<std::pair<int, double>>> columns(static_cast<std::size_t>(m));
    for (int j = 0; j < sourceWidth; ++j)
        for (const Overlap& o : across[std::size_t(j)]) columns[std::size_t(o.output)].push_back({j, o.share});
    for (const auto& c : columns) taps_ = std::max(taps_, int(c.size()));
    taps_ = std::min(taps_, sourceWidth);
    start_.resize(std::size_t(m));
    weights_.assign(std::size_t(m) * std::size_t(taps_), 0.0f);
    for (int o = 0; o < m; ++o) {
        const auto& c = columns[std::size_t(o)];
        const int first = std::min(c.front().first, sourceWidth - taps_);
        start_[std::size_t(o)] = first;
        for (const auto& [j, share] : c) weights_[std::size_t(o) * std::size_t(taps_) + std::size_t(j - first)] = float(share);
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
}

void AreaShrinker::finishRow() {
    auto* line = reinterpret_cast<QRgb*>(out_.scanLine(row_));
    if (alpha_)
        writeRow<true>(current_.data(), start_.data(), weights_.data(), taps_, out_.width(), line);
    else
        writeRow<false>(current_.data(), start_.data(), weights_.data(), taps_, out_.width(), line);
    std::swap(current_, next_);
    std::fill(next_.begin(), next_.end(), 0.0f);
    ++row_;
}

void AreaShrinker::addRow(const QRgb* line) {
    if (input_ >= sourceHeight_) return;
    const std::size_t y = std::size_t(input_);
    while (row_ < rowOf_[y]) finishRow();  // the rows above are complete
    const auto add = [&](std::vector<float>& sums, float share) {
        if (alpha_)
            addDown<true>(line, sourceWidth_, share, sums.data());
        else
            addDown<false>(line, sourceWidth_, share, sums.data());
    };
    add(current_, rowShare_[y]);
    if (rowSpill_[y] > 0.0f) add(next_, rowSpill_[y]);
    ++input_;
}

void AreaShrinker::finish() {
    if (input_ < sourceHeight_) return;
    while (row_ < out_.height()) finishRow();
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
            for (int x = 0; x < w; ++x) converted[std::size_t(x)] = in[x] < palette.size() ? palette[in[x]] : qRgb(0, 0, 0);
            line = converted.data();
        }
        shrinker.addRow(line);
    }
    shrinker.finish();
    return out;
}

}  // namespace moravin
