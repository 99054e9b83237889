#pragma once
// Decoding of one picture file's bytes under the format code its signature gave. Runs on any
// thread: it touches nothing but its arguments. A JPEG is not decoded here: only its header is
// read, and the buffer decodes it later at the scale it needs.

#include <QByteArray>
#include <QImage>

#include "imaging/jpeg_codec.h"
#include "imaging/picture_formats.h"

namespace moravin {

struct DecodedPicture {
    QImage image;        // storage form (picture_pixels.h); null for a JPEG
    bool jpeg = false;   // decode later from the bytes with jpegInfo
    JpegInfo jpegInfo;
    QByteArray jpegData;  // the file's bytes, for the later decode
    int width = 0;
    int height = 0;
    int depth = 0;
    int imageCount = 1;
};

// Throws PictureBufferError. imageNumber: 0 or 1 for the first image, n for the n-th.
DecodedPicture DecodePicture(const QByteArray& data, const PictureSignature& signature, int imageNumber);
// The same from a file: the plugins read it directly (no copy of the whole file in memory).
DecodedPicture DecodePictureFile(const QString& path, const PictureSignature& signature, int imageNumber);

}  // namespace moravin
