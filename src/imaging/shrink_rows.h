#pragma once
// The ways AreaShrinker keeps its sums, behind one interface, each in a file of its own:
// shrink_half_rows.cpp (a 2x2 box at exactly half the size), shrink_whole_rows.cpp (exact
// whole numbers where the ratios allow it) and shrink_float_rows.cpp (floats otherwise).

#include "imaging/picture_shrink.h"

#include <QImage>

#include <memory>

// Wider kernels where the processor has them, chosen when the shrinker is made.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define MORAVIN_SHRINK_AVX2 1
#endif

namespace moravin {

class AreaShrinker::Rows {
public:
    virtual ~Rows() = default;
    // Source row y, the rows arriving from top to bottom.
    virtual void add(const QRgb* row, int y) = 0;
    // Writes the rows still open, once every source row has been added.
    virtual void finish() = 0;
};

namespace shrink {

// Opaque pictures of exactly twice the output's width and height.
bool HalfRowsFit(int sourceWidth, int sourceHeight, const QImage& out);
std::unique_ptr<AreaShrinker::Rows> MakeHalfRows(QImage& out);

// Opaque pictures whose whole-number weights fit in 16-bit sums.
bool DownFirstRowsFit(int sourceWidth, int sourceHeight, const QImage& out);
std::unique_ptr<AreaShrinker::Rows> MakeDownFirstRows(int sourceWidth, int sourceHeight,
                                                      QImage& out);

// Any picture: float sums, colours averaged by their opacity for Format_ARGB32.
std::unique_ptr<AreaShrinker::Rows> MakeFloatRows(int sourceWidth, int sourceHeight, QImage& out);

}  // namespace shrink
}  // namespace moravin
