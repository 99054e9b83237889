#include "imaging/picture_buffer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QBuffer>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "imaging/jpeg_codec.h"
#include "imaging/picture_decode.h"
#include "imaging/picture_formats.h"
#include "imaging/picture_pixels.h"

namespace moravin {
namespace {

[[noreturn]] void fail(std::int32_t number, const std::string& what) { throw PictureBufferError(number, what); }

constexpr auto kCallbackPeriod = std::chrono::milliseconds(25);

bool validDepth(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 15 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

ColorRef toColorRef(QRgb c) { return ColorRef(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16); }
QRgb fromColorRef(ColorRef c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// What a file looked like when it was last probed: loaders try eight codes on one file, and
// only the code its signature names reads more than the first bytes.
struct FileProbe {
    std::string path;
    qint64 size = -1;
    qint64 modified = 0;
    PictureSignature signature;
    std::int32_t lastError = 0;  // the error the signature's own reader gave, if any
};

}  // namespace

struct PictureBuffer::State {
    // Properties.
    std::string fileName;
    int imageNumber = 0;
    int imageFormat = 0;
    int writeCompression = 0;
    int assignMode = 0;
    int resizeMode = 0;
    std::int32_t errorNumber = 0;
    CallbackHandler onCallback;
    bool suppressPaint = false;

    // The picture. While `pending` is not None, `image` is null and the pixels are made on
    // demand: a blank picture from its size, a JPEG from its bytes.
    enum class Pending { None, Blank, Jpeg };
    bool held = false;
    Pending pending = Pending::None;
    QImage image;
    int width = 0;
    int height = 0;
    int depth = 0;
    int imageCount = 0;
    std::shared_ptr<const QByteArray> jpegData;
    JpegInfo jpegInfo;
    QImage reduced;  // the last reduced-scale decode of the JPEG

    FileProbe probe;
    bool working = false;        // a decode is under way (callbacks may re-enter)
    bool clearRequested = false;  // ClearImage came in while it was

    void clearPicture() {
        held = false;
        pending = Pending::None;
        image = QImage();
        width = height = depth = imageCount = 0;
        jpegData.reset();
        reduced = QImage();
    }
};

namespace {

// Runs work on a worker thread while this thread fires OnCallback; see the header.
template <typename T, typename Work>
T runDecode(PictureBuffer& self, PictureBuffer::State& d, Work work) {
    if (!d.onCallback) return work();
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    // Pool threads live on, so the decoder's memory stays warm from one picture to the next;
    // the job touches nothing but its own copies and `shared`, so it may outlive the buffer.
    QThreadPool::globalInstance()->start([shared, work = std::move(work)]() mutable {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(shared->mutex);
        shared->value = std::move(value);
        shared->error = error;
        shared->done = true;
        shared->cv.notify_all();
    });
    d.working = true;
    d.clearRequested = false;
    std::int16_t count = 0;
    bool cancelled = false;
    for (;;) {
        std::int16_t c = count < 32767 ? ++count : count;
        try {
            d.onCallback(self, c);
        } catch (...) {
            d.working = false;
            throw;
        }
        if (c == 0 || d.clearRequested) {
            cancelled = true;
            break;
        }
        std::unique_lock lock(shared->mutex);
        if (shared->cv.wait_for(lock, kCallbackPeriod, [&] { return shared->done; })) break;
    }
    d.working = false;
    if (cancelled) {
        if (d.clearRequested) d.clearPicture();
        fail(picture_error::LoadAbandoned, "load abandoned");
    }
    if (shared->error) std::rethrow_exception(shared->error);
    return std::move(*shared->value);
}

}  // namespace

PictureBuffer::PictureBuffer() : d_(std::make_unique<State>()) {}
PictureBuffer::~PictureBuffer() = default;

const std::string& PictureBuffer::FileName() const { return d_->fileName; }
void PictureBuffer::SetFileName(const std::string& path) { d_->fileName = path; }
int PictureBuffer::ImageNumber() const { return d_->imageNumber; }
void PictureBuffer::SetImageNumber(int number) { d_->imageNumber = number; }
int PictureBuffer::ImageFormat() const { return d_->imageFormat; }
void PictureBuffer::SetImageFormat(int code) { d_->imageFormat = code; }
int PictureBuffer::WriteCompression() const { return d_->writeCompression; }
void PictureBuffer::SetWriteCompression(int value) { d_->writeCompression = value; }
int PictureBuffer::AssignMode() const { return d_->assignMode; }
void PictureBuffer::SetAssignMode(int mode) { d_->assignMode = mode; }
int PictureBuffer::ResizeMode() const { return d_->resizeMode; }
void PictureBuffer::SetResizeMode(int mode) { d_->resizeMode = mode; }
int PictureBuffer::ColorDepth() const { return d_->held ? d_->depth : 0; }
int PictureBuffer::Contents() const { return d_->held ? 1 : 0; }
int PictureBuffer::Xresolution() const { return d_->held ? d_->width : 0; }
int PictureBuffer::Yresolution() const { return d_->held ? d_->height : 0; }
std::int32_t PictureBuffer::ErrorNumber() const { return d_->errorNumber; }
void PictureBuffer::SetOnCallback(CallbackHandler handler) { d_->onCallback = std::move(handler); }
bool PictureBuffer::SuppressPaint() const { return d_->suppressPaint; }
void PictureBuffer::SetSuppressPaint(bool on) { d_->suppressPaint = on; }
bool PictureBuffer::EraseBackgroundRequest() {
    if (!d_->suppressPaint) return false;
    d_->suppressPaint = false;
    return true;
}

// Every member that can fail goes through here: the error number is kept, memory exhaustion
// becomes an error of ours, and a call during a decode (from a callback) is refused.
template <typename F>
static auto guarded(PictureBuffer::State& d, F body) -> decltype(body()) {
    if (d.working) {
        d.errorNumber = picture_error::Busy;
        fail(picture_error::Busy, "the picture buffer is loading");
    }
    try {
        return body();
    } catch (const PictureBufferError& e) {
        d.errorNumber = e.number();
        throw;
    } catch (const std::bad_alloc&) {
        d.errorNumber = picture_error::OutOfMemory;
        fail(picture_error::OutOfMemory, "out of memory");
    }
}

namespace {

void requirePicture(const PictureBuffer::State& d) {
    if (!d.held) fail(picture_error::NoPicture, "no picture in the buffer");
}

// Decodes the pending JPEG at the scale that covers width x height (0: full size). The pixel
// memory is taken here, on the calling thread, and handed to the decode alone.
QImage decodeJpeg(PictureBuffer& self, PictureBuffer::State& d, int width, int height) {
    auto data = d.jpegData;
    const JpegInfo info = d.jpegInfo;
    JpegDecodeTarget target = PrepareJpegDecode(info, width, height);
    return runDecode<QImage>(self, d, [data, info, target = std::move(target)]() mutable {
        DecodeJpegInto(*data, info, target);
        return std::move(target.image);
    });
}

// The picture at full size, made now if it is still pending.
const QImage& fullImage(PictureBuffer& self, PictureBuffer::State& d) {
    requirePicture(d);
    if (d.pending == PictureBuffer::State::Pending::Blank) {
        d.image = BlankPicture(d.depth, d.width, d.height);
        if (d.image.isNull()) fail(picture_error::OutOfMemory, "no memory for the picture");
        d.pending = PictureBuffer::State::Pending::None;
    } else if (d.pending == PictureBuffer::State::Pending::Jpeg) {
        QImage image = decodeJpeg(self, d, 0, 0);
        // A grey picture whose depth was raised is kept in true colour like any other.
        if (d.depth > 8 && image.format() == QImage::Format_Indexed8) image = Resample(image, image.width(), image.height());
        d.image = std::move(image);
        d.pending = PictureBuffer::State::Pending::None;
        d.jpegData.reset();
        d.reduced = QImage();
    }
    return d.image;
}

// Pixels at least width x height (the full picture when it is not a pending JPEG).
QImage pixelsCovering(PictureBuffer& self, PictureBuffer::State& d, int width, int height) {
    requirePicture(d);
    if (d.pending != PictureBuffer::State::Pending::Jpeg) return fullImage(self, d);
    const QSize size = JpegDecodeSize(d.jpegInfo, width, height);
    if (size == QSize(d.width, d.height)) return fullImage(self, d);
    if (!d.reduced.isNull() && d.reduced.size() == size) return d.reduced;
    d.reduced = decodeJpeg(self, d, width, height);
    return d.reduced;
}

void writeWholeFile(const std::string& path, const QByteArray& data) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() || !file.flush())
        fail(picture_error::WriteFailed, "cannot write " + path);
}

}  // namespace

void PictureBuffer::LoadImage() {
    State& d = *d_;
    guarded(d, [&] {
        d.errorNumber = 0;
        const int code = d.imageFormat;
        if (code < FormatPcx || code > FormatOther || code == FormatNever) fail(picture_error::NotThisFormat, "format never read");
        const QFileInfo info(QString::fromStdString(d.fileName));
        if (d.fileName.empty() || !info.isFile()) fail(picture_error::CannotOpen, "no such file: " + d.fileName);
        const qint64 modified = info.lastModified().toMSecsSinceEpoch();
        FileProbe& probe = d.probe;
        if (probe.path != d.fileName || probe.size != info.size() || probe.modified != modified) {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly)) fail(picture_error::CannotOpen, "cannot open " + d.fileName);
            const QByteArray head = file.read(qint64(kProbeBytes));
            probe = {};
            probe.path = d.fileName;
            probe.size = info.size();
            probe.modified = modified;
            probe.signature = DetectPictureFormat(
                std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())), info.size());
        }
        if (probe.signature.code != code) {
            // The last code tried reports why the file's own reader failed, so that the message
            // speaks of the real fault rather than of a format the file never claimed to be.
            if (code == FormatOther && probe.lastError != 0) fail(probe.lastError, "unreadable picture");
            fail(picture_error::NotThisFormat, "not this format");
        }
        try {
            const QString path = QString::fromStdString(d.fileName);
            const PictureSignature signature = probe.signature;
            const int number = d.imageNumber;
            DecodedPicture picture = runDecode<DecodedPicture>(
                *this, d, [path, signature, number] { return DecodePictureFile(path, signature, number); });
            d.clearPicture();
            d.held = true;
            d.width = picture.width;
            d.height = picture.height;
            d.depth = picture.depth;
            d.imageCount = picture.imageCount;
            if (picture.jpeg) {
                d.pending = State::Pending::Jpeg;
                d.jpegData = std::make_shared<const QByteArray>(std::move(picture.jpegData));
                d.jpegInfo = picture.jpegInfo;
            } else {
                d.image = std::move(picture.image);
            }
        } catch (const PictureBufferError& e) {
            if (e.number() != picture_error::LoadAbandoned) probe.lastError = e.number();
            throw;
        }
    });
}

