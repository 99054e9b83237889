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

QRect ToRect(const Box& box) { return QRect(box.left, box.top, box.right - box.left, box.bottom - box.top); }

Box ToBox(const QRect& rect) { return {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1}; }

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

// Copies pieces whose destinations do not overlap, so in any order.
void CopyPieces(const QImage& frame, QImage& target, const std::vector<ClippedCopy>& pieces) {
    const auto bytesPerPixel = std::size_t(target.depth() / 8);
    uchar* const targetBits = target.bits();  // detaches once, not once a row
    const uchar* const frameBits = frame.constBits();
    const auto targetStride = std::size_t(target.bytesPerLine());
    const auto frameStride = std::size_t(frame.bytesPerLine());
    auto row = [&](const ClippedCopy& c, int y) {
        const std::size_t bytes = std::size_t(c.to.right - c.to.left) * bytesPerPixel;
        uchar* to = targetBits + std::size_t(c.to.top + y) * targetStride +
                    std::size_t(c.to.left) * bytesPerPixel;
        const uchar* from = frameBits + std::size_t(c.from.top + y) * frameStride +
                            std::size_t(c.from.left) * bytesPerPixel;
        if (bytes == 4)
            std::memcpy(to, from, 4);  // the one-pixel lines of the Ven Blinds
        else
            std::memcpy(to, from, bytes);  // the frame is another image: never overlapping
    };
    std::vector<const ClippedCopy*> narrow;
    for (const ClippedCopy& c : pieces) {
        if (c.inPlace() && std::size_t(c.to.right - c.to.left) * bytesPerPixel < kNarrowRowBytes) {
            narrow.push_back(&c);
            continue;
        }
        for (int y = 0; y < c.to.bottom - c.to.top; ++y) row(c, y);
    }
    if (narrow.empty()) return;
    int top = narrow.front()->to.top, bottom = narrow.front()->to.bottom;
    for (const ClippedCopy* c : narrow) {
        top = std::min(top, c->to.top);
        bottom = std::max(bottom, c->to.bottom);
    }
    for (int y = top; y < bottom; ++y)
        for (const ClippedCopy* c : narrow)
            if (y >= c->to.top && y < c->to.bottom) row(*c, y - c->to.top);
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
