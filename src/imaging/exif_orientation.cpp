#include "imaging/exif_orientation.h"

#include <QTransform>

#include <cstdint>
#include <cstring>

#include "imaging/tiff_reader.h"

namespace moravin {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

}  // namespace

int ExifOrientation(const unsigned char* app1, std::size_t size) {
    // "Exif\0\0", then a TIFF header: byte order, 42, the offset of the first directory.
    if (!app1 || size < 6 + 8 || std::memcmp(app1, "Exif\0\0", 6) != 0) return 1;
    const unsigned char* tiff = app1 + 6;
    const std::size_t tiffSize = size - 6;
    const auto reader = TiffReader::open(tiff, tiffSize);
    if (!reader) return 1;
    const TiffReader& r = *reader;
    // Only the first directory (the main picture's) is read: nothing to follow, so no loops.
    const auto entry = r.entry(r.firstDirectory(), kOrientationTag);
    if (!entry || r.u16(*entry + 2) != kShortType || r.u32(*entry + 4) != 1) return 1;
    const int value = r.u16(*entry + 8);  // a single short sits at the start of the value field
    return value >= 1 && value <= 8 ? value : 1;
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