int PictureBuffer::ImageCount() { return d_->held ? d_->imageCount : 0; }

void PictureBuffer::SaveImage() {
    State& d = *d_;
    guarded(d, [&] {
        const QImage& image = fullImage(*this, d);
        QByteArray data;
        if (d.imageFormat == FormatJpeg) {
            const int quality = d.writeCompression >= 1 && d.writeCompression <= 100 ? d.writeCompression : 75;
            data = EncodeJpeg(image, quality);
        } else if (d.imageFormat == FormatBmp) {
            QBuffer out(&data);
            out.open(QIODevice::WriteOnly);
            QImageWriter writer(&out, "bmp");
            const QImage toWrite = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
            if (!writer.write(toWrite)) fail(picture_error::WriteFailed, "cannot encode the bitmap");
        } else {
            fail(picture_error::CannotWriteFormat, "this format is not written");
        }
        writeWholeFile(d.fileName, data);
    });
}

void PictureBuffer::CompleteReduction() {
    State& d = *d_;
    guarded(d, [&] {
        const QImage& image = fullImage(*this, d);
        if (image.format() != QImage::Format_Indexed8 || image.colorCount() > 236) return;
        d.image = WithSystemColours(image);
        d.depth = 8;
    });
}

ColorRef PictureBuffer::GetPaletteEntry(int index) {
    State& d = *d_;
    return guarded(d, [&] {
        const QImage& image = fullImage(*this, d);
        if (image.format() != QImage::Format_Indexed8 || index < 0 || index >= image.colorCount())
            fail(picture_error::BadArgument, "no such palette entry");
        return toColorRef(image.color(index));
    });
}

