#pragma once
// Decoding of one picture file under the format code its signature gave. Runs on any thread:
// it touches nothing but its arguments. A JPEG, and a PNG of the kinds png_stream.h reads, is
// not decoded here: only its header is read, and the buffer decodes it later, from the file
// held open, at the scale it needs.

#include <QImage>

#include <memory>
#include <string>

#include "imaging/decode_cancel.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_formats.h"
#include "imaging/png_stream.h"
#include "platform/regular_file.h"

namespace moravin {

struct DecodedPicture {
    QImage image;  // storage form (picture_pixels.h); null for a JPEG
    std::shared_ptr<const JpegSource> jpegSource;  // a JPEG: decode later from here with jpegInfo
    JpegInfo jpegInfo;
    std::shared_ptr<const RegularFile> pngFile;  // a PNG: decode later from here with pngInfo
    PngStreamInfo pngInfo;
    int width = 0;
    int height = 0;
    int depth = 0;
    int imageCount = 1;
};

// Throws PictureBufferError. file: the picture, opened as a regular file; path: its name, for
// the readers that open it again. imageNumber: 0 or 1 for the first image, n for the n-th.
// A raised cancel ends the decode soon with LoadAbandoned.
DecodedPicture DecodePictureFile(RegularFile file, const std::string& path,
                                 const PictureSignature& signature, int imageNumber,
                                 const DecodeCancel& cancel = {});

// The whole picture of a PNG held for a reduced decode, read by the image plugin from the same
// file (not the name, which may have changed hands since).
DecodedPicture DecodeHeldPng(const RegularFile& file, int headerDepth,
                             const DecodeCancel& cancel = {});

}  // namespace moravin
