#pragma once
// HEIF pictures (HEIC from phones, and AVIF) through libheif, as pictures of format code 9.
// The file is read through its descriptor only as far as libheif asks (no whole-file copy);
// the picture's size is checked against the pixel limit before any pixel is decoded; the
// picture comes out turned the right way up (the file's rotation and mirroring applied), so
// its reported size is the displayed one.

#include <QImage>

#include <cstdint>
#include <functional>
#include <span>

#include "platform/regular_file.h"

namespace moravin {

// The name code 9 carries for these pictures, beside the image plugins' names.
inline constexpr const char* kHeifFormatName = "heif";

// True for an ISO base-media file whose brands name a HEIF still picture (heic, heix, heim,
// heis, mif1, msf1, avif, ...).
bool LooksLikeHeif(std::span<const std::uint8_t> head);

struct HeifPicture {
    QImage image;  // Format_RGB32, or Format_ARGB32 with an alpha channel
    int width = 0;
    int height = 0;
};

// Decodes in this process. `onSize`, when given, hears the picture's size once it is known to be
// within the limit, before any pixel is decoded. Throws PictureBufferError: NotThisFormat,
// TooLarge, CorruptData, UnsupportedCompression (a codec this libheif lacks) or OutOfMemory.
// The program decodes through DecodeHeifIsolated (heif_isolated_decode.h) instead: this runs in
// the decoder process and under the fuzzer.
HeifPicture DecodeHeif(const RegularFile& file,
                       const std::function<void(int width, int height)>& onSize = {});

}  // namespace moravin
