// Arbitrary bytes as a JPEG's APP1 segment: the orientation is always one of 1 to 8, and a
// picture turned by it keeps its pixels.

#include <QImage>

#include <cstddef>
#include <cstdint>

#include "imaging/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int orientation = moravin::ExifOrientation(data, size);
    if (orientation < 1 || orientation > 8) __builtin_trap();
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(0xff102030);
    const QImage turned = moravin::ApplyOrientation(picture, orientation);
    if (turned.size() != moravin::OrientedSize(picture.size(), orientation)) __builtin_trap();
    return 0;
}
