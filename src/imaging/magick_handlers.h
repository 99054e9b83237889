#pragma once
// Image handlers of our own for PCX (all depths: 1-bit, 4-plane, 8-bit and 24-bit) and TGA
// (colour-mapped, true-colour and grey, raw and run-length encoded), which the image plugins
// do not read. Both decode through GraphicsMagick's C API, whose output matches
// ImageMagick's pixel for pixel on these files (and follows the file's palette on 1-bit PCX).
// GraphicsMagick lives in the program module "moravin-magick.so" (platform/program_modules.h),
// loaded with the first such picture; without it these formats are unsupported.
// A handler reads from its device; the signature test of picture_formats.h decides first.

#include <QImageIOHandler>

#include <cstddef>

namespace moravin {

// The module's entry: decodes a whole file held in memory as `kind` (a MagickPictureHandler::Kind)
// into *image; false when the data is not a picture of that kind.
inline constexpr const char* kMagickModule = "moravin-magick.so";
inline constexpr const char* kMagickDecodeEntry = "moravin_magick_decode_1";
using MagickDecodeFunction = bool(int kind, const char* bytes, std::size_t size, QImage* image);

// The module's decode; null when the module is not installed.
MagickDecodeFunction* LoadMagickDecoder();

class MagickPictureHandler : public QImageIOHandler {
public:
    enum class Kind { Pcx, Tga };
    explicit MagickPictureHandler(Kind kind) : kind_(kind) {}
    bool canRead() const override;
    // Gives Format_Indexed8 for colour-mapped pictures (with the file's colours), Format_RGB32
    // or Format_ARGB32 otherwise. False also when the decoder module is missing.
    bool read(QImage* image) override;

private:
    Kind kind_;
};

}  // namespace moravin
