#pragma once
// The item boxes of a HEIF file, checked before libheif sees them. libheif 1.15 aborts the whole
// process (a failed assertion) when a derived picture ('iden', 'iovl', and a grid's tiles through
// them) names an item that is missing or not a picture it decodes, and spends time quadratic in
// the depth of nested derivations while reading the file, and it allocates a grid's or an
// overlay's canvas at the size its own description gives. Such files are refused here as
// corrupt, and so are item boxes too damaged to tell (cut short, given twice, of unknown
// versions); anything else is left to libheif's own errors, so every well-formed file it
// decodes still decodes.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace moravin {

// Reads exactly out.size() bytes at `offset`; false when the file does not hold them.
using PositionedRead = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Derivations nested deeper than this are refused: a photograph's grid of tiles is one level, an
// identity-transformed grid two, and its alpha grid's tiles three.
inline constexpr int kMaxHeifDerivationDepth = 16;

// An 'iinf' or 'iref' box larger than this is refused rather than read (a grid of a million
// tiles needs about 20 MB).
inline constexpr std::uint64_t kMaxHeifItemBoxBytes = 64ull << 20;

struct HeifItemFault {
    std::string what;
    bool tooLarge = false;  // a derived picture's canvas above the pixel limit
};

// Why the items of the HEIF file of `fileSize` bytes must not reach libheif, or nothing when they
// may. Reads only box headers, the 'pitm', 'iinf', 'iref' and 'iloc' boxes of each top-level
// 'meta', and the few bytes that give the canvas size of each grid and overlay the primary
// picture is made of: libheif allocates that canvas whatever size the picture claims, so one
// above `maxPixels` is refused.
std::optional<HeifItemFault> FindHeifItemFault(std::uint64_t fileSize, const PositionedRead& read,
                                               std::int64_t maxPixels);

}  // namespace moravin
