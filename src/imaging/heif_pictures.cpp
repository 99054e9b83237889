#include "imaging/heif_pictures.h"

#include <algorithm>
#include <cstring>

// Recognising a HEIF file. Its decoding (heif_decode.cpp) runs only in the decoder process,
// so the program itself never loads libheif and its codecs.

namespace moravin {

namespace {

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

bool isHeifBrand(std::span<const std::uint8_t> brand) {
    static const char* const brands[] = {"heic", "heix", "heim", "heis", "hevc",
                                         "hevx", "mif1", "msf1", "avif", "avis"};
    for (const char* b : brands)
        if (std::memcmp(brand.data(), b, 4) == 0) return true;
    return false;
}

}  // namespace

bool LooksLikeHeif(std::span<const std::uint8_t> head) {
    // An "ftyp" box first: its size, the type, a major brand, a minor version, then the
    // compatible brands up to the box's end.
    if (head.size() < 16 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
    const std::uint32_t boxSize = be32(head, 0);
    if (boxSize < 16 || boxSize % 4 != 0) return false;
    if (isHeifBrand(head.subspan(8, 4))) return true;
    const std::size_t end = std::min<std::size_t>(boxSize, head.size());
    for (std::size_t at = 16; at + 4 <= end; at += 4)
        if (isHeifBrand(head.subspan(at, 4))) return true;
    return false;
}
}  // namespace moravin
