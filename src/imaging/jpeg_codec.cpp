/*
 * Reads, decodes and encodes JPEG pictures. ReadJpegInfo takes the header alone, and its JpegInfo
 * fixes the scale and image size the decoding functions rely on, so it comes first and must belong
 * to the same source. Each header read or decode builds a Decompressor, which pulls bytes from a
 * JpegSource through libjpeg's callbacks and runs inside runGuarded, where an error or a raised
 * cancel jumps out and becomes an exception afterwards. Pixels go straight into the target image,
 * or through a 16-row buffer into an AreaShrinker. Encoding shares none of this and uses a
 * TurboJPEG handle.
 */
#include "imaging/jpeg_codec.h"

#include "imaging/effect_image.h"
#include "imaging/exif_orientation.h"
#include "imaging/jpeg_coefficient_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <turbojpeg.h>

#include "imaging/picture_buffer.h"
#include "imaging/picture_shrink.h"

namespace moravin {
namespace {

[[noreturn]] void fail(std::int32_t number, const std::string& what) {
    throw PictureBufferError(number, what);
}

// Progressive files with absurd numbers of scans are refused rather than decoded for minutes.
constexpr int kMaxScans = 500;
constexpr std::size_t kReadPiece = 64 * 1024;

// libjpeg reports errors through a callback that must not return: it jumps back to the frame
// that started the call sequence (runGuarded), which holds no objects of its own.
struct ErrorManager {
    // Must stay the first member: libjpeg holds a pointer to pub, and the callbacks cast it back
    // to the whole struct. SourceManager and ScanLimit depend on the same layout.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<ErrorManager*>(cinfo->err);
    // The text is formatted before the jump because the callers read it from the Decompressor once
    // runGuarded has returned false.
    cinfo->err->format_message(cinfo, e->message);
    std::longjmp(e->jump, 1);
}
void onMessage(j_common_ptr, int) {}  // warnings (a damaged or cut stream) are not errors

struct SourceManager {
    jpeg_source_mgr pub;
    const JpegSource* source;
    // Position in the source just past what buffer holds, so the bytes libjpeg has not used yet
    // are already counted in it.
    long long offset;
    unsigned char* buffer;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {  // never suspends
    auto* s = reinterpret_cast<SourceManager*>(cinfo->src);
    const long long n = s->source->read(s->offset, s->buffer, kReadPiece);
    if (n <= 0) {
        // The end came early: an end-of-picture marker lets the decoder finish with what it has.
        static const unsigned char eoi[2] = {0xFF, JPEG_EOI};
        // The offset stays where it is, so a decoder that asks again gets another marker instead
        // of an endless wait for data.
        s->pub.next_input_byte = eoi;
        s->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    s->offset += n;
    s->pub.next_input_byte = s->buffer;
    s->pub.bytes_in_buffer = std::size_t(n);
    return TRUE;
}

// Skipped segments are never read, only stepped over.
void skipInput(j_decompress_ptr cinfo, long count) {
    auto* s = reinterpret_cast<SourceManager*>(cinfo->src);
    if (count <= 0) return;
    if (std::size_t(count) <= s->pub.bytes_in_buffer) {
        s->pub.next_input_byte += count;
        s->pub.bytes_in_buffer -= std::size_t(count);
        return;
    }
    // The buffered bytes lie before offset already, so only the rest is added: skipping 1000 with
    // 200 left in the buffer moves offset by 800. The emptied buffer makes libjpeg call fillInput
    // for its next byte.
    s->offset += count - (long long)s->pub.bytes_in_buffer;
    s->pub.bytes_in_buffer = 0;
    s->pub.next_input_byte = nullptr;
}

struct ScanLimit {
    jpeg_progress_mgr pub;
    ErrorManager* error;
    const DecodeCancel* cancel = nullptr;  // a decode that is no longer wanted stops here too
};

// libjpeg calls this as its progress monitor, both while it absorbs the scans of a progressive
// file and while rows are read. It leaves the way onError does, with its own message written
// first.
void checkScans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (auto* limit = reinterpret_cast<ScanLimit*>(cinfo->progress);
        limit->cancel && limit->cancel->raised()) {
        std::snprintf(limit->error->message, sizeof limit->error->message, "load abandoned");
        std::longjmp(limit->error->jump, 1);
    }
    if (d->input_scan_number > kMaxScans) {
        auto* limit = reinterpret_cast<ScanLimit*>(cinfo->progress);
        std::snprintf(limit->error->message, sizeof limit->error->message, "more than %d scans",
                      kMaxScans);
        std::longjmp(limit->error->jump, 1);
    }
}

// One decompressor reading one source; every libjpeg call on it goes through runGuarded.
struct Decompressor {
    explicit Decompressor(const JpegSource& from,
                          JpegCoefficientLayout layout = JpegCoefficientLayout::Automatic)
        : layout(layout) {
        // jpeg_std_error fills in every handler, so the two replaced here have to be set after it.
        cinfo.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = onError;
        error.pub.emit_message = onMessage;
        error.message[0] = 0;
        src.pub.init_source = initSource;
        src.pub.fill_input_buffer = fillInput;
        src.pub.skip_input_data = skipInput;
        src.pub.resync_to_restart = jpeg_resync_to_restart;
        src.pub.term_source = termSource;
        src.pub.bytes_in_buffer = 0;
        src.pub.next_input_byte = nullptr;
        // Only the address is kept: the source must outlive the decompressor.
        src.source = &from;
        src.offset = 0;
        src.buffer = buffer;
        limit.pub.progress_monitor = checkScans;
        limit.error = &error;
    }
    ~Decompressor() {
        // Destroying also unmaps the coefficient arrays, through the memory manager hooks that
        // install put in place. The flag keeps a decompressor whose creation failed, or that never
        // started, from being destroyed.
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    // cinfo, src and limit hold pointers into this same object, so a copy would point at the
    // original's buffers.
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // The header, with the source and the scan limit in place; keepExif keeps the APP1
    // segments read on the way (the orientation), which costs no second read.
    void start(bool keepExif = false) {
        // Creation clears cinfo except for its error manager and client data, and makes the memory
        // manager that install patches. The hooks, the source and the progress monitor can
        // therefore be set only after it, and the marker request must precede the header read.
        jpeg_create_decompress(&cinfo);
        created = true;
        arrays.install(cinfo, layout);
        cinfo.src = &src.pub;
        cinfo.progress = &limit.pub;
        if (keepExif) jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&cinfo, TRUE);
    }

