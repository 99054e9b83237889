#pragma once
// The rows of an 8-bit RGB or RGBA PNG stored without interlacing, read straight from the file:
// the chunks are checked (CRC), the picture data is inflated with zlib a row at a time and
// unfiltered here, a pixel per vector operation (the system's libpng unfilters a byte at a
// time, which costs more than the inflating). Other kinds are libpng's (png_stream.cpp).

#include <QImage>

#include <cstdint>
#include <functional>

#include "imaging/decode_cancel.h"
#include "platform/regular_file.h"

namespace moravin {

// Hands each row, as QRgb values (ARGB32 unpremultiplied: opaque for RGB, transparent where
// an RGB picture's transparent colour is), to `row` from top to bottom. False when the file is
// not of this kind (the caller reads it otherwise); throws PictureBufferError (CorruptData)
// when its data is damaged or cut, LoadAbandoned once cancel is raised.
bool ReadPngRows(const RegularFile& file, int width, int height,
                 const std::function<void(const QRgb*)>& row, const DecodeCancel& cancel = {});

}  // namespace moravin
