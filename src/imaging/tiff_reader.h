#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace moravin {

// Reads a TIFF structure (as EXIF holds one) in its own byte order, every read bounds-checked
// by the caller through has() or by entry().
class TiffReader {
public:
    // A reader for a TIFF header (byte order, 42, first directory offset) at data, if it is one.
    static std::optional<TiffReader> open(const unsigned char* data, std::size_t size);

    bool has(std::size_t offset, std::size_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    std::uint16_t u16(std::size_t at) const;
    std::uint32_t u32(std::size_t at) const;
    // The offset of the first directory, the main picture's.
    std::size_t firstDirectory() const { return u32(4); }
    // The offset of the first 12-byte entry of tag in the directory at offset, if any.
    std::optional<std::size_t> entry(std::size_t directory, std::uint16_t tag) const;

private:
    TiffReader(const unsigned char* data, std::size_t size, bool bigEndian)
        : data_(data), size_(size), bigEndian_(bigEndian) {}

    const unsigned char* data_;
    std::size_t size_;
    bool bigEndian_;
};

}  // namespace moravin
