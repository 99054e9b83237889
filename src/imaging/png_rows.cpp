#include "imaging/png_rows.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include <QtEndian>

#include "imaging/picture_buffer.h"

namespace moravin {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

// Picture data that inflates to at most this is inflated at once, which is two to three
// times as fast as inflating it row by row; larger pictures are inflated a row at a time, so
// that a huge one never exists whole (a 5120x2880 picture's 44 MB of rows at once would raise
// the saver's peak memory by a fifth).
constexpr std::size_t kWholeInflateLimit = std::size_t(32) << 20;

struct FreeMemory {
    void operator()(unsigned char* memory) const { std::free(memory); }
};
using WholeRows = std::unique_ptr<unsigned char[], FreeMemory>;

// Memory for all rows at once, on 2 MB pages where the system offers them: every fresh 4 KB
// page costs a fault, which for tens of megabytes costs more than the zeroing itself.
WholeRows AllocateRows(std::size_t bytes) {
    constexpr std::size_t kLargePage = std::size_t(2) << 20;
    const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    WholeRows rows(static_cast<unsigned char*>(std::aligned_alloc(kLargePage, rounded)));
    if (rows) ::madvise(rows.get(), rounded, MADV_HUGEPAGE);  // only advice
    return rows;
}

[[noreturn]] void fail(const char* what) {
    throw PictureBufferError(picture_error::CorruptData, what);
}

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The file read in pieces with pread; the descriptor's offset is never moved.
class Bytes {
public:
    explicit Bytes(int fd) : fd_(fd) {}
    void read(unsigned char* out, std::size_t n) {
        while (n > 0) {
            if (at_ == have_) {
                const ssize_t got = ::pread(fd_, buffer_.data(), buffer_.size(), off_t(offset_));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) fail("the PNG file ends early");
                offset_ += got;
                have_ = std::size_t(got);
                at_ = 0;
            }
            const std::size_t take = std::min(n, have_ - at_);
            std::memcpy(out, buffer_.data() + at_, take);
            at_ += take;
            out += take;
            n -= take;
        }
    }

private:
    int fd_;
    long long offset_ = 0;
    std::size_t have_ = 0, at_ = 0;
    std::array<unsigned char, kPiece> buffer_;
};

struct Chunk {
    std::uint32_t length;
    unsigned char type[4];
    std::uint32_t crc;  // of the type and the data read so far
};

Chunk readChunkHead(Bytes& in) {
    unsigned char head[8];
    in.read(head, 8);
    Chunk c{be32(head), {head[4], head[5], head[6], head[7]}, 0};
    if (c.length > 0x7FFFFFFFu) fail("PNG chunk too long");
    c.crc = std::uint32_t(crc32(0, c.type, 4));
    return c;
}

void checkCrc(Bytes& in, const Chunk& c) {
    unsigned char stored[4];
    in.read(stored, 4);
    if (be32(stored) != c.crc) fail("PNG chunk with a wrong CRC");
}

bool isType(const Chunk& c, const char* type) {
    return std::memcmp(c.type, type, 4) == 0;
}

#if defined(__SSE2__)
// A pixel's bytes in 16-bit lanes, and back; a pixel is read and written as 4 bytes.
template <int Bpp>
__m128i loadPixel(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if (Bpp == 3) v &= 0xFFFFFFu;
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}
inline void storePixel(unsigned char* p, __m128i x) {
    const std::uint32_t v = std::uint32_t(_mm_cvtsi128_si32(
        _mm_packus_epi16(_mm_and_si128(x, _mm_set1_epi16(0xFF)), _mm_setzero_si128())));
    std::memcpy(p, &v, 4);  // for 3 bytes a pixel, the next pixel's write covers the 4th
}

// The prediction of the Sub (1), Average (3) and Paeth (4) filters from the pixels left (a),
// above (b) and above-left (c), one pixel at a time, its channels side by side in 16-bit lanes.
template <int Filter>
inline __m128i predictor(__m128i a, __m128i b, __m128i c) {
    if constexpr (Filter == 1) {
        return a;
    } else if constexpr (Filter == 3) {
        return _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    } else {
        const __m128i ones = _mm_set1_epi16(-1);
        const auto absolute = [](__m128i v) {
            return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
        };
        const __m128i pa = absolute(_mm_sub_epi16(b, c));
        const __m128i pb = absolute(_mm_sub_epi16(a, c));
        const __m128i pc = absolute(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
        const __m128i useA =
            _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), ones);
        const __m128i useB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), ones);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(useB, b), _mm_andnot_si128(useB, c));
        return _mm_or_si128(_mm_and_si128(useA, a), _mm_andnot_si128(useA, bOrC));
    }
}

