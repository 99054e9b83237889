#include "imaging/effect_batch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace moravin {

namespace {

Box Intersect(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

Box Shift(const Box& box, int dx, int dy) {
    return {box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
}

QRect ToRect(const Box& box) {
    return QRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
}

Box ToBox(const QRect& rect) {
    return {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
}

// A copy clipped to the frame and the surface, in pixels of both.
struct ClippedCopy {
    Box from, to;
    bool inPlace() const { return from == to; }
};

std::optional<ClippedCopy> Clip(int frameWidth, int frameHeight, const QImage& target,
                                const BoxCopy& copy) {
    const int dx = copy.to.left - copy.from.left;
    const int dy = copy.to.top - copy.from.top;
    const Box from = Intersect(copy.from, Box{0, 0, frameWidth, frameHeight});
    const Box to = Intersect(Shift(from, dx, dy), Box{0, 0, target.width(), target.height()});
    if (to.empty()) return std::nullopt;
    return ClippedCopy{Shift(to, -dx, -dy), to};
}

// The union of many rectangles, merged pairwise (adding them one by one costs the square of
// their number).
QRegion UnionOf(const std::vector<QRect>& rects) {
    std::vector<QRegion> regions(rects.begin(), rects.end());
    while (regions.size() > 1) {
        std::vector<QRegion> merged;
        merged.reserve(regions.size() / 2 + 1);
        for (std::size_t i = 0; i + 1 < regions.size(); i += 2)
            merged.push_back(regions[i] | regions[i + 1]);
        if (regions.size() % 2) merged.push_back(regions.back());
        regions.swap(merged);
    }
    return regions.empty() ? QRegion() : regions.front();
}

// Whether the region covers all of the rectangle (a region's rectangles never overlap).
bool Covers(const QRegion& region, const QRect& rect) {
    qint64 covered = 0;
    for (const QRect& r : region) {
        const QRect common = r & rect;
        covered += qint64(common.width()) * common.height();
    }
    return covered == qint64(rect.width()) * rect.height();
}

// Copies of at least this many bytes a row go rectangle by rectangle; narrower ones in place
// go row by row across all of them, so that hundreds of thin columns pass over the memory once
// instead of once a column.
constexpr std::size_t kNarrowRowBytes = 256;

// Copies a short run of bytes: the lines of a Ven Blind are a few pixels wide, and a call to
// memcpy for each would cost more than the copy.
inline void CopyShort(uchar* to, const uchar* from, std::size_t bytes) {
    for (; bytes >= 8; bytes -= 8, to += 8, from += 8) std::memcpy(to, from, 8);
    if (bytes >= 4) {
        std::memcpy(to, from, 4);
        bytes -= 4, to += 4, from += 4;
    }
    for (; bytes > 0; --bytes) *to++ = *from++;
}

// The rows of a composed frame.
class FrameRows {
public:
    explicit FrameRows(const QImage& frame)
        : bits_(frame.constBits())
        , stride_(std::size_t(frame.bytesPerLine()))
        , bytesPerPixel_(std::size_t(frame.depth() / 8)) {}
    // Writes `bytes` of the frame's row y from column x on to `to`.
    void copy(uchar* to, int x, int y, std::size_t bytes, bool narrow) const {
        const uchar* from = bits_ + std::size_t(y) * stride_ + std::size_t(x) * bytesPerPixel_;
        if (narrow)
            CopyShort(to, from, bytes);
        else
            std::memcpy(to, from, bytes);  // the frame is another image: never overlapping
    }

private:
    const uchar* bits_;
    std::size_t stride_, bytesPerPixel_;
};

// The rows of the frame a placed picture stands for: the background, with the picture's
// rows where it lies (an indexed picture's through its colour table, as drawing it would).
class PlacedRows {
public:
    explicit PlacedRows(const PlacedPicture& placed)
        : bits_(placed.picture.constBits())
        , stride_(std::size_t(placed.picture.bytesPerLine()))
        , x0_(placed.x)
        , y0_(placed.y)
        , width_(placed.picture.width())
        , height_(placed.picture.height())
        , background_(placed.background)
        , indexed_(placed.picture.format() == QImage::Format_Indexed8) {
        if (!indexed_) return;
        const QList<QRgb> table = placed.picture.colorTable();
        colours_.fill(0xFF000000u);  // indices beyond the table show black
        for (qsizetype i = 0; i < table.size() && i < 256; ++i)
            colours_[std::size_t(i)] = table[i] | 0xFF000000u;
    }
    void copy(uchar* to, int x, int y, std::size_t bytes, bool narrow) const {
        auto* out = reinterpret_cast<QRgb*>(to);
        const int pixels = int(bytes / sizeof(QRgb));
        const int row = y - y0_;
        if (row < 0 || row >= height_) {
            std::fill_n(out, pixels, background_);
            return;
        }
        // [0, begin) background, [begin, end) the picture, [end, pixels) background.
        const int begin = std::clamp(x0_ - x, 0, pixels);
        const int end = std::clamp(x0_ + width_ - x, begin, pixels);
        std::fill_n(out, begin, background_);
        if (end > begin) {
            const int column = x + begin - x0_;
            const uchar* line = bits_ + std::size_t(row) * stride_;
            if (indexed_) {
                for (int i = begin; i < end; ++i) out[i] = colours_[line[column + i - begin]];
            } else {
                const uchar* from = line + std::size_t(column) * sizeof(QRgb);
                const std::size_t run = std::size_t(end - begin) * sizeof(QRgb);
                if (narrow)
                    CopyShort(to + std::size_t(begin) * sizeof(QRgb), from, run);
                else
                    std::memcpy(to + std::size_t(begin) * sizeof(QRgb), from, run);
            }
        }
        std::fill_n(out + end, pixels - end, background_);
    }

private:
    const uchar* bits_;
    std::size_t stride_;
    int x0_, y0_, width_, height_;
    QRgb background_;
    bool indexed_;
    std::array<QRgb, 256> colours_{};
};

// Copies pieces whose destinations do not overlap, so in any order.
template <class Rows>
void CopyPieces(const Rows& frame, QImage& target, const std::vector<ClippedCopy>& pieces) {
    const auto bytesPerPixel = std::size_t(target.depth() / 8);
    uchar* const targetBits = target.bits();  // detaches once, not once a row
    const auto targetStride = std::size_t(target.bytesPerLine());
    auto rowOf = [&](const ClippedCopy& c, int y) {
        return targetBits + std::size_t(c.to.top + y) * targetStride +
               std::size_t(c.to.left) * bytesPerPixel;
    };
    std::vector<const ClippedCopy*> narrow;
    for (const ClippedCopy& c : pieces) {
        const std::size_t bytes = std::size_t(c.to.right - c.to.left) * bytesPerPixel;
        if (c.inPlace() && bytes < kNarrowRowBytes) {
            narrow.push_back(&c);
            continue;
        }
        for (int y = 0; y < c.to.bottom - c.to.top; ++y)
            frame.copy(rowOf(c, y), c.from.left, c.from.top + y, bytes, false);
    }
    // Narrow pieces side by side (a band of the same rows) go row by row across the band.
    for (std::size_t first = 0; first < narrow.size();) {
        const Box& band = narrow[first]->to;
        std::size_t end = first + 1;
        while (end < narrow.size() && narrow[end]->to.top == band.top &&
               narrow[end]->to.bottom == band.bottom)
            ++end;
        for (int y = 0; y < band.bottom - band.top; ++y)
            for (std::size_t k = first; k < end; ++k) {
                const ClippedCopy& c = *narrow[k];
                frame.copy(rowOf(c, y), c.from.left, c.from.top + y,
                           std::size_t(c.to.right - c.to.left) * bytesPerPixel, true);
            }
        first = end;
    }
}

template <class Rows>
QRegion DrawBatch(const Rows& frame, int frameWidth, int frameHeight, QImage& target,
                  std::span<const EffectStepRects> steps) {
    std::vector<ClippedCopy> clipped;
    bool allInPlace = true;
    for (const EffectStepRects& step : steps)
        for (const BoxCopy& copy : step.copies)
            if (const auto c = Clip(frameWidth, frameHeight, target, copy)) {
                clipped.push_back(*c);
                allInPlace = allInPlace && c->inPlace();
            }
    if (clipped.empty()) return {};

    std::vector<ClippedCopy> pieces;
    QRegion written;
    if (allInPlace) {
        // Every copy takes the frame's pixels to where they are: the order does not matter,
        // and a pixel many copies write needs copying once.
        std::vector<QRect> rects;
        rects.reserve(clipped.size());
        for (const ClippedCopy& c : clipped) rects.push_back(ToRect(c.to));
        written = UnionOf(rects);
        for (const QRect& r : written) pieces.push_back(ClippedCopy{ToBox(r), ToBox(r)});
    } else {
        // The last copy writing a pixel decides it: from the end backwards, each copy keeps
        // the part no later copy has taken.
        for (auto c = clipped.rbegin(); c != clipped.rend(); ++c) {
            const QRect to = ToRect(c->to);
            if (Covers(written, to)) continue;
            const int dx = c->to.left - c->from.left, dy = c->to.top - c->from.top;
            for (const QRect& r : QRegion(to) - written) {
                const Box part = ToBox(r);
                pieces.push_back(ClippedCopy{Shift(part, -dx, -dy), part});
            }
            written += to;
        }
    }
    CopyPieces(frame, target, pieces);
    return written;
}

}  // namespace

QRegion DrawStepBatch(const QImage& frame, QImage& target, std::span<const EffectStepRects> steps) {
    return DrawBatch(FrameRows(frame), frame.width(), frame.height(), target, steps);
}

QRegion DrawStepBatch(const PlacedPicture& frame, QImage& target,
                      std::span<const EffectStepRects> steps) {
    return DrawBatch(PlacedRows(frame), frame.width, frame.height, target, steps);
}

}  // namespace moravin
