#pragma once
// The 256-bit kernels of the whole-number sums (shrink_whole_rows.cpp), for processors with
// AVX2; the caller checks for it and does the pixels past the count given back.

#include "imaging/shrink_rows.h"

#include <QRgb>

#include <cstdint>

#if defined(MORAVIN_SHRINK_AVX2)
namespace moravin::shrink {

// Adds source pixels down four at a time into the pair-interleaved sums of the output row
// (current) and, when next is not null, starts the next output row's sums with the spill;
// start: the row is the first to fall in current's output row. Gives the pixels done.
int AddDownAvx2(const QRgb* row, int width, std::uint16_t* current, std::uint16_t* next,
                std::uint16_t share, std::uint16_t spill, bool start);

// Reduces a completed row of sums across eight output columns at a time, divides them through
// the checked reciprocal of their total and writes them opaque; gives the columns done.
int WriteMeansAvx2(QRgb* line, int width, const std::uint16_t* sums, const int* start,
                   const std::int16_t* weights, int taps, std::uint32_t half, float reciprocal);

}  // namespace moravin::shrink
#endif
