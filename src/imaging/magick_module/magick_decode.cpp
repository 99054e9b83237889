// The PCX and TGA decoder module: GraphicsMagick's C API behind one entry, so that the program
// loads GraphicsMagick (and the many libraries it brings) only when such a picture comes.

#include <QImage>

#include <cstring>
#include <memory>
#include <mutex>

#include <magick/api.h>

#include "imaging/magick_handlers.h"
#include "imaging/picture_buffer.h"

namespace moravin {
namespace {

void initialiseMagick() {
    static std::once_flag once;
    std::call_once(once, [] {
        InitializeMagick(nullptr);
        // Pictures are decoded one at a time per buffer; the library must not start a thread
        // team of its own on top, nor go beyond our pixel limit.
        SetMagickResourceLimit(ThreadsResource, 1);
        SetMagickResourceLimit(PixelsResource, kMaxPicturePixels);
    });
}

struct ImageDeleter {
    void operator()(Image* image) const { DestroyImage(image); }
};
struct InfoDeleter {
    void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};

QImage toQImage(Image* im) {
    const int w = int(im->columns), h = int(im->rows);
    ExceptionInfo ex;
    GetExceptionInfo(&ex);
    QImage out;
    if (im->storage_class == PseudoClass && im->colors > 0 && im->colors <= 256 && !im->matte) {
        out = QImage(w, h, QImage::Format_Indexed8);
        if (out.isNull()) return {};
        QList<QRgb> table;
        for (unsigned long i = 0; i < im->colors; ++i) {
            const PixelPacket& c = im->colormap[i];
            table.push_back(qRgb(ScaleQuantumToChar(c.red), ScaleQuantumToChar(c.green),
                                 ScaleQuantumToChar(c.blue)));
        }
        out.setColorTable(table);
        for (int y = 0; y < h; ++y) {
            if (!AcquireImagePixels(im, 0, y, unsigned(w), 1, &ex)) {
                DestroyExceptionInfo(&ex);
                return {};
            }
            const IndexPacket* indexes = AccessImmutableIndexes(im);
            uchar* line = out.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const unsigned v = indexes ? unsigned(indexes[x]) : 0u;
                line[x] = uchar(v < im->colors ? v : 0);
            }
        }
    } else if (!im->matte && IsGrayImage(im, &ex)) {
        // Grey pictures keep one byte per pixel, with a grey ramp as their palette.
        out = QImage(w, h, QImage::Format_Indexed8);
        if (out.isNull()) return {};
        QList<QRgb> table(256);
        for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
        out.setColorTable(table);
        for (int y = 0; y < h; ++y) {
            if (DispatchImage(im, 0, y, unsigned(w), 1, "R", CharPixel, out.scanLine(y), &ex) !=
                MagickPass) {
                DestroyExceptionInfo(&ex);
                return {};
            }
        }
    } else {
        // BGRA byte order is the memory layout of Format_ARGB32 on little-endian machines.
        out = QImage(w, h, im->matte ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (out.isNull()) return {};
        const char* map = im->matte ? "BGRA" : "BGRP";
        if (DispatchImage(im, 0, 0, unsigned(w), unsigned(h), map, CharPixel, out.bits(), &ex) !=
            MagickPass) {
            DestroyExceptionInfo(&ex);
            return {};
        }
        if (!im->matte) {  // "P" leaves a pad byte; RGB32 wants it opaque
            for (int y = 0; y < h; ++y) {
                auto* p = reinterpret_cast<QRgb*>(out.scanLine(y));
                for (int x = 0; x < w; ++x) p[x] |= 0xFF000000u;
            }
        }
    }
    DestroyExceptionInfo(&ex);
    return out;
}

}  // namespace

MORAVIN_MODULE_ENTRY bool moravin_magick_decode_1(int kind, const char* bytes, std::size_t size,
                                                  QImage* image) {
    initialiseMagick();
    std::unique_ptr<ImageInfo, InfoDeleter> info(CloneImageInfo(nullptr));
    if (!info) return false;
    std::strcpy(info->magick, kind == int(MagickPictureHandler::Kind::Pcx) ? "PCX" : "TGA");
    // Never let the library guess another format from the content.
    info->affirm = MagickTrue;
    ExceptionInfo ex;
    GetExceptionInfo(&ex);
    std::unique_ptr<Image, ImageDeleter> im(BlobToImage(info.get(), bytes, size, &ex));
    const bool failed = !im || ex.severity >= ErrorException;
    DestroyExceptionInfo(&ex);
    if (failed || im->columns == 0 || im->rows == 0) return false;
    if (std::int64_t(im->columns) * std::int64_t(im->rows) > kMaxPicturePixels) return false;
    QImage out = toQImage(im.get());
    if (out.isNull()) return false;
    *image = std::move(out);
    return true;
}

}  // namespace moravin
