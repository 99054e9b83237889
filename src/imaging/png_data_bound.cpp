/*
 * Works out how many bytes a PNG's rows should inflate to, then inflates the picture data just to
 * count what it really holds. CheckPngDataBound reads the header, gets the expected size from
 * PngInflatedBytes and walks the chunks, running each IDAT through one inflater. The output lands
 * in a scratch buffer that is overwritten each time, so memory use does not grow with the picture.
 * Only a count above the bound is refused as corrupt; a truncated or damaged file simply ends the
 * check.
 */
#include "imaging/png_data_bound.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "imaging/picture_buffer.h"

namespace moravin {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

[[noreturn]] void refuse(const char* what) {
    throw PictureBufferError(picture_error::CorruptData, what);
}

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Reads exactly n bytes at offset; false at the end of the file.
bool readAt(int fd, std::uint64_t offset, unsigned char* out, std::size_t n) {
    // pread may hand back fewer bytes than asked, so the loop goes on from where it stopped. It
    // leaves the descriptor's own position alone, so whoever reads the file next is not disturbed.
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += std::uint64_t(got);
        n -= std::size_t(got);
    }
    return true;
}

int channelsOf(int colourType) {
    switch (colourType) {
        case 0:
        case 3:
            return 1;
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

std::uint64_t PngInflatedBytes(std::uint32_t width, std::uint32_t height, int bitDepth,
                               int colourType, int interlace) {
    const int channels = channelsOf(colourType);
    if (channels == 0 || width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu ||
        (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8 && bitDepth != 16))
        return 0;
    const std::uint64_t bitsPerPixel = std::uint64_t(channels) * std::uint64_t(bitDepth);
    // A row is one filter byte plus its samples packed into whole bytes: 10 pixels of 1 bit take 1
    // + (10 + 7) / 8 = 3 bytes. An empty pass has no rows, so it must not count filter bytes
    // either.
    const auto rows = [&](std::uint64_t w, std::uint64_t h) -> std::uint64_t {
        if (w == 0 || h == 0) return 0;
        return h * (1 + (w * bitsPerPixel + 7) / 8);
    };
    if (interlace == 0) return rows(width, height);
    // Adam7: each pass takes every xstep-th column from xstart, every ystep-th row from ystart.
    static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const auto& pass : kPasses) {
        // Rounds up the columns or rows a pass touches: from start 4 with step 8, a size of 5
        // gives (5 - 4 + 7) / 8 = 1 and a size of 4 gives 0. The test also keeps the unsigned
        // subtraction from wrapping.
        const auto count = [](std::uint64_t size, int start, int step) -> std::uint64_t {
            return size > std::uint64_t(start) ? (size - std::uint64_t(start) + step - 1) / step
                                               : 0;
        };
        total += rows(count(width, pass[0], pass[2]), count(height, pass[1], pass[3]));
    }
    return total;
}

void CheckPngDataBound(const RegularFile& file, const DecodeCancel& cancel) {
    const int fd = file.fd();
    unsigned char head[8 + 8 + 13];
    if (!readAt(fd, 0, head, sizeof head) || std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 ||
        be32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return;
    const unsigned char* ihdr = head + 16;
    const std::uint64_t expected =
        PngInflatedBytes(be32(ihdr), be32(ihdr + 4), ihdr[8], ihdr[9], ihdr[12]);
    if (expected == 0) return;  // the decoder refuses such a header itself
    // A writer's stray bytes after the rows are tolerated, as libpng tolerates them.
    const std::uint64_t bound = expected + expected / 16 + 64 * 1024;

    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw PictureBufferError(picture_error::OutOfMemory, "no inflater");
    // Declared only after inflateInit succeeded, so the inflater is released on every return and
    // throw below.
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    inflateValidate(&z, 0);  // the sums are the decoder's to check; only the amount counts here
    std::vector<unsigned char> in(kPiece), out(kPiece);
    std::uint64_t offset = 8 + 8 + 13 + 4;  // past the header chunk and its CRC
    std::uint64_t inflated = 0;
    for (;;) {
        cancel.throwIfRaised();
        unsigned char chunk[8];
        if (!readAt(fd, offset, chunk, 8)) return;
        const std::uint32_t length = be32(chunk);
        if (length > 0x7fffffffu) return;
        offset += 8;
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) return;
        if (std::memcmp(chunk + 4, "IDAT", 4) != 0) {
            // Other chunks are stepped over unread: their data and the 4 bytes of CRC.
            offset += std::uint64_t(length) + 4;
            continue;
        }
        std::uint32_t left = length;
        while (left > 0) {
            cancel.throwIfRaised();
            const std::size_t take = std::min<std::size_t>(left, in.size());
            if (!readAt(fd, offset, in.data(), take)) return;
            offset += take;
            left -= std::uint32_t(take);
            z.next_in = in.data();
            z.avail_in = uInt(take);
            // The inflater's state carries over from chunk to chunk, as one zlib stream may be
            // split anywhere between IDATs. Each turn yields at most 64 KB and is counted at once,
            // so the count passes the bound by no more than one buffer before the throw.
            while (z.avail_in > 0) {
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                const int status = inflate(&z, Z_NO_FLUSH);
                inflated += out.size() - z.avail_out;
                if (inflated > bound) refuse("the PNG picture data holds more than its rows");
                // Anything after the end of the zlib stream is not counted.
                if (status == Z_STREAM_END) return;
                if (status != Z_OK) return;  // damaged: the decoder says so
            }
        }
        offset += 4;  // the CRC
    }
}

}  // namespace moravin