template <int Bpp, int Filter>
void unfilterAs(const unsigned char* in, unsigned char* out, const unsigned char* above,
                std::size_t bytes) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, c = zero;
    for (std::size_t i = 0; i < bytes; i += Bpp) {
        const __m128i b = loadPixel<Bpp>(above + i);
        a = _mm_and_si128(_mm_add_epi16(loadPixel<Bpp>(in + i), predictor<Filter>(a, b, c)),
                          _mm_set1_epi16(0xFF));
        storePixel(out + i, a);
        c = b;
    }
}
#endif

// Unfiltering of one row from `in` into `out`, against the row above (zero above the first).
// bpp: 3 or 4. The rows are apart and padded by 4 bytes, so that a pixel is read and written
// as 4 bytes (a read never waits on a write just made).
template <int Bpp>
void unfilter(int filter, const unsigned char* in, unsigned char* out, const unsigned char* above,
              std::size_t bytes) {
    switch (filter) {
        case 0:
            std::memcpy(out, in, bytes);
            return;
#if defined(__SSE2__)
        case 1:
            return unfilterAs<Bpp, 1>(in, out, above, bytes);
        case 3:
            return unfilterAs<Bpp, 3>(in, out, above, bytes);
#else
        case 1:
            for (std::size_t i = 0; i < Bpp; ++i) out[i] = in[i];
            for (std::size_t i = Bpp; i < bytes; ++i)
                out[i] = static_cast<unsigned char>(in[i] + out[i - Bpp]);
            return;
        case 3:
            for (std::size_t i = 0; i < Bpp; ++i)
                out[i] = static_cast<unsigned char>(in[i] + (above[i] >> 1));
            for (std::size_t i = Bpp; i < bytes; ++i)
                out[i] =
                    static_cast<unsigned char>(in[i] + ((unsigned(out[i - Bpp]) + above[i]) >> 1));
            return;
#endif
        case 2:
            for (std::size_t i = 0; i < bytes; ++i)
                out[i] = static_cast<unsigned char>(in[i] + above[i]);
            return;
        case 4: {
#if defined(__SSE2__)
            unfilterAs<Bpp, 4>(in, out, above, bytes);
#else
            for (std::size_t i = 0; i < bytes; ++i) {
                const int a = i >= Bpp ? out[i - Bpp] : 0, b = above[i],
                          c = i >= Bpp ? above[i - Bpp] : 0;
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                out[i] = static_cast<unsigned char>(in[i] + (pa <= pb && pa <= pc ? a
                                                             : pb <= pc           ? b
                                                                                  : c));
            }
#endif
            return;
        }
        default:
            fail("PNG row with an unknown filter");
    }
}

