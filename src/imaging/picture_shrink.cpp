#include "imaging/picture_shrink.h"

#include <algorithm>
#include <cmath>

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

// Adds one source row, as premultiplied colours, into the output row's sums.
__attribute__((target_clones("avx2", "default"))) void addRow(const QRgb* row, int count, const AxisShares& xs,
                                                                   float rowShare, bool alpha, Sum* sums) {
    for (int x = 0; x < count; ++x) {
        const QRgb p = row[x];
        const float a = alpha ? float(qAlpha(p)) : 255.0f;
        const float k = alpha ? a / 255.0f : 1.0f;
        const float b = float(qBlue(p)) * k, g = float(qGreen(p)) * k, r = float(qRed(p)) * k;
        const int o = xs.first[std::size_t(x)];
        const float w = xs.part[std::size_t(x)] * rowShare;
        Sum& s = sums[o];
        s.b += b * w;
        s.g += g * w;
        s.r += r * w;
        s.a += a * w;
        const float rest = rowShare - w;
        if (rest > 0.0f) {
            Sum& t = sums[o + 1];
            t.b += b * rest;
            t.g += g * rest;
            t.r += r * rest;
            t.a += a * rest;
        }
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
      xs_(axisShares(sourceWidth, out.width())),
      ys_(axisShares(sourceHeight, out.height())),
      area_(float(double(sourceWidth) / out.width() * (double(sourceHeight) / out.height()))),
      // A share that spills over always has a next cell (axisShares), so width sums suffice.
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
    moravin::addRow(line, sourceWidth_, xs_, share, alpha_, current_.data());
    if (share < 1.0f) moravin::addRow(line, sourceWidth_, xs_, 1.0f - share, alpha_, next_.data());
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
