/*
 * Reads a PNG's header to judge whether the picture can be decoded row by row, then shrinks such a
 * picture into a smaller target while its rows arrive. The header's findings size the target and
 * are passed on to the decode, which tries ReadPngRows first and turns to libpng when that
 * declines the file. Errors inside libpng come back as a false result with their text kept in the
 * reader, and become exceptions only once the guarded call has been left.
 */
#include "imaging/png_stream.h"

#include <unistd.h>

#include <png.h>

#include <QtEndian>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/effect_image.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_shrink.h"
#include "imaging/png_rows.h"

namespace moravin {
namespace {

constexpr std::size_t kReadPiece = 64 * 1024;

// One libpng reader over a file, read with pread in pieces (the descriptor's offset is never
// moved, so several decodes may share it). Every libpng call on it goes through runGuarded:
// libpng's errors jump back there, over frames that hold no objects of their own.
struct PngReader {
    explicit PngReader(const RegularFile& from) : fd(from.fd()) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
        if (png) info = png_create_info_struct(png);
        if (png) png_set_read_fn(png, this, onRead);
    }
    // Also right after a failed construction: libpng accepts a null reader here, and a missing
    // info is passed as no info at all.
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // libpng requires that this never returns. The text is copied, cut to fit message, before the
    // jump discards the frames it may lie in.
    static void onError(png_structp p, png_const_charp text) {
        auto* r = static_cast<PngReader*>(png_get_error_ptr(p));
        std::snprintf(r->message, sizeof r->message, "%s", text);
        png_longjmp(p, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}  // a damaged side chunk is skipped
    // libpng expects exactly size bytes, so a request may span refills: with 40 bytes left in the
    // buffer, a request for 100 takes 40, reads the next piece and takes 60 from it.
    static void onRead(png_structp p, png_bytep out, png_size_t size) {
        auto* r = static_cast<PngReader*>(png_get_io_ptr(p));
        while (size > 0) {
            if (r->at == r->have) {
                const ssize_t n = ::pread(r->fd, r->buffer, sizeof r->buffer, off_t(r->offset));
                if (n < 0 && errno == EINTR) continue;
                // Zero is the end of the file and a negative result a read error; both end the
                // decode here, since png_error jumps away.
                if (n <= 0) png_error(p, "the PNG file ends early");
                r->offset += n;
                r->have = std::size_t(n);
                r->at = 0;
            }
            const std::size_t take = std::min(size, r->have - r->at);
            std::memcpy(out, r->buffer + r->at, take);
            r->at += take;
            out += take;
            size -= take;
        }
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
    int fd;
    long long offset = 0;
    // The bytes from at up to have are read but not yet handed out; both starting at 0 forces a
    // read on the first request.
    std::size_t have = 0, at = 0;
    char message[256] = "the PNG data cannot be read";
    unsigned char buffer[kReadPiece];
};

// The body runs inside this call because a jump is valid only while the frame that called setjmp
// is alive. A jump skips destructors, so a body must not hold objects that need them; results go
// to variables of the caller, which keep their values.
template <typename Body>
bool runGuarded(PngReader& r, Body&& body) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    body();
    return true;
}

[[noreturn]] void fail(const char* what) {
    throw PictureBufferError(picture_error::CorruptData, what);
}

}  // namespace

PngStreamInfo ReadPngStreamInfo(const RegularFile& file) {
    // On the heap because the reader carries its 64 KiB buffer within itself.
    auto reader = std::make_unique<PngReader>(file);
    PngReader& r = *reader;
    if (!r.png || !r.info) throw PictureBufferError(picture_error::OutOfMemory, "no PNG reader");
    PngStreamInfo out;
    const bool ok = runGuarded(r, [&] {
        png_read_info(r.png, r.info);
        const int type = png_get_color_type(r.png, r.info);
        const bool transparentColour = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
        out.width = int(png_get_image_width(r.png, r.info));
        out.height = int(png_get_image_height(r.png, r.info));
        out.alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || transparentColour;
        // Grey and palette pictures stay indexed, which the plugin's reading gives; an
        // orientation is the plugin's to apply.
        const bool trueColour = type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA ||
                                type == PNG_COLOR_TYPE_GRAY_ALPHA;
        // Grey with alpha counts as true colour here: DecodePngShrunkInto expands it to QRgb
        // values.
        out.streamable = trueColour &&
                         png_get_interlace_type(r.png, r.info) == PNG_INTERLACE_NONE &&
                         png_get_valid(r.png, r.info, PNG_INFO_eXIf) == 0;
    });
    if (!ok) fail(r.message);
    if (out.width <= 0 || out.height <= 0) fail("PNG without size");
    return out;
}

QImage PreparePngShrink(const PngStreamInfo& info, int width, int height) {
    QImage target =
        ScreenImage(width, height, info.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (target.isNull())
        throw PictureBufferError(picture_error::OutOfMemory, "no memory for the picture");
    return target;
}

void DecodePngShrunkInto(const RegularFile& file, const PngStreamInfo& info, QImage& target,
                         const DecodeCancel& cancel) {
    // Each side is checked by itself and equality is allowed: a 4000 x 3000 picture may go into
    // 4000 x 1000, but not into 4001 x 1000.
    if (target.width() > info.width || target.height() > info.height)
        fail("a reduced decode cannot enlarge");
    {
        // This shrinker ends with its block, so the libpng path below starts again at the top row
        // with one of its own.
        AreaShrinker shrinker(info.width, info.height, target);
        if (ReadPngRows(
                file, info.width, info.height,
                [&shrinker](const QRgb* row) { shrinker.addRow(row); }, cancel)) {
            shrinker.finish();
            return;
        }
    }
    auto reader = std::make_unique<PngReader>(file);
    PngReader& r = *reader;
    if (!r.png || !r.info) throw PictureBufferError(picture_error::OutOfMemory, "no PNG reader");
    // The row and the shrinker are made outside the guarded body, so a libpng error cannot jump
    // over their destructors.
    std::vector<QRgb> row(std::size_t(info.width));
    AreaShrinker shrinker(info.width, info.height, target);
    bool sameKind = true;
    const bool ok = runGuarded(r, [&] {
        png_read_info(r.png, r.info);
        const int type = png_get_color_type(r.png, r.info);
        // The file is read anew, and row and shrinker are sized from the earlier header, so a
        // different size must stop here. Interlaced rows would not come finished from top to
        // bottom.
        if (int(png_get_image_width(r.png, r.info)) != info.width ||
            int(png_get_image_height(r.png, r.info)) != info.height ||
            png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE) {
            sameKind = false;
            return;
        }
        // Every chunk's CRC already guards the compressed data; zlib's own sum of the inflated
        // bytes adds nothing to that but a pass over them.
        png_set_option(r.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
        // Rows as QRgb values: 8 bits a channel (16-bit channels rounded), an opaque filler
        // where the picture has no alpha.
        png_set_scale_16(r.png);
        if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(r.png);
        // Two channels become four: grey 90 with alpha 128 turns into 90, 90, 90, 128.
        if (type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // QRgb is 0xAARRGGBB, which lies in memory as blue, green, red, alpha on a little-endian
        // machine, so the filler goes last.
        png_set_bgr(r.png);
        png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
#else
        // Big-endian memory holds alpha first, so an existing alpha is moved to the front and the
        // filler is put there too.
        png_set_swap_alpha(r.png);
        png_set_filler(r.png, 0xFF, PNG_FILLER_BEFORE);
#endif
        // Must follow all the settings above: only then does the row size below describe the
        // converted rows.
        png_read_update_info(r.png, r.info);
        // png_read_row writes this many bytes into row, so any other size could overrun it; a
        // width of 1000 must give 4000. A file that has become a palette picture without
        // transparency is stopped here.
        if (png_get_rowbytes(r.png, r.info) != std::size_t(info.width) * 4) {
            sameKind = false;
            return;
        }
        for (int y = 0; y < info.height && !cancel.raised(); ++y) {
            png_read_row(r.png, reinterpret_cast<png_bytep>(row.data()), nullptr);
            shrinker.addRow(row.data());
        }
    });
    // Cancelling leaves the loop without an error, so it has to be checked before finish, which
    // would otherwise run on missing rows. Coming first, it also takes precedence over a read
    // error.
    cancel.throwIfRaised();
    if (!ok) fail(r.message);
    if (!sameKind) fail("the PNG changed since its header was read");
    shrinker.finish();
}

}  // namespace moravin
