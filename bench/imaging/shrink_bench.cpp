// The area-average shrinker against the float code it replaced (kept here as the reference),
// on the screen fits of real wallpapers: 2560x1600 JPEGs to 1728x1080, 3840x2160 PNGs to
// 1920x1080 (exactly half), 5120x2880 PNGs to 1920x1080 (8:3) and 4000x3000 photographs to
// 1440x1080, opaque and transparent; and one uneven ratio of another kind. The rows come from
// a 16-row buffer, as a decoder hands them out. Prints the ratio of the medians per case.

#include <benchmark/benchmark.h>

#include "median_reporter.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/picture_shrink.h"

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
    return _mm_cvtepi32_ps(
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), zero), zero));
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

int channel(float v) {
    return std::clamp(int(v + 0.5f), 0, 255);
}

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
            out[o] =
                0xFF000000u | QRgb(channel(sr)) << 16 | QRgb(channel(sg)) << 8 | QRgb(channel(sb));
        } else if (sa <= 0.0f) {
            out[o] = 0;
        } else {
            // Back from premultiplied: the colours are the opacity-weighted means.
            const float k = 255.0f / sa;
            out[o] = qRgba(channel(sr * k), channel(sg * k), channel(sb * k), channel(sa));
        }
    }
}

// The shrinker as it was: float sums of b, g, r, a for every source pixel, the taps across
// taken once an output row is complete.
class FloatShrinker {
public:
    FloatShrinker(int sourceWidth, int sourceHeight, QImage& out);
    void addRow(const QRgb* row);
    void finish();

private:
    void finishRow();

    QImage& out_;
    int sourceWidth_, sourceHeight_;
    bool alpha_;
    std::vector<int> rowOf_;
    std::vector<float> rowShare_, rowSpill_;
    int taps_ = 1;
    std::vector<int> start_;
    std::vector<float> weights_;
    std::vector<float> current_, next_;
    int row_ = 0;
    int input_ = 0;
};

FloatShrinker::FloatShrinker(int sourceWidth, int sourceHeight, QImage& out)
    : out_(out)
    , sourceWidth_(sourceWidth)
    , sourceHeight_(sourceHeight)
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
}

void FloatShrinker::finishRow() {
    auto* line = reinterpret_cast<QRgb*>(out_.scanLine(row_));
    if (alpha_)
        writeRow<true>(current_.data(), start_.data(), weights_.data(), taps_, out_.width(), line);
    else
        writeRow<false>(current_.data(), start_.data(), weights_.data(), taps_, out_.width(), line);
    std::swap(current_, next_);
    std::fill(next_.begin(), next_.end(), 0.0f);
    ++row_;
}

void FloatShrinker::addRow(const QRgb* line) {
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

void FloatShrinker::finish() {
    if (input_ < sourceHeight_) return;
    while (row_ < out_.height()) finishRow();
}

struct Case {
    int sw, sh, w, h;
};
constexpr Case kCases[] = {
    {2560, 1600, 1728, 1080},
    {3840, 2160, 1920, 1080},
    {5120, 2880, 1920, 1080},
    {4000, 3000, 1440, 1080},
    // A 5640x3172 JPEG decoded at half size, its ratio down too fine for 16-bit sums.
    {2820, 1586, 1920, 1080}};
constexpr int kBufferRows = 16;

std::string Name(const char* kind, const Case& c, bool alpha) {
    return std::string(kind) + "/" + std::to_string(c.sw) + "x" + std::to_string(c.sh) + "_to_" +
           std::to_string(c.w) + "x" + std::to_string(c.h) + (alpha ? "/alpha" : "/opaque");
}

std::vector<QRgb> Rows(int width, bool alpha) {
    std::vector<QRgb> rows(std::size_t(width) * kBufferRows);
    std::mt19937 random{unsigned(width)};
    for (QRgb& p : rows) p = alpha ? QRgb(random()) : QRgb(random()) | 0xFF000000u;
    return rows;
}

template <typename Shrinker>
void Shrink(benchmark::State& state, Case c, bool alpha) {
    const std::vector<QRgb> rows = Rows(c.sw, alpha);
    QImage out(c.w, c.h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (auto _ : state) {
        Shrinker shrinker(c.sw, c.sh, out);
        for (int y = 0; y < c.sh; ++y)
            shrinker.addRow(rows.data() + std::size_t(c.sw) * std::size_t(y % kBufferRows));
        shrinker.finish();
        benchmark::DoNotOptimize(out.constBits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * c.sw * c.sh);
}

}  // namespace

int main(int argc, char** argv) {
    for (const bool alpha : {false, true})
        for (const Case& c : kCases) {
            benchmark::RegisterBenchmark(
                Name("Shrink", c, alpha).c_str(),
                [c, alpha](benchmark::State& s) { Shrink<moravin::AreaShrinker>(s, c, alpha); })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(9)
                ->ReportAggregatesOnly(true);
            benchmark::RegisterBenchmark(
                Name("FloatReference", c, alpha).c_str(),
                [c, alpha](benchmark::State& s) { Shrink<FloatShrinker>(s, c, alpha); })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(9)
                ->ReportAggregatesOnly(true);
        }
    moravin::MedianReporter reporter;
    moravin::RunInterleaved(argc, argv, reporter);
    for (const bool alpha : {false, true})
        for (const Case& c : kCases)
            reporter.printRatio(Name("Shrink", c, alpha).c_str(),
                                Name("FloatReference", c, alpha).c_str(), 0.33);
    return 0;
}
