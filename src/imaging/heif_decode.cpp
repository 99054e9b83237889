/*
 * Decodes the primary image of a HEIF file into a 32-bit QImage. DecodeHeif has the file's items
 * checked first, then lets libheif read the descriptor through a FileCursor and its callbacks, and
 * tests the picture's size before asking for pixels. The caller hears that size through onSize
 * between the test and the decode. Failures it detects leave as a PictureBufferError whose number
 * tells their kind, while the unique_ptrs release libheif's objects.
 */
#include "imaging/heif_pictures.h"

#include <libheif/heif.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "imaging/heif_item_check.h"
#include "imaging/picture_buffer.h"

namespace moravin {

namespace {

[[noreturn]] void fail(std::int32_t number, const std::string& what) {
    throw PictureBufferError(number, what);
}

// libheif reads through this: positioned reads on the descriptor, nothing held in memory.
struct FileCursor {
    int fd;
    std::int64_t size;
    std::int64_t position = 0;
};

std::int64_t cursorPosition(void* data) {
    return static_cast<FileCursor*>(data)->position;
}

// Exactly out.size() bytes at `offset`; false when the file does not hold them.
bool readAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // pread may give fewer bytes than asked, so the loop goes on from what is done; 0 means
        // the file ended early. It leaves the descriptor's own offset alone, so the item check and
        // the cursor can share one descriptor.
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

int cursorRead(void* target, size_t size, void* data) {
    auto* cursor = static_cast<FileCursor*>(data);
    // A read past the file's end is libheif asking for bytes the file does not hold.
    if (!readAt(cursor->fd, std::uint64_t(cursor->position),
                std::span(static_cast<std::uint8_t*>(target), size)))
        return 1;
    // Moves only after a complete read; a failed one leaves the position where it was.
    cursor->position += std::int64_t(size);
    return 0;
}

int cursorSeek(std::int64_t position, void* data) {
    auto* cursor = static_cast<FileCursor*>(data);
    // The end itself is a valid position: a file of 100 bytes accepts 0 to 100.
    if (position < 0 || position > cursor->size) return 1;
    cursor->position = position;
    return 0;
}

// The file is complete from the start, so there is nothing to wait for: a size is either already
// reached or beyond the end.
heif_reader_grow_status cursorWaitForSize(std::int64_t size, void* data) {
    return size <= static_cast<FileCursor*>(data)->size ? heif_reader_grow_status_size_reached
                                                        : heif_reader_grow_status_size_beyond_eof;
}

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

}  // namespace

HeifPicture DecodeHeif(const RegularFile& file,
                       const std::function<void(int width, int height)>& onSize) {
    // Items libheif would abort the process on, or take minutes over, never reach it.
    const int fd = file.fd();
    const std::optional<HeifItemFault> fault = FindHeifItemFault(
        file.size(),
        [fd](std::uint64_t offset, std::span<std::uint8_t> out) { return readAt(fd, offset, out); },
        kMaxPicturePixels);
    if (fault && fault->tooLarge)
        fail(picture_error::TooLarge, "picture above the pixel limit: " + fault->what);
    if (fault) fail(picture_error::CorruptData, "corrupt HEIF picture: " + fault->what);

    // Declared before the context, so destroyed after it: libheif keeps pointers to the cursor and
    // the reader and may read through them until the decode is done.
    FileCursor cursor{file.fd(), std::int64_t(file.size())};
    heif_reader reader{};
    reader.reader_api_version = 1;
    reader.get_position = cursorPosition;
    reader.read = cursorRead;
    reader.seek = cursorSeek;
    reader.wait_for_file_size = cursorWaitForSize;

    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) fail(picture_error::OutOfMemory, "no memory for the picture");
    heif_error error = heif_context_read_from_reader(context.get(), &reader, &cursor, nullptr);
    // A file libheif cannot open counts as another format; once it has opened, a missing primary
    // image counts as damage.
    if (error.code != heif_error_Ok) fail(picture_error::NotThisFormat, error.message);

    heif_image_handle* rawHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    // Owned before the error is tested, so that both ways out release it; a null handle is not
    // passed to the deleter.
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);
    if (error.code != heif_error_Ok) fail(picture_error::CorruptData, error.message);

    // The size after the file's rotation, as shown: refused above the limit before decoding.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0) fail(picture_error::CorruptData, "the picture has no size");
    // Widened before multiplying: 50000 x 50000 is 2500000000, more than a 32-bit int holds.
    if (std::int64_t(width) * height > kMaxPicturePixels)
        fail(picture_error::TooLarge, "picture above the pixel limit");
    if (onSize) onSize(width, height);

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    heif_image* rawImage = nullptr;
    // Whatever colour space the file stores, libheif converts to one interleaved plane, of four
    // bytes a pixel with alpha and three without; the copy loops below depend on that.
    error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              nullptr);
    std::unique_ptr<heif_image, ImageFree> decoded(rawImage);
    // Tested before the general failure, which would otherwise report an unsupported codec as
    // damage.
    if (error.code == heif_error_Unsupported_feature ||
        error.code == heif_error_Unsupported_filetype)
        fail(picture_error::UnsupportedCompression, error.message);
    if (error.code != heif_error_Ok || !decoded) fail(picture_error::CorruptData, error.message);

    int stride = 0;
    const std::uint8_t* planes =
        heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    // The loops below copy height rows of width pixels, so a smaller plane would be read past its
    // end.
    const int planeWidth = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int planeHeight = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!planes || planeWidth != width || planeHeight != height)
        fail(picture_error::CorruptData, "the picture's data cannot be read");

    HeifPicture out;
    // The format also carries the alpha answer onward: WriteHeifPicture sets its alpha number from
    // ARGB32.
    out.image = QImage(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.image.isNull()) fail(picture_error::OutOfMemory, "no memory for the picture");
    for (int y = 0; y < height; ++y) {
        // Rows may be padded, so each starts at a multiple of stride: five RGB pixels use 15
        // bytes, but with a stride of 16 row 2 starts at byte 32, not 30.
        const std::uint8_t* in = planes + std::ptrdiff_t(y) * stride;
        auto* row = reinterpret_cast<QRgb*>(out.image.scanLine(y));
        if (alpha) {
            for (int x = 0; x < width; ++x, in += 4) row[x] = qRgba(in[0], in[1], in[2], in[3]);
        } else {
            for (int x = 0; x < width; ++x, in += 3) row[x] = qRgb(in[0], in[1], in[2]);
        }
    }
    out.width = width;
    out.height = height;
    return out;
}

}  // namespace moravin