// Unfiltered bytes (r, g, b[, a] a pixel) to pixels. The rows are padded by 4 bytes, so
// that 16 bytes can be read from any pixel but the last six.
void toPixelsPlain(const unsigned char* data, int bpp, int width, QRgb* to, int from) {
    if (bpp == 4) {
        for (int x = from; x < width; ++x) {
            std::uint32_t v;  // r, g, b, a in memory order
            std::memcpy(&v, data + 4 * std::size_t(x), 4);
            v = qFromLittleEndian(v);
            to[x] = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        }
        return;
    }
    for (int x = from; x < width; ++x) {
        const unsigned char* p = data + 3 * std::size_t(x);
        to[x] = 0xFF000000u | QRgb(p[0]) << 16 | QRgb(p[1]) << 8 | QRgb(p[2]);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step with one byte shuffle (processors since 2006 have it; the others take
// the plain loop).
__attribute__((target("ssse3"))) void toPixelsShuffled(const unsigned char* data, int bpp,
                                                       int width, QRgb* to) {
    const __m128i order = bpp == 4
                              ? _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15)
                              : _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i opaque = bpp == 4 ? _mm_setzero_si128() : _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i bytes = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(data + std::size_t(bpp) * std::size_t(x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                         _mm_or_si128(_mm_shuffle_epi8(bytes, order), opaque));
    }
    toPixelsPlain(data, bpp, width, to, x);
}
#endif

void toPixels(const unsigned char* data, int bpp, int width, QRgb* to) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (shuffles) return toPixelsShuffled(data, bpp, width, to);
#endif
    toPixelsPlain(data, bpp, width, to, 0);
}

// The Sub, Average and Paeth filters make each pixel wait for the one before it. Two rows are
// unfiltered side by side, the lower one a pixel behind (it needs the upper one's pixels above
// and above-left of it), so that the two waits overlap.
bool filtersPixelByPixel(int filter) {
    return filter == 1 || filter == 3 || filter == 4;
}

#if defined(__SSE2__)
template <int Bpp, int Upper, int Lower>
void unfilterPairAs(const unsigned char* in1, unsigned char* out1, const unsigned char* in2,
                    unsigned char* out2, const unsigned char* above, std::size_t bytes) {
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i zero = _mm_setzero_si128();
    __m128i a1 = zero, c1 = zero;  // the upper row's left and above-left
    __m128i a2 = zero, c2 = zero;  // the lower row's
    for (std::size_t i = 0; i < bytes; i += Bpp) {
        const __m128i b1 = loadPixel<Bpp>(above + i);
        const __m128i x1 = _mm_and_si128(
            _mm_add_epi16(loadPixel<Bpp>(in1 + i), predictor<Upper>(a1, b1, c1)), low);
        storePixel(out1 + i, x1);
        if (i > 0) {  // the lower row's pixel before: the upper row's pixel before is above it
            const __m128i x2 = _mm_and_si128(
                _mm_add_epi16(loadPixel<Bpp>(in2 + i - Bpp), predictor<Lower>(a2, a1, c2)), low);
            storePixel(out2 + i - Bpp, x2);
            a2 = x2;
            c2 = a1;
        }
        a1 = x1;
        c1 = b1;
    }
    const std::size_t last = bytes - Bpp;
    storePixel(out2 + last,
               _mm_and_si128(
                   _mm_add_epi16(loadPixel<Bpp>(in2 + last), predictor<Lower>(a2, a1, c2)), low));
}
#endif

// Two rows with filters that go pixel by pixel: the upper one against `above`, the lower one
// against the upper one.
template <int Bpp>
void unfilterPair(int upper, const unsigned char* in1, unsigned char* out1, int lower,
                  const unsigned char* in2, unsigned char* out2, const unsigned char* above,
                  std::size_t bytes) {
#if defined(__SSE2__)
    using Pair = void (*)(const unsigned char*, unsigned char*, const unsigned char*,
                          unsigned char*, const unsigned char*, std::size_t);
    static constexpr Pair pairs[3][3] = {
        {unfilterPairAs<Bpp, 1, 1>, unfilterPairAs<Bpp, 1, 3>, unfilterPairAs<Bpp, 1, 4>},
        {unfilterPairAs<Bpp, 3, 1>, unfilterPairAs<Bpp, 3, 3>, unfilterPairAs<Bpp, 3, 4>},
        {unfilterPairAs<Bpp, 4, 1>, unfilterPairAs<Bpp, 4, 3>, unfilterPairAs<Bpp, 4, 4>}};
    const auto index = [](int filter) { return filter == 1 ? 0 : filter == 3 ? 1 : 2; };
    pairs[index(upper)][index(lower)](in1, out1, in2, out2, above, bytes);
#else
    unfilter<Bpp>(upper, in1, out1, above, bytes);
    unfilter<Bpp>(lower, in2, out2, out1, bytes);
#endif
}

// Room after a row for the widest pixel load past its end.
constexpr std::size_t kRowPad = 4;

// What the chunks before the picture data say about its pixels.
struct PngLayout {
    int bpp = 0;  // bytes a pixel: 3 (RGB) or 4 (RGBA)
    // An RGB picture's transparent colour, if it has one.
    bool keyed = false;
    unsigned char key[3] = {};
};

// Checks the signature and the header chunk and steps over the chunks before the picture
// data, keeping a transparent colour; c is then the head of the first picture-data chunk.
// False when the file is not of the kind read here.
bool readLayout(Bytes& in, int width, int height, Chunk& c, PngLayout& layout) {
    unsigned char signature[8];
    in.read(signature, 8);
    if (std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    c = readChunkHead(in);
    if (!isType(c, "IHDR") || c.length != 13) return false;
    unsigned char ihdr[13];
    in.read(ihdr, 13);
    c.crc = std::uint32_t(crc32(c.crc, ihdr, 13));
    checkCrc(in, c);
    const int depth = ihdr[8], type = ihdr[9];
    if (int(be32(ihdr)) != width || int(be32(ihdr + 4)) != height || depth != 8 ||
        (type != 2 && type != 6) || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0)
        return false;
    for (;;) {
        c = readChunkHead(in);
        if (isType(c, "IDAT")) break;
        if (isType(c, "IEND")) fail("PNG without picture data");
        if ((c.type[0] & 0x20) == 0 && !isType(c, "PLTE"))
            return false;  // a critical chunk we do not know
        std::vector<unsigned char> data(c.length);
        in.read(data.data(), data.size());
        c.crc = std::uint32_t(crc32(c.crc, data.data(), uInt(data.size())));
        checkCrc(in, c);
        if (isType(c, "eXIf")) return false;  // an orientation is the plugin's to apply
        if (isType(c, "tRNS") && type == 2 && c.length == 6) {
            layout.keyed = true;
            for (int i = 0; i < 3; ++i)
                layout.key[i] = data[std::size_t(2 * i + 1)];  // 8-bit samples: the low bytes
        }
    }
    layout.bpp = type == 6 ? 4 : 3;
    return true;
}

// The picture data, chunk after chunk: fewer bytes than asked only at its end (the first
// chunk that is not picture data); each chunk's CRC is checked as it ends.
class PictureData {
public:
    PictureData(Bytes& in, const Chunk& first) : in_(in), c_(first), left_(first.length) {}

    std::size_t read(unsigned char* out, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            if (left_ == 0) {
                if (ended_) break;
                checkCrc(in_, c_);
                c_ = readChunkHead(in_);
                if (!isType(c_, "IDAT")) {
                    ended_ = true;
                    break;
                }
                left_ = c_.length;
                continue;
            }
            const std::size_t take = std::min<std::size_t>(left_, n - got);
            in_.read(out + got, take);
            c_.crc = std::uint32_t(crc32(c_.crc, out + got, uInt(take)));
            left_ -= std::uint32_t(take);
            got += take;
        }
        return got;
    }
    bool ended() const { return ended_; }

private:
    Bytes& in_;
    Chunk c_;
    std::uint32_t left_;  // of the present picture-data chunk
    bool ended_ = false;
};

// Small enough: all of the picture data, and inflated at once where it is sound. No sound
// stream needs much more room than the rows it inflates to. Null otherwise, with what was
// read kept in collected for the row-by-row inflater.
WholeRows inflateWhole(PictureData& data, std::size_t inflated,
                       std::vector<unsigned char>& collected) {
    WholeRows whole;
    if (inflated > kWholeInflateLimit) return whole;
    const std::size_t bound = inflated + inflated / 8 + (std::size_t(1) << 20);
    while (collected.size() < bound) {
        const std::size_t had = collected.size();
        collected.resize(had + kPiece);
        const std::size_t got = data.read(collected.data() + had, kPiece);
        collected.resize(had + got);
        if (got < kPiece) break;
    }
    if (!data.ended()) return whole;
    whole = AllocateRows(inflated + kRowPad);
    libdeflate_decompressor* inflater = whole ? libdeflate_alloc_decompressor() : nullptr;
    std::size_t out = 0;
    const bool sound =
        inflater &&
        libdeflate_zlib_decompress(inflater, collected.data(), collected.size(), whole.get(),
                                   inflated, &out) == LIBDEFLATE_SUCCESS &&
        out == inflated;
    if (inflater) libdeflate_free_decompressor(inflater);
    if (sound)
        std::vector<unsigned char>().swap(collected);
    else
        whole.reset();  // a damaged or odd stream: the row-by-row inflater says what is wrong
    return whole;
}

// Otherwise some rows at a time (the inflater runs fastest on outputs of many kilobytes),
// from what was read already and then from the file. Rows come filter byte first.
class InflatedRows {
public:
    InflatedRows(PictureData& data, std::vector<unsigned char>& collected, std::size_t bytes,
                 int height)
        : data_(data)
        , collected_(collected)
        , bytes_(bytes)
        , height_(height)
        , rowsAtOnce_(std::clamp<std::size_t>((256 << 10) / (bytes + 1), 1, std::size_t(height)))
        , rows_(rowsAtOnce_ * (bytes + 1) + kRowPad, 0)
        , input_(kPiece) {
        if (inflateInit(&z_) != Z_OK)
            throw PictureBufferError(picture_error::OutOfMemory, "no inflater");
        // Every chunk's CRC already guards the compressed data; zlib's own sum adds only a
        // pass.
        inflateValidate(&z_, 0);
    }
    ~InflatedRows() { inflateEnd(&z_); }
    InflatedRows(const InflatedRows&) = delete;
    InflatedRows& operator=(const InflatedRows&) = delete;

    // Row y, the rows taken from top to bottom.
    const unsigned char* take(int y) {
        if (used_ == held_) inflateFrom(y);
        return rows_.data() + used_++ * (bytes_ + 1);
    }
    // The row after the last one taken, when it is inflated already (then taken by skip()).
    const unsigned char* peek() const {
        return used_ < held_ ? rows_.data() + used_ * (bytes_ + 1) : nullptr;
    }
    void skip() { ++used_; }

private:
    void inflateFrom(int y) {
        held_ = std::min(rowsAtOnce_, std::size_t(height_ - y));
        used_ = 0;
        z_.next_out = rows_.data();
        z_.avail_out = uInt(held_ * (bytes_ + 1));
        while (z_.avail_out > 0) {
            if (z_.avail_in == 0) feed();
            const int status = inflate(&z_, Z_NO_FLUSH);
            if (status == Z_STREAM_END && z_.avail_out > 0) fail("the PNG picture data ends early");
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                fail("damaged PNG picture data");
        }
    }
    void feed() {
        if (collectedTaken_ < collected_.size()) {
            z_.next_in = collected_.data() + collectedTaken_;
            z_.avail_in = uInt(collected_.size() - collectedTaken_);
            collectedTaken_ = collected_.size();
            return;
        }
        const std::size_t got = data_.read(input_.data(), input_.size());
        if (got == 0) fail("the PNG picture data ends early");
        z_.next_in = input_.data();
        z_.avail_in = uInt(got);
    }

    PictureData& data_;
    std::vector<unsigned char>& collected_;
    std::size_t collectedTaken_ = 0;
    std::size_t bytes_;
    int height_;
    std::size_t rowsAtOnce_;
    std::vector<unsigned char> rows_;
    std::size_t held_ = 0, used_ = 0;
    std::vector<unsigned char> input_;
    z_stream z_{};
};

}  // namespace

