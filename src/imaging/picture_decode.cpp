#include "imaging/picture_decode.h"

#include <QBuffer>
#include <QImageReader>

#include <QFile>

#include <functional>
#include <memory>
#include <mutex>

#include "imaging/magick_handlers.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_pixels.h"

namespace moravin {
namespace {

[[noreturn]] void fail(std::int32_t number, const std::string& what) { throw PictureBufferError(number, what); }

void raisePluginLimit() {
    static std::once_flag once;
    // The plugins refuse pictures above 128 MB by default; photographs of up to our pixel
    // limit in 32-bit pixels must pass, nothing larger.
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 1); });
}

const char* pluginName(int code) {
    switch (code) {
    case FormatPng: return "png";
    case FormatBmp: return "bmp";
    case FormatGif: return "gif";
    case FormatTiff: return "tiff";
    default: return nullptr;
    }
}

// The depth the header gave, where it agrees with how the picture is stored.
int settleDepth(int headerDepth, const QImage& storage) {
    const bool indexed = storage.format() == QImage::Format_Indexed8;
    if (headerDepth > 0 && (headerDepth <= 8) == indexed) return headerDepth;
    return DepthOfImage(storage);
}

// Moves a decoded image into the form pictures are kept in, with its size and depth.
void settle(DecodedPicture& out, const QImage& image, int headerDepth) {
    out.image = ToStorage(image);
    if (out.image.isNull()) fail(picture_error::OutOfMemory, "no memory for the picture");
    out.width = out.image.width();
    out.height = out.image.height();
    out.depth = settleDepth(headerDepth, out.image);
}

// Only these hold several images; counting them reads the file's structure once more.
bool canHoldSeveral(const QByteArray& format) { return format == "gif" || format == "tiff"; }

DecodedPicture decodeWithPlugin(QIODevice& device, const QByteArray& format, int headerDepth, int imageNumber,
                                const std::function<std::unique_ptr<QIODevice>()>& reopen) {
    raisePluginLimit();
    DecodedPicture out;
    if (canHoldSeveral(format)) {
        const std::unique_ptr<QIODevice> again = reopen();
        QImageReader counter(again.get(), format);
        out.imageCount = std::max(1, counter.imageCount());
    }
    QImageReader reader(&device, format);
    reader.setAutoTransform(false);
    if (!reader.canRead()) fail(picture_error::CorruptData, "the picture's data cannot be read");
    const QSize size = reader.size();
    if (size.isValid() && std::int64_t(size.width()) * size.height() > kMaxPicturePixels)
        fail(picture_error::TooLarge, "picture above the pixel limit");
    if (imageNumber > 1 && !reader.jumpToImage(imageNumber - 1)) {
        // Sequential readers (GIF) get there by reading the images before it.
        if (imageNumber > out.imageCount) fail(picture_error::BadArgument, "no such image in the file");
        for (int skipped = 1; skipped < imageNumber; ++skipped) {
            QImage earlier;
            if (!reader.read(&earlier)) fail(picture_error::BadArgument, "no such image in the file");
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        switch (reader.error()) {
        case QImageReader::UnsupportedFormatError: fail(picture_error::UnsupportedCompression, reader.errorString().toStdString());
        case QImageReader::DeviceError: fail(picture_error::CannotOpen, reader.errorString().toStdString());
        default: fail(picture_error::CorruptData, reader.errorString().toStdString());
        }
    }
    // The GIF reader hands out true-colour frames; a file of at most 256 colours keeps them
    // as its palette (the conversion is exact at that count).
    if (headerDepth > 0 && headerDepth <= 8 && image.format() != QImage::Format_Indexed8 &&
        image.format() != QImage::Format_Mono && image.format() != QImage::Format_Grayscale8)
        image = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    settle(out, image, headerDepth);
    return out;
}

DecodedPicture decodeWithMagick(const QByteArray& data, MagickPictureHandler::Kind kind, int headerDepth) {
    QByteArray bytes = data;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    MagickPictureHandler handler(kind);
    handler.setDevice(&device);
    QImage image;
    if (!handler.read(&image)) fail(picture_error::CorruptData, "the picture's data cannot be read");
    DecodedPicture out;
    settle(out, image, headerDepth);
    return out;
}

void checkClaimedSize(const PictureSignature& signature) {
    if (signature.width > 0 && signature.height > 0 &&
        std::int64_t(signature.width) * signature.height > kMaxPicturePixels)
        fail(picture_error::TooLarge, "picture above the pixel limit");
}

const char* pluginFormat(const PictureSignature& signature) {
    if (signature.code == FormatOther) return signature.qtFormat.c_str();
    return pluginName(signature.code);
}

}  // namespace

DecodedPicture DecodePicture(const QByteArray& data, const PictureSignature& signature, int imageNumber) {
    checkClaimedSize(signature);
    if (const char* format = pluginFormat(signature)) {
        const auto open = [&data]() -> std::unique_ptr<QIODevice> {
            auto device = std::make_unique<QBuffer>();
            device->setData(data);
            device->open(QIODevice::ReadOnly);
            return device;
        };
        const std::unique_ptr<QIODevice> device = open();
        return decodeWithPlugin(*device, format, signature.code == FormatOther ? 0 : signature.depth, imageNumber, open);
    }
    switch (signature.code) {
    case FormatPcx: return decodeWithMagick(data, MagickPictureHandler::Kind::Pcx, signature.depth);
    case FormatTga: return decodeWithMagick(data, MagickPictureHandler::Kind::Tga, signature.depth);
    case FormatJpeg: {
        DecodedPicture out;
        out.jpeg = true;
        out.jpegInfo = ReadJpegInfo(data);
        out.width = out.jpegInfo.width;
        out.height = out.jpegInfo.height;
        out.depth = out.jpegInfo.grey ? 8 : 24;
        out.jpegData = data;
        return out;
    }
    default:
        fail(picture_error::NotThisFormat, "no reader for this file");
    }
}

DecodedPicture DecodePictureFile(const QString& path, const PictureSignature& signature, int imageNumber) {
    checkClaimedSize(signature);
    const auto open = [&path]() -> std::unique_ptr<QIODevice> {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly)) fail(picture_error::CannotOpen, "cannot open the file");
        return file;
    };
    if (const char* format = pluginFormat(signature)) {
        const std::unique_ptr<QIODevice> device = open();
        return decodeWithPlugin(*device, format, signature.code == FormatOther ? 0 : signature.depth, imageNumber, open);
    }
    const std::unique_ptr<QIODevice> device = open();
    if (device->size() > (qint64(1) << 31) - 1) fail(picture_error::TooLarge, "file too large");
    const QByteArray data = device->readAll();
    return DecodePicture(data, signature, imageNumber);
}

}  // namespace moravin
