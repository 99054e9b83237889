#pragma once
// PNG pictures decoded a row at a time, straight into the size they are shown at: each row
// goes into an area-averaging shrinker as it is inflated, so a photograph that is fitted to the
// screen never exists at its full size. Only true-colour pictures (with or without alpha, 8 or
// 16 bits) stored without interlacing and without an orientation are read here, the 8-bit RGB
// and RGBA ones by our own row reader (png_rows.h), the others with libpng; every other kind is
// decoded whole by the image plugin, which knows them all.

#include <QImage>

#include <memory>

#include "imaging/decode_cancel.h"
#include "platform/regular_file.h"

namespace moravin {

struct PngStreamInfo {
    int width = 0;
    int height = 0;
    bool alpha = false;       // kept as ARGB32 (an alpha channel or a transparent colour)
    bool streamable = false;  // this kind is decoded here; else by the plugin
};

// Reads the header (through the first chunks before the picture data); throws
// PictureBufferError (CorruptData) when libpng refuses it.
PngStreamInfo ReadPngStreamInfo(const RegularFile& file);

// The memory of a reduced decode, taken on the calling thread: width x height, RGB32 or ARGB32.
QImage PreparePngShrink(const PngStreamInfo& info, int width, int height);
// Decodes the whole file into target (at most the picture's size), area-averaged; throws
// PictureBufferError (CorruptData) when the data cannot be read to the end, LoadAbandoned once
// cancel is raised.
void DecodePngShrunkInto(const RegularFile& file, const PngStreamInfo& info, QImage& target,
                         const DecodeCancel& cancel = {});

}  // namespace moravin