bool ReadPngRows(const RegularFile& file, int width, int height,
                 const std::function<void(const QRgb*)>& deliver, const DecodeCancel& cancel) {
    Bytes in(file.fd());
    Chunk c{};
    PngLayout layout;
    if (!readLayout(in, width, height, c, layout)) return false;

    const int bpp = layout.bpp;
    const std::size_t bytes = std::size_t(width) * std::size_t(bpp);
    // This row, the one above and the one below (for two at once), unfiltered.
    std::vector<unsigned char> rows(3 * (bytes + kRowPad), 0);
    unsigned char* current = rows.data();
    unsigned char* above = current + bytes + kRowPad;
    unsigned char* spare = above + bytes + kRowPad;
    std::vector<QRgb> pixels(static_cast<std::size_t>(width));

    PictureData data(in, c);
    std::vector<unsigned char> collected;
    const WholeRows whole = inflateWhole(data, std::size_t(height) * (bytes + 1), collected);
    std::optional<InflatedRows> inflating;
    if (!whole) inflating.emplace(data, collected, bytes, height);

    const auto deliverRow = [&](const unsigned char* row) {
        QRgb* const to = pixels.data();
        toPixels(row, bpp, width, to);
        if (layout.keyed) {
            const QRgb transparentColour = 0xFF000000u | QRgb(layout.key[0]) << 16 |
                                           QRgb(layout.key[1]) << 8 | QRgb(layout.key[2]);
            for (int x = 0; x < width; ++x)
                if (to[x] == transparentColour) to[x] &= 0x00FFFFFFu;
        }
        deliver(pixels.data());
    };
    int checkedAt = -64;
    for (int y = 0; y < height; ++y) {
        if (y - checkedAt >= 64) {
            cancel.throwIfRaised();
            checkedAt = y;
        }
        const unsigned char* filtered =
            whole ? whole.get() + std::size_t(y) * (bytes + 1) : inflating->take(y);
        // The next row too, when it is at hand and both go pixel by pixel.
        const unsigned char* next = nullptr;
        if (y + 1 < height) next = whole ? filtered + (bytes + 1) : inflating->peek();
        if (next && filtersPixelByPixel(filtered[0]) && filtersPixelByPixel(next[0])) {
            if (!whole) inflating->skip();
            if (bpp == 4)
                unfilterPair<4>(filtered[0], filtered + 1, current, next[0], next + 1, spare, above,
                                bytes);
            else
                unfilterPair<3>(filtered[0], filtered + 1, current, next[0], next + 1, spare, above,
                                bytes);
            deliverRow(current);
            deliverRow(spare);
            std::swap(above, spare);  // the lower row is above the next
            ++y;
            continue;
        }
        if (bpp == 4)
            unfilter<4>(filtered[0], filtered + 1, current, above, bytes);
        else
            unfilter<3>(filtered[0], filtered + 1, current, above, bytes);
        deliverRow(current);
        std::swap(current, above);
    }
    return true;
}

}  // namespace moravin
