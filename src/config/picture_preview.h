#pragma once
// The picture the open dialog previews: the file loaded into the dialog's picture buffer with
// format probing, its information line, the fix for 1-bit pictures whose two colours are both
// black, the colour depth matched to the preview box's device, and the pixels shrunk through
// the buffer to the size they are drawn at, so that a large JPEG decodes at a reduced DCT
// scale. The buffer is empty afterwards.

#include <QImage>

#include <cstdint>
#include <string>

#include "imaging/picture_buffer.h"

namespace moravin {

// Load errors that mean "not this format": probing moves on to the next format code.
inline bool IsOtherFormatError(std::int32_t error) {
    return error == 20101 || error == 20181 || error == 20183 || error == 20196;
}

// Loading with format probing: FileName is set, then ImageFormat 1, 2, ... 7, 9 (8 is never
// tried) while the load fails with a not-this-format error; any other failure ends it.
// Generic so that a test can watch the codes tried.
template <typename Buffer>
bool ProbePictureFormats(Buffer& buffer, const std::string& path) {
    buffer.SetFileName(path);
    int format = FormatPcx;
    for (;;) {
        buffer.SetImageFormat(format);
        try {
            buffer.LoadImage();
            return true;
        } catch (const PictureBufferError&) {
            if (!IsOtherFormatError(buffer.ErrorNumber())) return false;
            format = format == FormatJpeg ? FormatOther : format + 1;
            if (format >= 10) return false;
        }
    }
}

struct PicturePreview {
    QImage image;   // the pixels to draw; null when nothing is previewed
    int width = 0;  // the full picture's size, which decides where it is drawn
    int height = 0;
    int colorDepth = 0;
    bool animated = false;  // a GIF of several images: marked with a red "A"
    std::string info;       // the information line; empty when nothing is previewed

    bool empty() const { return image.isNull(); }
};

// Previews the file at path (usable: an existing regular file). deviceBitsTimesPlanes is the
// preview box's device; devicePixelRatio scales the drawn size to device pixels. scratch is
// a work buffer. A file that cannot be read or decoded gives an empty preview, silently.
PicturePreview PreparePicturePreview(PictureBuffer& buffer, PictureBuffer& scratch,
                                     const std::string& path, int deviceBitsTimesPlanes,
                                     double devicePixelRatio);

}  // namespace moravin