    jpeg_decompress_struct cinfo{};
    JpegCoefficientLayout layout;
    JpegCoefficientArrays arrays{};
    ErrorManager error{};
    SourceManager src{};
    ScanLimit limit{};
    bool created = false;
    unsigned char buffer[kReadPiece];
};

std::int32_t classify(const char* message) {
    const std::string text = message;
    // The first letter is left out so that both "Unsupported" and "unsupported" match.
    if (text.find("nsupported") != std::string::npos ||
        text.find("not supported") != std::string::npos)
        return picture_error::UnsupportedJpeg;
    return picture_error::CorruptData;
}

template <typename Body>
bool runGuarded(Decompressor& d, Body&& body) {
    // A longjmp lands here and runs no destructors on its way, so a body must not own objects that
    // need one; the callers declare vectors and images outside it. The jump target dies with this
    // frame, so libjpeg calls that can fail belong inside a body.
    if (setjmp(d.error.jump)) return false;
    body();
    return true;
}

QList<QRgb> greyRamp() {
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
    return table;
}

// Rounds up as libjpeg does for its scaled output, which the decoders compare against: 1001 pixels
// at 1 eighth give (1001 + 7) / 8 = 126. The product is 64-bit so that it cannot overflow.
int scaledExtent(int extent, int eighths) {
    return int((std::int64_t(extent) * eighths + 7) / 8);
}

// Takes the smallest scale that covers both sides. For 4000 x 3000 and a minimum of 1920 x 1080, 3
// eighths give 1500 x 1125, too narrow, and 4 give 2000 x 1500, so the answer is 4.
int chooseEighths(const JpegInfo& info, int minWidth, int minHeight) {
    if (minWidth <= 0 || minHeight <= 0) return 8;
    for (int n = 1; n < 8; ++n)  // never enlarge in the decoder
        if (scaledExtent(info.width, n) >= minWidth && scaledExtent(info.height, n) >= minHeight)
            return n;
    return 8;
}

struct Handle {
    Handle() : h(tjInitCompress()) {}
    ~Handle() {
        if (h) tjDestroy(h);
    }
    tjhandle h;
};

}  // namespace

std::shared_ptr<const JpegSource> JpegSource::FromFile(RegularFile file) {
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<JpegSource> source(new JpegSource);
    source->file_ = std::move(file);
    source->fromFile_ = true;
    return source;
}

std::shared_ptr<const JpegSource> JpegSource::FromBytes(QByteArray bytes) {
    std::shared_ptr<JpegSource> source(new JpegSource);
    source->bytes_ = std::move(bytes);
    return source;
}

JpegSource::~JpegSource() = default;

long long JpegSource::read(long long offset, unsigned char* out, long long size) const {
    if (offset < 0 || size <= 0) return 0;
    if (!fromFile_) {
        if (offset >= bytes_.size()) return 0;
        const long long n = std::min<long long>(size, bytes_.size() - offset);
        std::memcpy(out, bytes_.constData() + offset, std::size_t(n));
        return n;
    }
    for (;;) {
        // pread takes its own offset and leaves the descriptor's position alone, which is what
        // lets several decodes read one file at once. A short count is passed on as it is.
        const ssize_t n = ::pread(file_.fd(), out, std::size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

JpegInfo ReadJpegInfo(const JpegSource& source) {
    unsigned char head[3] = {};
    if (source.read(0, head, 3) < 3 || head[0] != 0xFF || head[1] != 0xD8)
        fail(picture_error::NotThisFormat, "not a JPEG file");
    Decompressor d(source);
    if (!runGuarded(d, [&] { d.start(true); })) fail(classify(d.error.message), d.error.message);
    const jpeg_decompress_struct& c = d.cinfo;
    if (c.image_width == 0 || c.image_height == 0)
        fail(picture_error::CorruptData, "JPEG without size");
    // Multiplied in 64 bits: two sides of 65535 would overflow an int.
    if (std::int64_t(c.image_width) * c.image_height > kMaxPicturePixels)
        fail(picture_error::TooLarge, "JPEG above the pixel limit");
    JpegInfo info;
    info.width = int(c.image_width);
    info.height = int(c.image_height);
    info.grey = c.jpeg_color_space == JCS_GRAYSCALE;
    info.cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            info.orientation = ExifOrientation(m->data, m->data_length);
            break;
        }
    return info;
}

JpegInfo ReadJpegInfo(const QByteArray& data) {
    // The temporary source lives until the end of this full expression, so it outlasts the call
    // that reads from it.
    return ReadJpegInfo(*JpegSource::FromBytes(data));
}

QSize JpegDecodeSize(const JpegInfo& info, int minWidth, int minHeight) {
    const int n = chooseEighths(info, minWidth, minHeight);
    return {scaledExtent(info.width, n), scaledExtent(info.height, n)};
}

JpegDecodeTarget PrepareJpegDecode(const JpegInfo& info, int minWidth, int minHeight) {
    JpegDecodeTarget target;
    target.scaleEighths = chooseEighths(info, minWidth, minHeight);
    const int w = scaledExtent(info.width, target.scaleEighths),
              h = scaledExtent(info.height, target.scaleEighths);
    target.image = info.grey ? QImage(w, h, QImage::Format_Indexed8) : ScreenImage(w, h);
    if (target.image.isNull()) fail(picture_error::OutOfMemory, "no memory for the picture");
    return target;
}

void DecodeJpegInto(const JpegSource& source, const JpegInfo& info, JpegDecodeTarget& target,
                    const DecodeCancel& cancel) {
    QImage& out = target.image;
    const int w = out.width(), h = out.height();
    // Taken before the guarded body, along with the stride, so that the body works on plain
    // pointers alone.
    uchar* const bits = out.bits();
    const std::size_t stride = std::size_t(out.bytesPerLine());
    Decompressor d(source, target.coefficients);
    d.limit.cancel = &cancel;
    bool sizeMatches = true;
    const bool ok = runGuarded(d, [&] {
        d.start();
        jpeg_decompress_struct& c = d.cinfo;
        // libjpeg turns YCCK into CMYK but neither into RGB, so those pictures come out as four
        // ink bytes a pixel, which fit the 32-bit image and are converted in place below. BGRA is
        // QRgb's byte order on a little-endian machine.
        c.out_color_space = info.grey ? JCS_GRAYSCALE : info.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
        c.scale_num = unsigned(target.scaleEighths);
        c.scale_denom = 8;
        jpeg_calc_output_dimensions(&c);
        // The image was sized from the earlier header. If the file has changed since, rows of
        // another size would run past its memory, so nothing is decoded; the exception waits until
        // the body has returned.
        if (int(c.output_width) != w || int(c.output_height) != h) {
            sizeMatches = false;
            return;
        }
        jpeg_start_decompress(&c);
        JSAMPROW rows[16];
        while (c.output_scanline < c.output_height) {
            const unsigned at = c.output_scanline;
            const unsigned count = std::min<unsigned>(16, c.output_height - at);
            // A call may return fewer rows than asked, so the pointers are worked out afresh from
            // output_scanline each time.
            for (unsigned i = 0; i < count; ++i) rows[i] = bits + std::size_t(at + i) * stride;
            if (jpeg_read_scanlines(&c, rows, count) == 0) break;
        }
    });
    target.coefficientBytes = d.arrays.heldBytes;
    // A cancel also arrives here as a failed run. Asking it first reports an abandoned load
    // instead of a corrupt picture.
    if (!ok) cancel.throwIfRaised();
    if (!ok) fail(classify(d.error.message), d.error.message);
    if (!sizeMatches)
        fail(picture_error::CorruptData, "the JPEG changed since its header was read");
    if (info.grey) {
        out.setColorTable(greyRamp());
    } else if (info.cmyk) {
        // The decoder hands out the stored inks, which Adobe writers store inverted.
        for (int y = 0; y < h; ++y) {
            auto* p = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const uchar* ink = reinterpret_cast<const uchar*>(p + x);
                const int k = ink[3];
                // Stored inverted, 255 means no ink, so each colour is simply scaled by black: ink
                // 200 with k 128 gives 200 * 128 / 255 = 100. All three inks are read before the
                // pixel is overwritten.
                p[x] = qRgb(ink[0] * k / 255, ink[1] * k / 255, ink[2] * k / 255);
            }
        }
    }
}

// For 4000 x 3000, a size of 1440 x 1080 matches no scale exactly and gives 4 (2000 x 1500), while
// 3000 x 2250 is exactly 6 eighths and gives 0.
int JpegShrinkEighths(const JpegInfo& info, int width, int height) {
    if (info.grey || info.cmyk || width <= 0 || height <= 0 || width > info.width ||
        height > info.height || (width == info.width && height == info.height))
        return 0;
    for (int n = 1; n <= 8; ++n)
        if (scaledExtent(info.width, n) == width && scaledExtent(info.height, n) == height)
            return 0;
    for (int n : {1, 2, 4})
        if (scaledExtent(info.width, n) >= width && scaledExtent(info.height, n) >= height)
            return n;
    return 8;
}

void DecodeJpegShrunkInto(const JpegSource& source, const JpegInfo& info, int eighths,
                          QImage& target, const DecodeCancel& cancel) {
    const int w = scaledExtent(info.width, eighths), h = scaledExtent(info.height, eighths);
    // An eighths of 0, JpegShrinkEighths' answer for "not this way", makes w and h 0, so a target
    // with any pixels is refused here.
    if (target.format() != QImage::Format_RGB32 || target.width() > w || target.height() > h)
        fail(picture_error::BadArgument, "a reduced decode cannot enlarge");
    constexpr int kRows = 16;
    std::vector<QRgb> rows(std::size_t(w) * kRows);
    AreaShrinker shrinker(w, h, target);
    Decompressor d(source);
    d.limit.cancel = &cancel;
    bool sizeMatches = true;
    const bool ok = runGuarded(d, [&] {
        d.start();
        jpeg_decompress_struct& c = d.cinfo;
        // Grey and CMYK pictures are not meant to come here: JpegShrinkEighths gives 0 for them,
        // and libjpeg cannot convert CMYK to this format.
        c.out_color_space = JCS_EXT_BGRA;
        c.scale_num = unsigned(eighths);
        c.scale_denom = 8;
        jpeg_calc_output_dimensions(&c);
        if (int(c.output_width) != w || int(c.output_height) != h) {
            sizeMatches = false;
            return;
        }
        jpeg_start_decompress(&c);
        JSAMPROW pointers[kRows];
        // The same 16 rows are refilled on each pass, so they must go to the shrinker before the
        // next read; only the first `got` of them are new.
        for (int i = 0; i < kRows; ++i)
            pointers[i] = reinterpret_cast<JSAMPROW>(rows.data() + std::size_t(w) * i);
        while (c.output_scanline < c.output_height) {
            const unsigned count = std::min<unsigned>(kRows, c.output_height - c.output_scanline);
            const unsigned got = jpeg_read_scanlines(&c, pointers, count);
            if (got == 0) break;
            for (unsigned i = 0; i < got; ++i) shrinker.addRow(rows.data() + std::size_t(w) * i);
        }
    });
    if (!ok) cancel.throwIfRaised();
    if (!ok) fail(classify(d.error.message), d.error.message);
    if (!sizeMatches)
        fail(picture_error::CorruptData, "the JPEG changed since its header was read");
    shrinker.finish();
}

QImage DecodeJpeg(const QByteArray& data, const JpegInfo& info, int minWidth, int minHeight) {
    JpegDecodeTarget target = PrepareJpegDecode(info, minWidth, minHeight);
    DecodeJpegInto(*JpegSource::FromBytes(data), info, target);
    // A member of a local is not moved implicitly on return, hence the explicit move.
    return std::move(target.image);
}

QByteArray EncodeJpeg(const QImage& image, int quality) {
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) fail(picture_error::NoPicture, "nothing to encode");
    Handle c;
    if (!c.h) fail(picture_error::OutOfMemory, "no JPEG encoder");
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // With a null buffer TurboJPEG allocates the output itself, so it is released with tjFree on
    // both paths. BGRX skips the unused fourth byte of RGB32, and the stride is passed because it
    // belongs to the image.
    if (tjCompress2(c.h, rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(),
                    TJPF_BGRX, &jpeg, &size, TJSAMP_420, quality, 0) != 0) {
        if (jpeg) tjFree(jpeg);
        fail(picture_error::WriteFailed, tjGetErrorStr2(c.h));
    }
    QByteArray out(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    tjFree(jpeg);
    return out;
}

}  // namespace moravin
