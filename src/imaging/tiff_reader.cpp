/*
 * Checks a TIFF header, then finds directory entries by walking them in the header's byte order.
 * The bytes are not copied and must outlive the reader.
 */
#include "imaging/tiff_reader.h"

namespace moravin {

std::optional<TiffReader> TiffReader::open(const unsigned char* data, std::size_t size) {
    // Eight bytes cover the header, so u16(2) here and u32(4) in firstDirectory() stay in range.
    if (!data || size < 8) return std::nullopt;
    bool bigEndian = false;
    if (data[0] == 'M' && data[1] == 'M')
        bigEndian = true;
    else if (!(data[0] == 'I' && data[1] == 'I'))
        return std::nullopt;
    const TiffReader reader(data, size, bigEndian);
    if (reader.u16(2) != 42) return std::nullopt;
    return reader;
}

std::uint16_t TiffReader::u16(std::size_t at) const {
    return bigEndian_ ? std::uint16_t(data_[at] << 8 | data_[at + 1])
                      : std::uint16_t(data_[at + 1] << 8 | data_[at]);
}

std::uint32_t TiffReader::u32(std::size_t at) const {
    // Widening before the shift keeps a top byte of 0x80 or more out of an int's sign bit.
    return bigEndian_ ? std::uint32_t(data_[at]) << 24 | std::uint32_t(data_[at + 1]) << 16 |
                            std::uint32_t(data_[at + 2]) << 8 | data_[at + 3]
                      : std::uint32_t(data_[at + 3]) << 24 | std::uint32_t(data_[at + 2]) << 16 |
                            std::uint32_t(data_[at + 1]) << 8 | data_[at];
}

std::optional<std::size_t> TiffReader::entry(std::size_t directory, std::uint16_t tag) const {
    if (!has(directory, 2)) return std::nullopt;
    const std::uint16_t count = u16(directory);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = directory + 2 + std::size_t(i) * 12;
        // A count larger than the data ends the walk here; a match is returned with its 12 bytes
        // known readable.
        if (!has(at, 12)) return std::nullopt;
        if (u16(at) == tag) return at;
    }
    return std::nullopt;
}

}  // namespace moravin