void PictureBuffer::PromoteColorDepth(int bits) {
    State& d = *d_;
    guarded(d, [&] {
        requirePicture(d);
        if (!validDepth(bits)) fail(picture_error::BadArgument, "no such colour depth");
        if (bits <= d.depth) return;
        if (bits > 8 && d.pending == State::Pending::None && d.image.format() == QImage::Format_Indexed8)
            d.image = Resample(d.image, d.image.width(), d.image.height());
        d.depth = bits;
    });
}

void PictureBuffer::CopyPaletteFrom(PictureBuffer& source) {
    State& d = *d_;
    guarded(d, [&] {
        if (&source == this) return;
        const QImage sourceImage = fullImage(source, *source.d_);
        QImage& image = const_cast<QImage&>(fullImage(*this, d));
        if (sourceImage.format() != QImage::Format_Indexed8) fail(picture_error::BadArgument, "the source has no palette");
        if (image.format() != QImage::Format_Indexed8) return;  // a true-colour picture has no palette to replace
        QList<QRgb> table = sourceImage.colorTable();
        // Every index in the picture must stay inside its palette.
        while (table.size() < image.colorCount()) table.push_back(qRgb(0, 0, 0));
        image.setColorTable(table);
    });
}

void PictureBuffer::RealizePalette() {
    // True-colour displays need no palette; the buffer only checks that it holds a picture.
    guarded(*d_, [&] { requirePicture(*d_); });
}

