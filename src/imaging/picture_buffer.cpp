// The picture buffer's properties and its picture members (colours, palette, gamma, copies).

#include "imaging/picture_buffer.h"

#include "imaging/picture_buffer_state.h"
#include "imaging/picture_pixels.h"

namespace moravin {

using namespace picture_buffer_detail;

namespace {

// Gate shared by PromoteColorDepth and CreateImage. It accepts 2 and 15 as well as the usual
// depths; a value such as 12 ends as BadArgument in both callers.
bool validDepth(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 15 || bits == 8 || bits == 16 ||
           bits == 24 || bits == 32;
}

// Puts red in the lowest byte and drops alpha: qRgb(255, 128, 0) is 0xFFFF8000 and becomes
// 0x000080FF.
ColorRef toColorRef(QRgb c) {
    return ColorRef(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16);
}
// Inverse of toColorRef. Bits above the low 24 are ignored, and qRgb makes the colour opaque.
QRgb fromColorRef(ColorRef c) {
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace

PictureBuffer::PictureBuffer() : d_(std::make_unique<State>()) {}
// Defaulted here rather than in the header, because unique_ptr can delete State only where that
// type is complete.
PictureBuffer::~PictureBuffer() = default;

const std::string& PictureBuffer::FileName() const {
    return d_->fileName;
}
void PictureBuffer::SetFileName(const std::string& path) {
    d_->fileName = path;
}
int PictureBuffer::ImageNumber() const {
    return d_->imageNumber;
}
void PictureBuffer::SetImageNumber(int number) {
    d_->imageNumber = number;
}
int PictureBuffer::ImageFormat() const {
    return d_->imageFormat;
}
void PictureBuffer::SetImageFormat(int code) {
    d_->imageFormat = code;
}
int PictureBuffer::WriteCompression() const {
    return d_->writeCompression;
}
void PictureBuffer::SetWriteCompression(int value) {
    d_->writeCompression = value;
}
int PictureBuffer::AssignMode() const {
    return d_->assignMode;
}
void PictureBuffer::SetAssignMode(int mode) {
    d_->assignMode = mode;
}
int PictureBuffer::ResizeMode() const {
    return d_->resizeMode;
}
void PictureBuffer::SetResizeMode(int mode) {
    d_->resizeMode = mode;
}
int PictureBuffer::ColorDepth() const {
    return d_->held ? d_->depth : 0;
}
int PictureBuffer::Contents() const {
    return d_->held ? 1 : 0;
}
int PictureBuffer::Xresolution() const {
    return d_->held ? d_->width : 0;
}
int PictureBuffer::Yresolution() const {
    return d_->held ? d_->height : 0;
}
std::int32_t PictureBuffer::ErrorNumber() const {
    return d_->errorNumber;
}
void PictureBuffer::SetOnCallback(CallbackHandler handler) {
    d_->onCallback = std::move(handler);
}
bool PictureBuffer::SuppressPaint() const {
    return d_->suppressPaint;
}
void PictureBuffer::SetSuppressPaint(bool on) {
    d_->suppressPaint = on;
}
// One-shot: the first request after SetSuppressPaint(true) is answered with true and clears the
// flag, so the next one gets false.
bool PictureBuffer::EraseBackgroundRequest() {
    if (!d_->suppressPaint) return false;
    d_->suppressPaint = false;
    return true;
}

int PictureBuffer::ImageCount() {
    return d_->held ? d_->imageCount : 0;
}

void PictureBuffer::CompleteReduction() {
    State& d = *d_;
    Guarded(d, [&] {
        const QImage& image = FullImage(*this, d);
        // 236 colours plus the 20 system ones fill the 256 entries an 8-bit index can reach. A
        // larger palette or a true-colour picture is left as it is, without an error.
        if (image.format() != QImage::Format_Indexed8 || image.colorCount() > 236) return;
        d.image = WithSystemColours(image);
        // A picture reduced to 16 colours had depth 4, which no longer fits once the system
        // colours have joined.
        d.depth = 8;
    });
}

ColorRef PictureBuffer::GetPaletteEntry(int index) {
    State& d = *d_;
    return Guarded(d, [&] {
        const QImage& image = FullImage(*this, d);
        // The limit is the palette's real length, not what the depth would allow: a 4-bit picture
        // with 10 colours refuses index 12.
        if (image.format() != QImage::Format_Indexed8 || index < 0 || index >= image.colorCount())
            Fail(picture_error::BadArgument, "no such palette entry");
        return toColorRef(image.color(index));
    });
}

void PictureBuffer::PromoteColorDepth(int bits) {
    State& d = *d_;
    Guarded(d, [&] {
        RequirePicture(d);
        if (!validDepth(bits)) Fail(picture_error::BadArgument, "no such colour depth");
        // Depth is only ever raised here; an equal or lower request returns quietly.
        if (bits <= d.depth) return;
        // Resampling at the same size turns palette pixels into true colour. Pending pictures skip
        // this, because FullImage takes the raised depth into account when it makes their pixels.
        // Going from 4 to 8 bits changes just the depth number.
        if (bits > 8 && d.pending == State::Pending::None &&
            d.image.format() == QImage::Format_Indexed8)
            d.image = Resample(d.image, d.image.width(), d.image.height());
        d.depth = bits;
    });
}

void PictureBuffer::CopyPaletteFrom(PictureBuffer& source) {
    State& d = *d_;
    Guarded(d, [&] {
        if (&source == this) return;
        const QImage sourceImage = FullImage(source, *source.d_);
        QImage& image = FullImage(*this, d);
        if (sourceImage.format() != QImage::Format_Indexed8)
            Fail(picture_error::BadArgument, "the source has no palette");
        if (image.format() != QImage::Format_Indexed8)
            return;  // a true-colour picture has no palette to replace
        // Pixel indices stay as they are, so the picture is recoloured, not matched to the new
        // colours. A 16-entry source given to a picture with 200 entries is padded with 184 black
        // ones.
        QList<QRgb> table = sourceImage.colorTable();
        // Every index in the picture must stay inside its palette.
        while (table.size() < image.colorCount()) table.push_back(qRgb(0, 0, 0));
        image.setColorTable(table);
    });
}

void PictureBuffer::RealizePalette() {
    // True-colour displays need no palette; the buffer only checks that it holds a picture.
    Guarded(*d_, [&] { RequirePicture(*d_); });
}

void PictureBuffer::SetPaletteEntry(int index, ColorRef colour) {
    State& d = *d_;
    Guarded(d, [&] {
        QImage& image = FullImage(*this, d);
        // The bound is 255 rather than the palette's length, because writing past the end extends
        // it: index 20 in a 16-entry palette adds black entries 16 to 20, then sets 20.
        if (image.format() != QImage::Format_Indexed8 || index < 0 || index > 255)
            Fail(picture_error::BadArgument, "no such palette entry");
        QList<QRgb> table = image.colorTable();
        while (table.size() <= index) table.push_back(qRgb(0, 0, 0));
        table[index] = fromColorRef(colour);
        image.setColorTable(table);
    });
}

void PictureBuffer::ApplyGamma(double parameter) {
    State& d = *d_;
    Guarded(d, [&] {
        const double gamma = GammaOfParameter(parameter);
        // Written as a negated comparison so that NaN is refused too; gamma <= 0.0 would let it
        // through. The check comes before FullImage, so a bad parameter costs no decode.
        if (!(gamma > 0.0) || gamma > 100.0)
            Fail(picture_error::BadArgument, "gamma parameter out of range");
        QImage& image = FullImage(*this, d);
        // Tested after FullImage, so even a neutral gamma needs a picture and decodes a pending
        // one.
        if (gamma == 1.0) return;
        ApplyGammaCurve(image, gamma);
    });
}

void PictureBuffer::CreateImage(int bits, int width, int height, int) {
    State& d = *d_;
    Guarded(d, [&] {
        // Everything is checked before clearPicture, so a refused call keeps the old picture.
        // 20000 x 5000 is exactly the pixel limit and passes; 20000 x 5001 does not.
        if (!validDepth(bits) || width < 1 || height < 1 || width > 32767 || height > 32767 ||
            std::int64_t(width) * height > kMaxPicturePixels)
            Fail(picture_error::BadArgument, "no such picture size or depth");
        d.clearPicture();
        d.held = true;
        // No pixel memory is taken yet; FullImage builds the blank picture on first need. A blank
        // used just as the target of CopyImageFrom in mode 3 gives its size and depth and is never
        // built.
        d.pending = State::Pending::Blank;
        d.width = width;
        d.height = height;
        d.depth = bits;
        d.imageCount = 1;
    });
}

void PictureBuffer::SetPicture(const QImage& picture) {
    SetFromBitmap(picture);
}

void PictureBuffer::SetFromBitmap(const QImage& bitmap) {
    State& d = *d_;
    Guarded(d, [&] {
        if (bitmap.isNull()) Fail(picture_error::BadArgument, "empty bitmap");
        // Converted before the old picture is cleared: a failure leaves that picture in place, and
        // the argument may be a reference to this buffer's own image.
        QImage storage = ToStorage(bitmap);
        if (storage.isNull()) Fail(picture_error::OutOfMemory, "no memory for the picture");
        d.clearPicture();
        d.held = true;
        d.width = storage.width();
        d.height = storage.height();
        d.depth = DepthOfImage(storage);
        d.imageCount = 1;
        // Pending is not set here, so clearPicture must leave it at None; otherwise FullImage
        // would make other pixels over this image.
        d.image = std::move(storage);
    });
}

QImage PictureBuffer::GetBitmapHandle() {
    State& d = *d_;
    return Guarded(d, [&] { return FullImage(*this, d); });
}

QList<QRgb> PictureBuffer::GetPaletteHandle() {
    State& d = *d_;
    return Guarded(d, [&] {
        const QImage& image = FullImage(*this, d);
        return image.format() == QImage::Format_Indexed8 ? image.colorTable() : QList<QRgb>();
    });
}

void PictureBuffer::Cancel() {
    // Not run through Guarded, since it is meant to be called from another thread while a member
    // is decoding.
    picture_buffer_detail::CurrentCancel(*d_).raise();
}

void PictureBuffer::WatchCancel(const std::atomic<bool>* flag) {
    // The lock covers the pointer alone; the flag itself stays the caller's.
    const std::lock_guard lock(d_->cancelMutex);
    d_->watchedCancel = flag;
}

void PictureBuffer::ClearImage(int) {
    State& d = *d_;
    if (d.working) {  // from a callback: the decode is abandoned and the buffer emptied
        // Just a request is recorded, because the member that started the decode is still on the
        // stack and using this state.
        d.clearRequested = true;
        return;
    }
    d.clearPicture();
}

void PictureBuffer::CopyImageFrom(bool, PictureBuffer& source, bool, int) {
    State& d = *d_;
    Guarded(d, [&] {
        State& s = *source.d_;
        // Guarded is given this buffer's state, so the source's has to be checked separately.
        if (s.working) Fail(picture_error::Busy, "the source is loading");
        RequirePicture(s);
        if (d.assignMode == 0) {
            if (&source == this) return;
            d.held = true;
            // A pending source is copied undecoded, along with what is needed to decode it, so
            // each buffer makes its full pixels when it needs them.
            d.pending = s.pending;
            d.image = s.image;
            d.width = s.width;
            d.height = s.height;
            d.depth = s.depth;
            d.imageCount = s.imageCount;
            d.jpegSource = s.jpegSource;
            d.jpegInfo = s.jpegInfo;
            d.pngFile = s.pngFile;
            d.pngInfo = s.pngInfo;
            d.reduced = s.reduced;
            return;
        }
        if (d.assignMode != 3) Fail(picture_error::BadArgument, "no such assign mode");
        RequirePicture(d);
        // Mode 3 keeps this picture's size and depth; the old pixels are not read.
        const int w = d.width, h = d.height, bits = d.depth;
        // Decodes a pending source no further than this size needs. The result may be larger than
        // w x h, so Resample still brings it to the exact size.
        const QImage pixels = PixelsCovering(source, s, w, h);
        QImage result = Resample(pixels, w, h);
        if (bits <= 8) {
            // A palette source passes on its own colour table. Otherwise a palette is made for the
            // target's depth, such as 1 << 4 = 16 colours for 4 bits.
            if (pixels.format() == QImage::Format_Indexed8)
                // Mapped to the colour table from ARGB32, which the resampled picture becomes
                // where it lies: a large picture is not held twice in full colour.
                result = std::move(result)
                             .convertToFormat(QImage::Format_ARGB32)
                             .convertToFormat(QImage::Format_Indexed8, pixels.colorTable(),
                                              Qt::DiffuseDither);
            else
                result = QuantiseColours(result, 1 << bits, true);
        }
        if (result.isNull()) Fail(picture_error::OutOfMemory, "no memory for the picture");
        // Without dropping the pending state, FullImage would later replace the result with the
        // old picture; the old reduced pixels no longer match either.
        d.pending = State::Pending::None;
        d.image = std::move(result);
        d.jpegSource.reset();
        d.pngFile.reset();
        d.reduced = QImage();
    });
}

void PictureBuffer::ReduceColors(int colours, bool flag, bool dither, bool) {
    State& d = *d_;
    Guarded(d, [&] {
        if (colours < 2 || colours > 256)
            Fail(picture_error::BadArgument, "colour count out of range");
        if (colours > 235 && !flag)
            Fail(picture_error::PaletteNeedsFlag,
                 "above 235 colours the system colours must stay free");
        const QImage& image = FullImage(*this, d);
        // 2 colours give depth 1, 3 to 16 give 4, and 17 or more give 8.
        const int depth = colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
        if (image.format() == QImage::Format_Indexed8 && image.colorCount() <= colours) {
            // The palette is already small enough, so the pixels stay. The minimum keeps a lower
            // depth: a 4-bit picture asked for 200 colours remains 4-bit.
            d.depth = std::min(d.depth, depth);
            return;
        }
        QImage reduced = QuantiseColours(image, colours, dither);
        if (reduced.isNull()) Fail(picture_error::OutOfMemory, "the colours could not be reduced");
        d.image = std::move(reduced);
        d.depth = depth;
    });
}

void PictureBuffer::DecodeForSize(int width, int height) {
    State& d = *d_;
    Guarded(d, [&] {
        // The returned pixels are ignored because both calls keep them in the state, as the full
        // image or the reduced one.
        if (width <= 0 || height <= 0)
            FullImage(*this, d);
        else
            PixelsCovering(*this, d, width, height);
    });
}

const QImage& PictureBuffer::Image() {
    // Returned by reference, so it must outlive the call. An empty buffer gets this null image
    // instead of an error.
    static const QImage none;
    State& d = *d_;
    if (!d.held) return none;
    // The explicit return type matters: without it the lambda would return a QImage by value, and
    // the caller's reference would refer to a temporary.
    return Guarded(d, [&]() -> const QImage& { return FullImage(*this, d); });
}

}  // namespace moravin
