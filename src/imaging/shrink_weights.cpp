/*
 * Finds a float factor that can replace division by a whole number, and the fractions in which an
 * axis's source cells spread over its output cells.
 */
#include "imaging/shrink_weights.h"

#include <cmath>

namespace moravin::shrink {

float ExactReciprocal(std::uint32_t d) {
    // Below this bound every dividend is under 2^24, so a float holds it exactly.
    if (256.0 * d >= double(1 << 24)) return 0;
    float r = 1.0f / float(d);
    for (int nudge = 0; nudge < 16; ++nudge, r = std::nextafter(r, 1.0f)) {
        bool exact = true;
        for (std::uint32_t k = 0; k < 256 && exact; ++k)
            exact = float(double(k * d) * double(r)) >= float(k) &&
                    float(double(k * d + d - 1) * double(r)) < float(k + 1);
        if (exact) return r;
    }
    return 0;
}

std::vector<std::vector<Overlap>> overlaps(int n, int m) {
    std::vector<std::vector<Overlap>> cells(static_cast<std::size_t>(n));
    const double step = double(n) / m;  // source cells per output cell, at least 1
    for (int o = 0; o < m; ++o) {
        const double from = o * step, to = o + 1 == m ? double(n) : (o + 1) * step;
        for (int j = int(from); j < n && j < to; ++j) {
            const double covered = std::min(to, j + 1.0) - std::max(from, double(j));
            // Shrinking 5 cells to 2 gives a step of 2.5, so cell 2 puts 0.5 / 2.5 = 0.2 into both
            // outputs, lower output first.
            if (covered > 0) cells[std::size_t(j)].push_back({o, covered / (to - from)});
        }
    }
    return cells;
}

}  // namespace moravin::shrink
