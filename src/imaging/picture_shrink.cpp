#include "imaging/picture_shrink.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace moravin {
namespace {

// How the source cells of one axis fall into the output cells when n cells shrink to m: cell j
// lies in output first[j] for the share part[j] and in the next output for the rest.
struct AxisShares {
    std::vector<int> first;
    std::vector<float> part;
};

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

struct Sum {
    float b = 0, g = 0, r = 0, a = 0;
};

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

QImage ShrinkByAreaAverage(const QImage& storage, int width, int height) {
    const int w = storage.width(), h = storage.height();
    if (storage.isNull() || width < 1 || height < 1 || width > w || height > h) return {};
    const bool indexed = storage.format() == QImage::Format_Indexed8;
    const QList<QRgb> palette = indexed ? storage.colorTable() : QList<QRgb>();
    bool alpha = storage.format() == QImage::Format_ARGB32;
    for (QRgb c : palette) alpha = alpha || qAlpha(c) != 255;
    QImage out(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) return {};
    const AxisShares xs = axisShares(w, width), ys = axisShares(h, height);
    const float area = float(double(w) / width * (double(h) / height));
    // A share that spills over always has a next cell (axisShares), so width sums suffice.
    std::vector<Sum> current(static_cast<std::size_t>(width)), next(static_cast<std::size_t>(width));
    std::vector<QRgb> converted(indexed ? std::size_t(w) : 0);
    const auto finishRow = [&](int at) {
        writeRow(current, area, alpha, reinterpret_cast<QRgb*>(out.scanLine(at)));
        std::swap(current, next);
        next.assign(std::size_t(width), Sum{});
    };
    int row = 0;  // the output row `current` sums
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(storage.constScanLine(y));
        if (indexed) {
            const uchar* in = storage.constScanLine(y);
            for (int x = 0; x < w; ++x) converted[std::size_t(x)] = in[x] < palette.size() ? palette[in[x]] : qRgb(0, 0, 0);
            line = converted.data();
        }
        const int o = ys.first[std::size_t(y)];
        for (; row < o; ++row) finishRow(row);  // the rows above are complete
        const float share = ys.part[std::size_t(y)];
        addRow(line, w, xs, share, alpha, current.data());
        if (share < 1.0f) addRow(line, w, xs, 1.0f - share, alpha, next.data());
    }
    for (; row < height; ++row) finishRow(row);
    return out;
}

}  // namespace moravin
