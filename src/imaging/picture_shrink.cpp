#include "imaging/picture_shrink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace moravin {
namespace {

using Sum = AreaShrinker::Sum;

AxisShares axisShares(int n, int m) {
    AxisShares s;
    s.first.resize(std::size_t(n));
    s.part.resize(std::size_t(n));
    const double step = double(n) / m;  // source cells per output cell, at least 1
    for (int j = 0; j < n; ++j) {
        const int o = std::min(m - 1, int(std::floor(j / step)));
        const double end = (o + 1) * step;  // where output o ends, in source cells
        s.first[std::size_t(j)] = o;
        s.part[std::size_t(j)] = o + 1 >= m || j + 1 <= end ? 1.0f : float(end - j);
    }
    return s;
}

std::vector<AreaShrinker::Column> columnsOf(const AxisShares& xs, int m) {
    std::vector<AreaShrinker::Column> columns(std::size_t(m), AreaShrinker::Column{0, 0, 1.0f, 0.0f});
    const int n = int(xs.first.size());
    for (int j = 0; j < n;) {
        const int o = xs.first[std::size_t(j)];
        int e = j;
        while (e < n && xs.first[std::size_t(e)] == o) ++e;
        AreaShrinker::Column& c = columns[std::size_t(o)];
        c.begin = j;
        c.end = e;
        c.lastShare = xs.part[std::size_t(e - 1)];
        if (c.lastShare < 1.0f && o + 1 < m) columns[std::size_t(o + 1)].spillShare = 1.0f - c.lastShare;
        j = e;
    }
    return columns;
}

// Sums one source row over each output column: whole pixels in integers, the shared ones by
// their share; colours premultiplied by their opacity when there is alpha.
__attribute__((target_clones("avx2", "default"))) void sumAcross(const QRgb* row, const AreaShrinker::Column* columns,
                                                                      int count, bool alpha, Sum* out) {
    const auto add = [alpha](Sum& s, QRgb p, float w) {
        const float a = alpha ? float(qAlpha(p)) : 255.0f;
        const float k = alpha ? a / 255.0f : 1.0f;
        s.b += float(qBlue(p)) * k * w;
        s.g += float(qGreen(p)) * k * w;
        s.r += float(qRed(p)) * k * w;
        s.a += a * w;
    };
    for (int o = 0; o < count; ++o) {
        const AreaShrinker::Column& c = columns[o];
        const int whole = c.lastShare < 1.0f ? c.end - 1 : c.end;
        std::uint32_t b = 0, g = 0, r = 0, a = 0;
        if (alpha) {
            for (int j = c.begin; j < whole; ++j) {
                const QRgb p = row[j];
                const std::uint32_t pa = qAlpha(p);
                b += std::uint32_t(qBlue(p)) * pa;
                g += std::uint32_t(qGreen(p)) * pa;
                r += std::uint32_t(qRed(p)) * pa;
                a += pa;
            }
        } else {
            for (int j = c.begin; j < whole; ++j) {
                const QRgb p = row[j];
                b += qBlue(p);
                g += qGreen(p);
                r += qRed(p);
            }
            a = 255u * std::uint32_t(whole - c.begin);
        }
        const float scale = alpha ? 1.0f / 255.0f : 1.0f;
        Sum s{float(b) * scale, float(g) * scale, float(r) * scale, float(a)};
        if (whole < c.end) add(s, row[whole], c.lastShare);
        if (c.spillShare > 0.0f) add(s, row[c.begin - 1], c.spillShare);
        out[o] = s;
    }
}

void addDown(const Sum* across, int count, float share, Sum* sums) {
    for (int o = 0; o < count; ++o) {
        sums[o].b += across[o].b * share;
        sums[o].g += across[o].g * share;
        sums[o].r += across[o].r * share;
        sums[o].a += across[o].a * share;
    }
}

int channel(float v) { return std::clamp(int(v + 0.5f), 0, 255); }

void writeRow(const std::vector<Sum>& sums, float area, bool alpha, QRgb* out) {
    for (std::size_t x = 0; x < sums.size(); ++x) {
        const Sum& s = sums[x];
        if (!alpha) {
            out[x] = qRgb(channel(s.r / area), channel(s.g / area), channel(s.b / area));
        } else if (s.a <= 0.0f) {
            out[x] = 0;
        } else {
            // Back from premultiplied: the colours are the opacity-weighted means.
            const float k = 255.0f / s.a;
            out[x] = qRgba(channel(s.r * k), channel(s.g * k), channel(s.b * k), channel(s.a / area));
        }
    }
}

}  // namespace

AreaShrinker::AreaShrinker(int sourceWidth, int sourceHeight, QImage& out)
    : out_(out),
      sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      alpha_(out.format() == QImage::Format_ARGB32),
      ys_(axisShares(sourceHeight, out.height())),
      columns_(columnsOf(axisShares(sourceWidth, out.width()), out.width())),
      area_(float(double(sourceWidth) / out.width() * (double(sourceHeight) / out.height()))),
      // A share that spills over always has a next cell (axisShares), so width sums suffice.
      across_(std::size_t(out.width())),
      current_(std::size_t(out.width())),
      next_(std::size_t(out.width())) {}

void AreaShrinker::finishRow() {
    writeRow(current_, area_, alpha_, reinterpret_cast<QRgb*>(out_.scanLine(row_)));
    std::swap(current_, next_);
    std::fill(next_.begin(), next_.end(), Sum{});
    ++row_;
}

void AreaShrinker::addRow(const QRgb* line) {
    if (input_ >= sourceHeight_) return;
    const int o = ys_.first[std::size_t(input_)];
    while (row_ < o) finishRow();  // the rows above are complete
    const float share = ys_.part[std::size_t(input_)];
    const int width = out_.width();
    sumAcross(line, columns_.data(), width, alpha_, across_.data());
    addDown(across_.data(), width, share, current_.data());
    if (share < 1.0f) addDown(across_.data(), width, 1.0f - share, next_.data());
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
