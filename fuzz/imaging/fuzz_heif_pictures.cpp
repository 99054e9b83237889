// Arbitrary bytes through what the program itself parses of a HEIF picture, now that libheif
// runs in a decoder process of its own: the item check that runs before libheif sees a file
// (which must never read outside the file), and the decoder's reply as the program reads it
// from the decoder's pipe (which must give a picture of the size it reports, within the pixel
// limit, or an error). libheif and its codecs are fuzzed by their own projects; their leaks stay
// out of this target.

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "imaging/heif_isolated_decode.h"
#include "imaging/heif_item_check.h"
#include "imaging/heif_pictures.h"
#include "imaging/picture_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moravin;
    (void)LooksLikeHeif(std::span<const std::uint8_t>(data, size));
    const auto read = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset > size || out.size() > size - offset) return false;
        std::memcpy(out.data(), data + offset, out.size());
        return true;
    };
    (void)FindHeifItemFault(size, read, kMaxPicturePixels);

    // The same bytes as the decoder's answer, read from a file that ends where they do.
    static const int fd = ::memfd_create("fuzz.reply", 0);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return 0;
    if (size && ::pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    const HeifDecoderTimes times{std::chrono::milliseconds(200), std::chrono::milliseconds(200),
                                 std::chrono::milliseconds(0)};
    try {
        const HeifPicture picture =
            ReadHeifDecoderReply(fd, times, {}, [](bool, std::chrono::steady_clock::time_point) {
                throw PictureBufferError(picture_error::CorruptData, "ended");
            });
        if (picture.image.width() != picture.width || picture.image.height() != picture.height ||
            std::int64_t(picture.width) * picture.height > kMaxPicturePixels)
            __builtin_trap();
    } catch (const PictureBufferError&) {
    }
    return 0;
}
