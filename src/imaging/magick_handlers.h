#pragma once
// Image handlers of our own for PCX (all depths: 1-bit, 4-plane, 8-bit and 24-bit) and TGA
// (colour-mapped, true-colour and grey, raw and run-length encoded), which the image plugins
// do not read. Both decode through GraphicsMagick's C API, whose output matches
// ImageMagick's pixel for pixel on these files (and follows the file's palette on 1-bit PCX).
// A handler reads from its device; the signature test of picture_formats.h decides first.

#include <QImageIOHandler>

namespace moravin {

class MagickPictureHandler : public QImageIOHandler {
public:
    enum class Kind { Pcx, Tga };
    explicit MagickPictureHandler(Kind kind) : kind_(kind) {}
    bool canRead() const override;
    // Gives Format_Indexed8 for colour-mapped pictures (with the file's colours), Format_RGB32
    // or Format_ARGB32 otherwise.
    bool read(QImage* image) override;

private:
    Kind kind_;
};

}  // namespace moravin