void PictureBuffer::SetPaletteEntry(int index, ColorRef colour) {
    State& d = *d_;
    guarded(d, [&] {
        QImage& image = const_cast<QImage&>(fullImage(*this, d));
        if (image.format() != QImage::Format_Indexed8 || index < 0 || index > 255)
            fail(picture_error::BadArgument, "no such palette entry");
        QList<QRgb> table = image.colorTable();
        while (table.size() <= index) table.push_back(qRgb(0, 0, 0));
        table[index] = fromColorRef(colour);
        image.setColorTable(table);
    });
}

void PictureBuffer::ApplyGamma(double parameter) {
    State& d = *d_;
    guarded(d, [&] {
        const double gamma = GammaOfParameter(parameter);
        if (!(gamma > 0.0) || gamma > 100.0) fail(picture_error::BadArgument, "gamma parameter out of range");
        QImage& image = const_cast<QImage&>(fullImage(*this, d));
        if (gamma == 1.0) return;
        ApplyGammaCurve(image, gamma);
    });
}

void PictureBuffer::CreateImage(int bits, int width, int height, int) {
    State& d = *d_;
    guarded(d, [&] {
        if (!validDepth(bits) || width < 1 || height < 1 || width > 32767 || height > 32767 ||
            std::int64_t(width) * height > kMaxPicturePixels)
            fail(picture_error::BadArgument, "no such picture size or depth");
        d.clearPicture();
        d.held = true;
        d.pending = State::Pending::Blank;
        d.width = width;
        d.height = height;
        d.depth = bits;
        d.imageCount = 1;
    });
}

