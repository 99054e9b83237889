#pragma once
// JPEG decoding (libjpeg, streamed from the file) and encoding (TurboJPEG). Decoding can stop
// at a reduced DCT scale (1/8 to 7/8 of the picture's size) that still covers the size the
// caller needs, which is what makes fitting a large photograph to the screen cheap. The file
// is read only as far as the decoder goes: whatever follows the picture's data is never read.

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <memory>

#include "imaging/decode_cancel.h"
#include "platform/regular_file.h"

namespace moravin {

// Where a JPEG's bytes come from: a regular file held open (read in small pieces, from any
// thread, by any number of decodes at once) or bytes in memory.
class JpegSource {
public:
    static std::shared_ptr<const JpegSource> FromFile(RegularFile file);
    static std::shared_ptr<const JpegSource> FromBytes(QByteArray bytes);
    ~JpegSource();
    JpegSource(const JpegSource&) = delete;
    JpegSource& operator=(const JpegSource&) = delete;

    // Copies up to `size` bytes at `offset` into `out`; the count copied, 0 at the end, -1 on
    // a read error.
    long long read(long long offset, unsigned char* out, long long size) const;

private:
    JpegSource() = default;
    RegularFile file_;
    QByteArray bytes_;
    bool fromFile_ = false;
};

struct JpegInfo {
    int width = 0;
    int height = 0;
    bool grey = false;
    bool cmyk = false;    // CMYK and YCCK pictures are converted to RGB
    int orientation = 1;  // EXIF orientation (1 to 8): how the stored pixels are turned to show
};

// Reads the header; throws PictureBufferError (NotThisFormat, UnsupportedJpeg, TooLarge or
// CorruptData).
JpegInfo ReadJpegInfo(const JpegSource& source);
JpegInfo ReadJpegInfo(const QByteArray& data);

// The scaled size the decoder gives for the smallest scale whose result is at least
// minWidth x minHeight (the full size when none is smaller or the minimum is 0).
QSize JpegDecodeSize(const JpegInfo& info, int minWidth, int minHeight);

// Decodes at JpegDecodeSize(info, minWidth, minHeight): Format_Indexed8 with a grey ramp for
// grey pictures, else Format_RGB32. A damaged or cut stream decodes as far as it goes (the
// rest is grey); a stream the decoder cannot read throws PictureBufferError.
QImage DecodeJpeg(const QByteArray& data, const JpegInfo& info, int minWidth = 0,
                  int minHeight = 0);

// How a multi-scan (progressive) picture keeps its DCT coefficients until its output pass:
// Automatic keeps them compact where the picture is large and decoded at a reduced scale (the
// coefficients its reduced inverse DCT never reads are not kept), Whole keeps every coefficient,
// Compact keeps them compact at any size. Every layout gives the same pixels.
enum class JpegCoefficientLayout { Automatic, Whole, Compact };

// The same in two steps, so that the pixel memory can be taken on one thread (where it is
// freed and taken again from picture to picture) and filled on another: PrepareJpegDecode
// allocates the picture for the scale, DecodeJpegInto fills it (the image must not be shared).
struct JpegDecodeTarget {
    QImage image;
    int scaleEighths = 8;  // the decoder's scale, in eighths
    JpegCoefficientLayout coefficients = JpegCoefficientLayout::Automatic;
    std::size_t coefficientBytes = 0;  // after the decode: the memory its coefficient arrays took
};
JpegDecodeTarget PrepareJpegDecode(const JpegInfo& info, int minWidth = 0, int minHeight = 0);
// A raised cancel ends it at its next scan or rows with LoadAbandoned.
void DecodeJpegInto(const JpegSource& source, const JpegInfo& info, JpegDecodeTarget& target,
                    const DecodeCancel& cancel = {});

// Where no decoder scale gives exactly minWidth x minHeight, a colour picture is better decoded
// at the next scale of 1, 2, 4 or 8 eighths (the decoder's fast ones) and area-averaged to the
// size row by row: the scale to use for that, or 0 when the picture is grey or CMYK, when
// a decoder scale fits exactly, or when the size is not smaller than the picture.
int JpegShrinkEighths(const JpegInfo& info, int width, int height);
// Decodes at `eighths` and area-averages every row as it comes into target (RGB32, its size at
// most the scaled picture's), so that the scaled picture is never held. Throws like
// DecodeJpegInto.
void DecodeJpegShrunkInto(const JpegSource& source, const JpegInfo& info, int eighths,
                          QImage& target, const DecodeCancel& cancel = {});

// Encodes a picture (any storage format) as a baseline JFIF file at quality 1..100.
QByteArray EncodeJpeg(const QImage& image, int quality);

}  // namespace moravin
