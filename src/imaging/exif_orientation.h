#pragma once
// The orientation a camera records in a picture's EXIF block (tag 0x0112): how the stored
// pixels must be turned to show the picture the right way up. Read from the APP1 segment the
// JPEG decoder keeps while it reads the header, so that knowing it costs no second decode.
// Every offset in the block is checked against its size: a block can be hostile.

#include <QImage>
#include <QSize>

#include <cstddef>

namespace moravin {

// 1 (as stored) to 8, as EXIF numbers them; 1 for a block that is not EXIF, is damaged, or
// names a value outside 1 to 8.
int ExifOrientation(const unsigned char* app1, std::size_t size);

// Orientations 5 to 8 swap width and height.
bool OrientationSwapsSides(int orientation);
QSize OrientedSize(QSize stored, int orientation);

// The picture turned the right way up (the image itself when the orientation is 1).
QImage ApplyOrientation(const QImage& stored, int orientation);

}  // namespace moravin