void PictureBuffer::SetPicture(const QImage& picture) { SetFromBitmap(picture); }

void PictureBuffer::SetFromBitmap(const QImage& bitmap) {
    State& d = *d_;
    guarded(d, [&] {
        if (bitmap.isNull()) fail(picture_error::BadArgument, "empty bitmap");
        QImage storage = ToStorage(bitmap);
        if (storage.isNull()) fail(picture_error::OutOfMemory, "no memory for the picture");
        d.clearPicture();
        d.held = true;
        d.width = storage.width();
        d.height = storage.height();
        d.depth = DepthOfImage(storage);
        d.imageCount = 1;
        d.image = std::move(storage);
    });
}

QImage PictureBuffer::GetBitmapHandle() {
    State& d = *d_;
    return guarded(d, [&] { return fullImage(*this, d); });
}

QList<QRgb> PictureBuffer::GetPaletteHandle() {
    State& d = *d_;
    return guarded(d, [&] {
        const QImage& image = fullImage(*this, d);
        return image.format() == QImage::Format_Indexed8 ? image.colorTable() : QList<QRgb>();
    });
}

void PictureBuffer::ClearImage(int) {
    State& d = *d_;
    if (d.working) {  // from a callback: the decode is abandoned and the buffer emptied
        d.clearRequested = true;
        return;
    }
    d.clearPicture();
}

void PictureBuffer::CopyImageFrom(bool, PictureBuffer& source, bool, int) {
    State& d = *d_;
    guarded(d, [&] {
        State& s = *source.d_;
        if (s.working) fail(picture_error::Busy, "the source is loading");
        requirePicture(s);
        if (d.assignMode == 0) {
            if (&source == this) return;
            d.held = true;
            d.pending = s.pending;
            d.image = s.image;
            d.width = s.width;
            d.height = s.height;
            d.depth = s.depth;
            d.imageCount = s.imageCount;
            d.jpegData = s.jpegData;
            d.jpegInfo = s.jpegInfo;
            d.reduced = s.reduced;
            return;
        }
        if (d.assignMode != 3) fail(picture_error::BadArgument, "no such assign mode");
        requirePicture(d);
        const int w = d.width, h = d.height, bits = d.depth;
        const QImage pixels = pixelsCovering(source, s, w, h);
        QImage result = Resample(pixels, w, h);
        if (bits <= 8) {
            if (pixels.format() == QImage::Format_Indexed8)
                result = result.convertToFormat(QImage::Format_Indexed8, pixels.colorTable(), Qt::DiffuseDither);
            else
                result = QuantiseColours(result, 1 << bits, true);
        }
        if (result.isNull()) fail(picture_error::OutOfMemory, "no memory for the picture");
        d.pending = State::Pending::None;
        d.image = std::move(result);
        d.jpegData.reset();
        d.reduced = QImage();
    });
}

void PictureBuffer::ReduceColors(int colours, bool flag, bool dither, bool) {
    State& d = *d_;
    guarded(d, [&] {
        if (colours < 2 || colours > 256) fail(picture_error::BadArgument, "colour count out of range");
        if (colours > 235 && !flag) fail(picture_error::PaletteNeedsFlag, "above 235 colours the system colours must stay free");
        const QImage& image = fullImage(*this, d);
        const int depth = colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
        if (image.format() == QImage::Format_Indexed8 && image.colorCount() <= colours) {
            d.depth = std::min(d.depth, depth);
            return;
        }
        QImage reduced = QuantiseColours(image, colours, dither);
        if (reduced.isNull()) fail(picture_error::OutOfMemory, "the colours could not be reduced");
        d.image = std::move(reduced);
        d.depth = depth;
    });
}

const QImage& PictureBuffer::Image() {
    static const QImage none;
    State& d = *d_;
    if (!d.held) return none;
    return guarded(d, [&]() -> const QImage& { return fullImage(*this, d); });
}

}  // namespace moravin
