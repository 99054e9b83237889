#include "imaging/exif_orientation.h"

#include <QTransform>

#include <cstdint>
#include <cstring>

namespace moravin {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

struct Reader {
    const unsigned char* data;
    std::size_t size;
    bool bigEndian;

    bool has(std::size_t offset, std::size_t count) const {
        return offset <= size && count <= size - offset;
    }
    std::uint16_t u16(std::size_t at) const {
        return bigEndian ? std::uint16_t(data[at] << 8 | data[at + 1])
                         : std::uint16_t(data[at + 1] << 8 | data[at]);
    }
    std::uint32_t u32(std::size_t at) const {
        return bigEndian ? std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 |
                               std::uint32_t(data[at + 2]) << 8 | data[at + 3]
                         : std::uint32_t(data[at + 3]) << 24 | std::uint32_t(data[at + 2]) << 16 |
                               std::uint32_t(data[at + 1]) << 8 | data[at];
    }
};

}  // namespace

int ExifOrientation(const unsigned char* app1, std::size_t size) {
    // "Exif\0\0", then a TIFF header: byte order, 42, the offset of the first directory.
    if (!app1 || size < 6 + 8 || std::memcmp(app1, "Exif\0\0", 6) != 0) return 1;
    const unsigned char* tiff = app1 + 6;
    const std::size_t tiffSize = size - 6;
    Reader r{tiff, tiffSize, false};
    if (tiff[0] == 'M' && tiff[1] == 'M')
        r.bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return 1;
    if (r.u16(2) != 42) return 1;
    const std::uint32_t directory = r.u32(4);
    if (!r.has(directory, 2)) return 1;
    const std::uint16_t entries = r.u16(directory);
    // Only the first directory (the main picture's) is read: nothing to follow, so no loops.
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = std::size_t(directory) + 2 + std::size_t(i) * 12;
        if (!r.has(entry, 12)) return 1;
        if (r.u16(entry) != kOrientationTag) continue;
        if (r.u16(entry + 2) != kShortType || r.u32(entry + 4) != 1) return 1;
        const int value = r.u16(entry + 8);  // a single short sits at the start of the value field
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

bool OrientationSwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

QSize OrientedSize(QSize stored, int orientation) {
    return OrientationSwapsSides(orientation) ? stored.transposed() : stored;
}

QImage ApplyOrientation(const QImage& stored, int orientation) {
    switch (orientation) {
        case 2:
            return stored.mirrored(true, false);
        case 3:
            return stored.transformed(QTransform().rotate(180));
        case 4:
            return stored.mirrored(false, true);
        case 5:
            return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
        case 6:
            return stored.transformed(QTransform().rotate(90));
        case 7:
            return stored.transformed(QTransform().rotate(-90)).mirrored(true, false);
        case 8:
            return stored.transformed(QTransform().rotate(-90));
        default:
            return stored;
    }
}

}  // namespace moravin
