#pragma once
// How the source cells of an axis fall into the output cells of a shrink: as whole numbers of
// a common unit where the sums stay exact, as fractions otherwise, and the divisions that turn
// exact sums into rounded means.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace moravin::shrink {

// Whole-number weights. Along an axis of n source cells shrunk to m, measured in units of
// 1/(m/g) of a source cell (g = gcd(n, m)): every source cell is `unit` = m/g units long and
// every output cell `total` = n/g, so each overlap is a whole number of units and the weights
// of one output cell sum to `total`. Sums of such weights are exact, and so is the mean.
struct WholeAxis {
    std::int64_t total, unit;
    WholeAxis(int n, int m) : total(n / std::gcd(n, m)), unit(m / std::gcd(n, m)) {}
    std::int64_t overlap(std::int64_t j, std::int64_t o) const {
        return std::max<std::int64_t>(
            0, std::min((j + 1) * unit, (o + 1) * total) - std::max(j * unit, o * total));
    }
    int firstSource(int o) const { return int(o * total / unit); }
    int lastSource(int o) const { return int(((o + 1) * total - 1) / unit); }
    int outputOf(int j) const { return int(j * unit / total); }
};

// Source row y adds into output row rowOf[y] with weight share[y], and into the next output
// row with spill[y] (0 when it ends inside its own).
struct DownWeights {
    std::vector<int> rowOf;
    std::vector<std::uint16_t> share, spill;
    DownWeights(const WholeAxis& axis, int n)
        : rowOf(std::size_t(n)), share(std::size_t(n)), spill(std::size_t(n)) {
        for (int y = 0; y < n; ++y) {
            const int o = axis.outputOf(y);
            rowOf[std::size_t(y)] = o;
            share[std::size_t(y)] = std::uint16_t(axis.overlap(y, o));
            spill[std::size_t(y)] = std::uint16_t(axis.overlap(y, o + 1));
        }
    }
};

// floor((x + d / 2) / d) for every x + d / 2 <= limit, as ((x + d / 2) * multiplier) >> shift
// with a 32-bit multiplier: exact when limit * (multiplier * d - 2^shift) < 2^shift.
struct ExactDivision {
    std::uint32_t half = 0, multiplier = 0;
    int shift = -1;
    ExactDivision(std::uint64_t d, std::uint64_t limit) : half(std::uint32_t(d / 2)) {
        for (int k = 0; k < 64; ++k) {
            const std::uint64_t power = std::uint64_t(1) << k, m = (power + d - 1) / d;
            if (m > 0xFFFFFFFFu) return;
            if (limit * (m * d - power) < power) {
                multiplier = std::uint32_t(m);
                shift = k;
                return;
            }
        }
    }
    bool valid() const { return shift >= 0; }
};

// floor(x / d) for 0 <= x < 256 d as the float product x * reciprocal, truncated: exact when
// the products at the ends of every quotient's range fall on the right side of it (the
// product of two floats is exact in a double, so each check is the float rounding itself).
// 0 when no float reciprocal is exact.
float ExactReciprocal(std::uint32_t d);

// How n source cells fall into m output cells (m <= n): cell j's share of each output cell it
// overlaps, as a fraction of that output cell (so the shares of one output cell sum to 1).
struct Overlap {
    int output;
    double share;
};
std::vector<std::vector<Overlap>> overlaps(int n, int m);

}  // namespace moravin::shrink
