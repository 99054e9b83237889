#include "imaging/effect_batch.h"

#include <algorithm>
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

std::optional<ClippedCopy> Clip(const QImage& frame, const QImage& target, const BoxCopy& copy) {
    const int dx = copy.to.left - copy.from.left;
    const int dy = copy.to.top - copy.from.top;
    const Box from = Intersect(copy.from, Box{0, 0, frame.width(), frame.height()});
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

// Copies pieces whose destinations do not overlap, so in any order.
void CopyPieces(const QImage& frame, QImage& target, const std::vector<ClippedCopy>& pieces) {
    const auto bytesPerPixel = std::size_t(target.depth() / 8);
    uchar* const targetBits = target.bits();  // detaches once, not once a row
    const uchar* const frameBits = frame.constBits();
    const auto targetStride = std::size_t(target.bytesPerLine());
    const auto frameStride = std::size_t(frame.bytesPerLine());
    auto rowOf = [&](const ClippedCopy& c, int y, uchar*& to, const uchar*& from) {
        to = targetBits + std::size_t(c.to.top + y) * targetStride +
             std::size_t(c.to.left) * bytesPerPixel;
        from = frameBits + std::size_t(c.from.top + y) * frameStride +
               std::size_t(c.from.left) * bytesPerPixel;
    };
    std::vector<const ClippedCopy*> narrow;
    for (const ClippedCopy& c : pieces) {
        const std::size_t bytes = std::size_t(c.to.right - c.to.left) * bytesPerPixel;
        if (c.inPlace() && bytes < kNarrowRowBytes) {
            narrow.push_back(&c);
            continue;
        }
        for (int y = 0; y < c.to.bottom - c.to.top; ++y) {
            uchar* to;
            const uchar* from;
            rowOf(c, y, to, from);
            std::memcpy(to, from, bytes);  // the frame is another image: never overlapping
        }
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
                uchar* to;
                const uchar* from;
                rowOf(*narrow[k], y, to, from);
                CopyShort(to, from,
                          std::size_t(narrow[k]->to.right - narrow[k]->to.left) * bytesPerPixel);
            }
        first = end;
    }
}

}  // namespace

QRegion DrawStepBatch(const QImage& frame, QImage& target, std::span<const EffectStepRects> steps) {
    std::vector<ClippedCopy> clipped;
    bool allInPlace = true;
    for (const EffectStepRects& step : steps)
        for (const BoxCopy& copy : step.copies)
            if (const auto c = Clip(frame, target, copy)) {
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

}  // namespace moravin
