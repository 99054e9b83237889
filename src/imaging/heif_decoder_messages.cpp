/*
 * Answers for the decoder process, as messages of a four-letter tag and raw 32-bit numbers. A good
 * run writes SIZE, then PICT followed by the pixel rows; a failed one writes FAIL, which may come
 * after SIZE. ServeHeifDecode limits memory before it opens or decodes anything, and turns the
 * exceptions it catches into FAIL. It returns 0 when the answer was written in full, even a
 * failure, and 1 when writing broke off.
 */
#include "imaging/heif_decoder_messages.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/heif_pictures.h"
#include "imaging/picture_buffer.h"
#include "platform/regular_file.h"

namespace moravin {

namespace {

// A pipe may take only part of the data, so writing resumes after the bytes already accepted.
bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= std::size_t(n);
    }
    return true;
}

void append(std::vector<char>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

template <typename... Numbers>
bool writeMessage(int fd, const char (&tag)[5], Numbers... numbers) {
    // Copies the four letters without the closing zero. The numbers follow in argument order and
    // the machine's own byte order: SIZE takes 4 + 4 + 4 = 12 bytes.
    std::vector<char> out(tag, tag + 4);
    (append(out, &numbers, sizeof numbers), ...);
    return writeAll(fd, out.data(), out.size());
}

}  // namespace

bool WriteHeifSize(int fd, int width, int height) {
    return writeMessage(fd, "SIZE", std::uint32_t(width), std::uint32_t(height));
}

bool WriteHeifPicture(int fd, const QImage& image) {
    const bool alpha = image.format() == QImage::Format_ARGB32;
    if (!writeMessage(fd, "PICT", std::uint32_t(image.width()), std::uint32_t(image.height()),
                      std::uint32_t(alpha)))
        return false;
    // Only the pixels are sent, four bytes each: a row 100 wide is 400 bytes.
    const std::size_t row = std::size_t(image.width()) * sizeof(QRgb);
    for (int y = 0; y < image.height(); ++y)
        if (!writeAll(fd, image.constScanLine(y), row)) return false;
    return true;
}

bool WriteHeifFailure(int fd, std::int32_t number, const std::string& what) {
    // The length sent is that of the shortened text, so it matches the bytes that follow.
    const std::uint32_t length =
        std::uint32_t(std::min<std::size_t>(what.size(), kMaxHeifDecoderText));
    return writeMessage(fd, "FAIL", number, length) && writeAll(fd, what.data(), length);
}

bool LimitProcessMemory(std::uint64_t bytes) {
    // RLIMIT_DATA rather than the address space: the allocator's and the threads' reservations
    // cost address space without memory, and more of it the more cores the machine has.
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory alone is terabytes of data mappings.
    (void)bytes;
    return false;
#else
    // The hard limit is lowered too, so an unprivileged process cannot raise it again.
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    return ::setrlimit(RLIMIT_DATA, &limit) == 0;
#endif
}

int ServeHeifDecode(int inputFd, int outputFd) {
    LimitProcessMemory(kHeifDecoderMemoryLimit);
    try {
        const RegularFile file = RegularFile::open("/proc/self/fd/" + std::to_string(inputFd));
        if (!file.isOpen())
            return WriteHeifFailure(outputFd, picture_error::CannotOpen,
                                    describeFileOpenError(file.error()))
                       ? 0
                       : 1;
        bool heard = true;
        const HeifPicture picture = DecodeHeif(
            file, [&](int width, int height) { heard = WriteHeifSize(outputFd, width, height); });
        // onSize cannot stop the decode, so a failed SIZE is noticed here, before PICT could
        // follow a broken message.
        if (!heard) return 1;
        return WriteHeifPicture(outputFd, picture.image) ? 0 : 1;
    } catch (const PictureBufferError& error) {
        return WriteHeifFailure(outputFd, error.number(), error.what()) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        return WriteHeifFailure(outputFd, picture_error::OutOfMemory, "no memory for the picture")
                   ? 0
                   : 1;
    }
}

}  // namespace moravin
