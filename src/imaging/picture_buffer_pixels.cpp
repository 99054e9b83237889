// How a pending picture of the buffer becomes pixels: a blank picture from its size, a JPEG
// decoded at the scale the next operation needs, a PNG shrunk row by row to the size the next
// operation needs.

#include "imaging/effect_image.h"
#include "imaging/exif_orientation.h"
#include "imaging/picture_buffer_state.h"
#include "imaging/picture_decode.h"
#include "imaging/picture_pixels.h"

namespace moravin::picture_buffer_detail {
namespace {

using Pending = PictureBuffer::State::Pending;

// Decodes the pending JPEG at the scale that covers width x height (0: full size). The pixel
// memory is taken here, on the calling thread, and handed to the decode alone.
// width x height are the shown sizes; a sideways photograph is decoded as stored, then turned.
QImage decodeJpeg(PictureBuffer& self, PictureBuffer::State& d, int width, int height) {
    auto source = d.jpegSource;
    const JpegInfo info = d.jpegInfo;
    const QSize stored = OrientedSize(QSize(width, height), info.orientation);
    JpegDecodeTarget target = PrepareJpegDecode(info, stored.width(), stored.height());
    return RunDecode<QImage>(
        self, d, [source, info, target = std::move(target)](const DecodeCancel& cancel) mutable {
            DecodeJpegInto(*source, info, target, cancel);
            return ApplyOrientation(std::move(target.image), info.orientation);
        });
}

// Decodes the pending JPEG at `eighths` and shrinks it row by row to width x height (the shown
// sizes; a sideways photograph is shrunk as stored, then turned).
QImage decodeJpegShrunk(PictureBuffer& self, PictureBuffer::State& d, int width, int height,
                        int eighths) {
    auto source = d.jpegSource;
    const JpegInfo info = d.jpegInfo;
    const QSize stored = OrientedSize(QSize(width, height), info.orientation);
    QImage target = ScreenImage(stored.width(), stored.height());
    if (target.isNull()) Fail(picture_error::OutOfMemory, "no memory for the picture");
    return RunDecode<QImage>(
        self, d,
        [source, info, eighths, target = std::move(target)](const DecodeCancel& cancel) mutable {
            DecodeJpegShrunkInto(*source, info, eighths, target, cancel);
            return ApplyOrientation(std::move(target), info.orientation);
        });
}

// Decodes the pending PNG straight into width x height (at most its size).
QImage decodePngShrunk(PictureBuffer& self, PictureBuffer::State& d, int width, int height) {
    auto file = d.pngFile;
    const PngStreamInfo info = d.pngInfo;
    QImage target = PreparePngShrink(info, width, height);
    return RunDecode<QImage>(
        self, d, [file, info, target = std::move(target)](const DecodeCancel& cancel) mutable {
            DecodePngShrunkInto(*file, info, target, cancel);
            return std::move(target);
        });
}

bool covers(const QImage& image, int width, int height) {
    return !image.isNull() && image.width() >= width && image.height() >= height;
}

}  // namespace

QImage& FullImage(PictureBuffer& self, PictureBuffer::State& d) {
    RequirePicture(d);
    if (d.pending == Pending::Blank) {
        d.image = BlankPicture(d.depth, d.width, d.height);
        if (d.image.isNull()) Fail(picture_error::OutOfMemory, "no memory for the picture");
        d.pending = Pending::None;
    } else if (d.pending == Pending::Jpeg) {
        // A reduced decode is dropped before the full one takes its memory.
        d.reduced = QImage();
        QImage image = decodeJpeg(self, d, 0, 0);
        // A grey picture whose depth was raised is kept in true colour like any other.
        if (d.depth > 8 && image.format() == QImage::Format_Indexed8)
            image = Resample(image, image.width(), image.height());
        d.image = std::move(image);
        d.pending = Pending::None;
        d.jpegSource.reset();
    } else if (d.pending == Pending::Png) {
        d.reduced = QImage();
        auto file = d.pngFile;
        const int depth = d.depth;
        DecodedPicture whole =
            RunDecode<DecodedPicture>(self, d, [file, depth](const DecodeCancel& cancel) {
                return DecodeHeldPng(*file, depth, cancel);
            });
        if (whole.width != d.width || whole.height != d.height)
            Fail(picture_error::CorruptData, "the PNG changed since its header was read");
        d.image = std::move(whole.image);
        d.pending = Pending::None;
        d.pngFile.reset();
    }
    return d.image;
}

QImage PixelsCovering(PictureBuffer& self, PictureBuffer::State& d, int width, int height) {
    RequirePicture(d);
    if (d.pending != Pending::Jpeg && d.pending != Pending::Png) return FullImage(self, d);
    // Pixels decoded earlier serve any smaller size: one decode per showing.
    if (covers(d.reduced, width, height)) return d.reduced;
    if (d.pending == Pending::Png) {
        if (width <= 0 || height <= 0 || width > d.width || height > d.height ||
            (width == d.width && height == d.height))
            return FullImage(self, d);
        d.reduced = QImage();
        d.reduced = decodePngShrunk(self, d, width, height);
        return d.reduced;
    }
    const int orientation = d.jpegInfo.orientation;
    const QSize stored = OrientedSize(QSize(width, height), orientation);
    if (const int eighths = JpegShrinkEighths(d.jpegInfo, stored.width(), stored.height())) {
        d.reduced = QImage();
        d.reduced = decodeJpegShrunk(self, d, width, height, eighths);
        return d.reduced;
    }
    const QSize size =
        OrientedSize(JpegDecodeSize(d.jpegInfo, stored.width(), stored.height()), orientation);
    if (size == QSize(d.width, d.height)) return FullImage(self, d);
    d.reduced = QImage();
    d.reduced = decodeJpeg(self, d, width, height);
    return d.reduced;
}

}  // namespace moravin::picture_buffer_detail
