#include "imaging/picture_decode.h"

#include "imaging/exif_orientation.h"
#include "imaging/heif_isolated_decode.h"
#include "imaging/heif_pictures.h"

#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cerrno>

#include <functional>
#include <memory>
#include <mutex>

#include "imaging/gif_bounds.h"
#include "imaging/magick_handlers.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_pixels.h"
#include "imaging/png_data_bound.h"

namespace moravin {
namespace {

[[noreturn]] void fail(std::int32_t number, const std::string& what) {
    throw PictureBufferError(number, what);
}

void raisePluginLimit() {
    static std::once_flag once;
    // The plugins refuse pictures above 128 MB by default; photographs of up to our pixel
    // limit in 32-bit pixels must pass, nothing larger.
    std::call_once(once, [] {
        QImageReader::setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
    });
}

// Run-length encoding can at most double a picture's bytes.
constexpr std::uint64_t kMaxMagickFileBytes = std::uint64_t(kMaxPicturePixels) * 4 * 2 + (1u << 20);

const char* pluginName(int code) {
    switch (code) {
        case FormatPng:
            return "png";
        case FormatBmp:
            return "bmp";
        case FormatGif:
            return "gif";
        case FormatTiff:
            return "tiff";
        default:
            return nullptr;
    }
}

// The depth the header gave, where it agrees with how the picture is stored.
int settleDepth(int headerDepth, const QImage& storage) {
    const bool indexed = storage.format() == QImage::Format_Indexed8;
    if (headerDepth > 0 && (headerDepth <= 8) == indexed) return headerDepth;
    return DepthOfImage(storage);
}

// Moves a decoded image into the form pictures are kept in, with its size and depth.
void settle(DecodedPicture& out, QImage image, int headerDepth) {
    out.image = ToStorage(std::move(image));
    if (out.image.isNull()) fail(picture_error::OutOfMemory, "no memory for the picture");
    out.width = out.image.width();
    out.height = out.image.height();
    out.depth = settleDepth(headerDepth, out.image);
}

// The file as the image plugins read it: every read fails once the decode is to give up, so
// that a plugin's decoder, which knows nothing of cancelling, stops at its next read.
class CancellableDevice : public QIODevice {
public:
    CancellableDevice(std::unique_ptr<QIODevice> file, DecodeCancel cancel)
        : file_(std::move(file)), cancel_(std::move(cancel)) {
        // Unbuffered: every read and seek goes straight to the file, whose position is ours.
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return file_->isSequential(); }
    qint64 size() const override { return file_->size(); }
    bool seek(qint64 at) override { return QIODevice::seek(at) && file_->seek(at); }

protected:
    qint64 readData(char* data, qint64 size) override {
        if (cancel_.raised()) return -1;
        return file_->read(data, size);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::unique_ptr<QIODevice> file_;
    DecodeCancel cancel_;
};

using DeviceOpener = std::function<std::unique_ptr<QIODevice>()>;

// Only these hold several images; counting them reads the file's structure once more.
bool canHoldSeveral(const QByteArray& format) {
    return format == "gif" || format == "tiff";
}

DecodedPicture decodeWithPlugin(const QByteArray& format, int headerDepth, int imageNumber,
                                const DeviceOpener& open, const DecodeCancel& cancel) {
    raisePluginLimit();
    DecodedPicture out;
    if (canHoldSeveral(format)) {
        CancellableDevice again(open(), cancel);
        QImageReader counter(&again, format);
        out.imageCount = std::max(1, counter.imageCount());
        cancel.throwIfRaised();
    }
    CancellableDevice device(open(), cancel);
    QImageReader reader(&device, format);
    // TIFF and the other plugins' pictures are shown the way their orientation tag says.
    reader.setAutoTransform(true);
    if (!reader.canRead()) fail(picture_error::CorruptData, "the picture's data cannot be read");
    const QSize size = reader.size();
    if (size.isValid() && std::int64_t(size.width()) * size.height() > kMaxPicturePixels)
        fail(picture_error::TooLarge, "picture above the pixel limit");
    if (imageNumber > 1 && !reader.jumpToImage(imageNumber - 1)) {
        // Sequential readers (GIF) get there by reading the images before it.
        if (imageNumber > out.imageCount)
            fail(picture_error::BadArgument, "no such image in the file");
        for (int skipped = 1; skipped < imageNumber; ++skipped) {
            QImage earlier;
            if (!reader.read(&earlier))
                fail(picture_error::BadArgument, "no such image in the file");
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        cancel.throwIfRaised();
        switch (reader.error()) {
            case QImageReader::UnsupportedFormatError:
                fail(picture_error::UnsupportedCompression, reader.errorString().toStdString());
            case QImageReader::DeviceError:
                fail(picture_error::CannotOpen, reader.errorString().toStdString());
            default:
                fail(picture_error::CorruptData, reader.errorString().toStdString());
        }
    }
    // The GIF reader hands out true-colour frames; a file of at most 256 colours keeps them
    // as its palette (the conversion is exact at that count).
    if (headerDepth > 0 && headerDepth <= 8 && image.format() != QImage::Format_Indexed8 &&
        image.format() != QImage::Format_Mono && image.format() != QImage::Format_Grayscale8)
        image = std::move(image).convertToFormat(QImage::Format_Indexed8,
                                                 Qt::ThresholdDither | Qt::AvoidDither);
    settle(out, std::move(image), headerDepth);
    return out;
}

// The whole file, for the decoders that read from memory: no more than a picture at the
// pixel limit can need.
QByteArray readWhole(const RegularFile& file) {
    if (file.size() > kMaxMagickFileBytes) fail(picture_error::TooLarge, "file too large");
    QByteArray bytes(qsizetype(file.size()), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n =
            ::pread(file.fd(), bytes.data() + got, std::size_t(bytes.size() - got), off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(picture_error::CannotOpen, "cannot read the file");
        if (n == 0) break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// PCX and TGA decode from memory; the signature test has bounded what the file may need.
DecodedPicture decodeWithMagick(const RegularFile& file, MagickPictureHandler::Kind kind,
                                int headerDepth) {
    // Without its decoder module the format is one this installation cannot read, as a picture
    // whose image plugin is missing.
    if (!LoadMagickDecoder())
        fail(picture_error::UnsupportedCompression, "no decoder for this format is installed");
    QByteArray bytes = readWhole(file);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    MagickPictureHandler handler(kind);
    handler.setDevice(&device);
    QImage image;
    if (!handler.read(&image))
        fail(picture_error::CorruptData, "the picture's data cannot be read");
    bytes = QByteArray();
    DecodedPicture out;
    settle(out, std::move(image), headerDepth);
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

DeviceOpener opener(const std::string& path) {
    return [path]() -> std::unique_ptr<QIODevice> {
        FileOpenError error = FileOpenError::None;
        std::unique_ptr<QFile> opened = openRegularQFile(path, &error);
        if (!opened) fail(picture_error::CannotOpen, path + " " + describeFileOpenError(error));
        return opened;
    };
}

}  // namespace

DecodedPicture DecodeHeldPng(const RegularFile& file, int headerDepth, const DecodeCancel& cancel) {
    CheckPngDataBound(file, cancel);
    // A name of the open file itself, with an offset of its own.
    return decodeWithPlugin("png", headerDepth, 0,
                            opener("/proc/self/fd/" + std::to_string(file.fd())), cancel);
}

DecodedPicture DecodePictureFile(RegularFile file, const std::string& path,
                                 const PictureSignature& signature, int imageNumber,
                                 const DecodeCancel& cancel) {
    checkClaimedSize(signature);
    if (signature.code == FormatOther && signature.qtFormat == kHeifFormatName) {
        HeifPicture heif = DecodeHeifIsolated(file, cancel);
        DecodedPicture out;
        settle(out, std::move(heif.image), 0);
        return out;
    }
    if (signature.code == FormatPng && imageNumber <= 1) {
        // A header libpng refuses is left to the plugin, which then reports the fault.
        try {
            const PngStreamInfo info = ReadPngStreamInfo(file);
            if (info.streamable) {
                DecodedPicture out;
                out.pngInfo = info;
                out.width = info.width;
                out.height = info.height;
                out.depth = signature.depth > 8 ? signature.depth : info.alpha ? 32 : 24;
                out.pngFile = std::make_shared<const RegularFile>(std::move(file));
                return out;
            }
        } catch (const PictureBufferError&) {
        }
    }
    if (signature.code == FormatGif) {
        // Read from memory, with its screen cut to its frames and its frames' data bounded.
        QByteArray bytes = readWhole(file);
        BoundGifForDecode(bytes, imageNumber, cancel);
        const DeviceOpener fromMemory = [bytes] {
            auto device = std::make_unique<QBuffer>();
            device->setData(bytes);
            device->open(QIODevice::ReadOnly);
            return std::unique_ptr<QIODevice>(std::move(device));
        };
        return decodeWithPlugin("gif", signature.depth, imageNumber, fromMemory, cancel);
    }
    if (const char* format = pluginFormat(signature)) {
        if (signature.code == FormatPng) CheckPngDataBound(file, cancel);
        return decodeWithPlugin(format, signature.code == FormatOther ? 0 : signature.depth,
                                imageNumber, opener(path), cancel);
    }
    switch (signature.code) {
        case FormatPcx:
            return decodeWithMagick(file, MagickPictureHandler::Kind::Pcx, signature.depth);
        case FormatTga:
            return decodeWithMagick(file, MagickPictureHandler::Kind::Tga, signature.depth);
        case FormatJpeg: {
            DecodedPicture out;
            out.jpegSource = JpegSource::FromFile(std::move(file));
            out.jpegInfo = ReadJpegInfo(*out.jpegSource);
            // The sizes the picture is shown at: a phone's sideways photograph stands upright.
            const QSize shown = OrientedSize(QSize(out.jpegInfo.width, out.jpegInfo.height),
                                             out.jpegInfo.orientation);
            out.width = shown.width();
            out.height = shown.height();
            out.depth = out.jpegInfo.grey ? 8 : 24;
            return out;
        }
        default:
            fail(picture_error::NotThisFormat, "no reader for this file");
    }
}

}  // namespace moravin
