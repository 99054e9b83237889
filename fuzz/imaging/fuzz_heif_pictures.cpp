// Arbitrary bytes as a HEIF file: the brand test and libheif's decode behind our reader either
// give a picture of the size they report, within the pixel limit, or an error.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "imaging/heif_pictures.h"
#include "imaging/picture_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = ::memfd_create("fuzz.heic", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
    if (size && ::pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    (void)moravin::LooksLikeHeif(std::span<const std::uint8_t>(data, size));
    try {
        const moravin::HeifPicture picture = moravin::DecodeHeif(moravin::RegularFile::open(path));
        if (picture.image.width() != picture.width || picture.image.height() != picture.height ||
            std::int64_t(picture.width) * picture.height > moravin::kMaxPicturePixels)
            __builtin_trap();
    } catch (const moravin::PictureBufferError&) {
    }
    return 0;
}
