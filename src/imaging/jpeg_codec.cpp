#include "imaging/jpeg_codec.h"

#include <cstring>
#include <memory>
#include <string>

#include <turbojpeg.h>

#include "imaging/picture_buffer.h"

namespace moravin {
namespace {

struct Handle {
    explicit Handle(bool compress) : h(compress ? tjInitCompress() : tjInitDecompress()) {}
    ~Handle() {
        if (h) tjDestroy(h);
    }
    tjhandle h;
};

[[noreturn]] void fail(std::int32_t number, const std::string& what) { throw PictureBufferError(number, what); }

std::int32_t classify(tjhandle h) {
    const std::string message = tjGetErrorStr2(h);
    if (message.find("Unsupported") != std::string::npos || message.find("unsupported") != std::string::npos)
        return picture_error::UnsupportedJpeg;
    return picture_error::CorruptData;
}

QList<QRgb> greyRamp() {
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
    return table;
}

}  // namespace

JpegInfo ReadJpegInfo(const QByteArray& data) {
    if (data.size() < 3 || uchar(data[0]) != 0xFF || uchar(data[1]) != 0xD8) fail(picture_error::NotThisFormat, "not a JPEG file");
    Handle d(false);
    if (!d.h) fail(picture_error::OutOfMemory, "no JPEG decoder");
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(d.h, reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()),
                            &w, &h, &subsamp, &colorspace) != 0)
        fail(classify(d.h), tjGetErrorStr2(d.h));
    if (w <= 0 || h <= 0) fail(picture_error::CorruptData, "JPEG without size");
    if (std::int64_t(w) * h > kMaxPicturePixels) fail(picture_error::TooLarge, "JPEG above the pixel limit");
    JpegInfo info;
    info.width = w;
    info.height = h;
    info.grey = colorspace == TJCS_GRAY;
    info.cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    return info;
}

static tjscalingfactor chooseScale(const JpegInfo& info, int minWidth, int minHeight) {
    tjscalingfactor best{1, 1};
    if (minWidth <= 0 || minHeight <= 0) return best;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num >= f.denom) continue;  // never enlarge in the decoder
        if (TJSCALED(info.width, f) >= minWidth && TJSCALED(info.height, f) >= minHeight &&
            double(f.num) / f.denom < double(best.num) / best.denom)
            best = f;
    }
    return best;
}

QSize JpegDecodeSize(const JpegInfo& info, int minWidth, int minHeight) {
    const tjscalingfactor f = chooseScale(info, minWidth, minHeight);
    return {TJSCALED(info.width, f), TJSCALED(info.height, f)};
}

JpegDecodeTarget PrepareJpegDecode(const JpegInfo& info, int minWidth, int minHeight) {
    const tjscalingfactor f = chooseScale(info, minWidth, minHeight);
    JpegDecodeTarget target;
    target.scaleNum = f.num;
    target.scaleDenom = f.denom;
    target.image = QImage(TJSCALED(info.width, f), TJSCALED(info.height, f),
                          info.grey ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (target.image.isNull()) fail(picture_error::OutOfMemory, "no memory for the picture");
    return target;
}

void DecodeJpegInto(const QByteArray& data, const JpegInfo& info, JpegDecodeTarget& target) {
    QImage& out = target.image;
    const int w = out.width(), h = out.height();
    Handle d(false);
    if (!d.h) fail(picture_error::OutOfMemory, "no JPEG decoder");
    // Progressive files with absurd numbers of scans are refused rather than decoded for minutes.
    const int flags = TJFLAG_LIMITSCANS;
    const auto* src = reinterpret_cast<const unsigned char*>(data.constData());
    const auto srcSize = static_cast<unsigned long>(data.size());
    const int pixelFormat = info.grey ? TJPF_GRAY : info.cmyk ? TJPF_CMYK : TJPF_BGRX;
    const int rc = tjDecompress2(d.h, src, srcSize, out.bits(), w, int(out.bytesPerLine()), h, pixelFormat, flags);
    // A warning (a damaged or cut stream) still leaves a picture; an error does not.
    if (rc != 0 && tjGetErrorCode(d.h) != TJERR_WARNING) fail(classify(d.h), tjGetErrorStr2(d.h));
    if (info.grey) {
        out.setColorTable(greyRamp());
    } else if (info.cmyk) {
        // The decoder hands out the stored inks, which Adobe writers store inverted.
        for (int y = 0; y < h; ++y) {
            auto* p = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const uchar* ink = reinterpret_cast<const uchar*>(p + x);
                const int k = ink[3];
                p[x] = qRgb(ink[0] * k / 255, ink[1] * k / 255, ink[2] * k / 255);
            }
        }
    }
}

QImage DecodeJpeg(const QByteArray& data, const JpegInfo& info, int minWidth, int minHeight) {
    JpegDecodeTarget target = PrepareJpegDecode(info, minWidth, minHeight);
    DecodeJpegInto(data, info, target);
    return std::move(target.image);
}

QByteArray EncodeJpeg(const QImage& image, int quality) {
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) fail(picture_error::NoPicture, "nothing to encode");
    Handle c(true);
    if (!c.h) fail(picture_error::OutOfMemory, "no JPEG encoder");
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (tjCompress2(c.h, rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(), TJPF_BGRX, &jpeg, &size,
                    TJSAMP_420, quality, 0) != 0) {
        if (jpeg) tjFree(jpeg);
        fail(picture_error::WriteFailed, tjGetErrorStr2(c.h));
    }
    QByteArray out(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    tjFree(jpeg);
    return out;
}

}  // namespace moravin
