#pragma once
// The 256-bit kernels of the float sums (shrink_float_rows.cpp), for processors with AVX2:
// the same float operations in the same order as the plain kernels, so that the results are
// the same; the caller checks for AVX2 and does the pixels past the count given back.

#include "imaging/shrink_rows.h"

#include <QRgb>

#if defined(MORAVIN_SHRINK_AVX2)
namespace moravin::shrink {

// writeRow four output pixels at a time, two a vector; gives the pixels done.
template <bool Alpha>
int WriteRowAvx2(const float* sums, const int* start, const float* weights, int taps, int count,
                 QRgb* out);

// addDown two pixels a vector; gives the pixels done. With start, the row starts the sums (it
// is the first to fall in their output row); with next not null, it also starts the next
// output row's sums with its spill.
int AddDownFloatAvx2(const QRgb* row, int count, float share, float* sums, float spill, float* next,
                     bool alpha, bool start);

}  // namespace moravin::shrink
#endif
