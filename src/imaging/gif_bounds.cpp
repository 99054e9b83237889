#include "imaging/gif_bounds.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "imaging/picture_buffer.h"

namespace moravin {
namespace {

constexpr int kMaxCodes = 4096;
// A screen of up to this many pixels is always kept as it is.
constexpr std::int64_t kKeptScreenPixels = 1'000'000;

int le16(const unsigned char* p) {
    return p[0] | p[1] << 8;
}

// The sub-blocks from `at` (each a length byte and its bytes, ended by an empty one), fed to
// `take` piece by piece; the position after them, or -1 when the file ends first.
template <typename Take>
qsizetype walkSubBlocks(const QByteArray& bytes, qsizetype at, Take&& take) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (;;) {
        if (at >= bytes.size()) return -1;
        const int length = data[at++];
        if (length == 0) return at;
        if (at + length > bytes.size()) return -1;
        if (!take(data + at, length)) return -2;
        at += length;
    }
}

// Counts the pixels a frame's LZW data makes, without making them: each code stands for a
// string one longer than the string of the code before it. Stops once more than `limit`.
class LzwCounter {
public:
    LzwCounter(int minimumCodeSize, std::uint64_t limit)
        : minimum_(minimumCodeSize), clear_(1 << minimumCodeSize), limit_(limit) {
        for (int i = 0; i < clear_; ++i) length_[std::size_t(i)] = 1;
        reset();
    }
    // False once the pixels pass the limit or the data ends (an end code).
    bool feed(const unsigned char* data, int size) {
        for (int i = 0; i < size && !ended_; ++i) {
            bits_ |= std::uint32_t(data[i]) << held_;
            held_ += 8;
            while (held_ >= codeSize_ && !ended_) {
                const int code = int(bits_ & ((1u << codeSize_) - 1));
                bits_ >>= codeSize_;
                held_ -= codeSize_;
                take(code);
            }
        }
        return !ended_;
    }
    bool tooMany() const { return pixels_ > limit_; }

private:
    void reset() {
        next_ = clear_ + 2;
        codeSize_ = minimum_ + 1;
        previous_ = -1;
    }
    void take(int code) {
        if (code == clear_) return reset();
        if (code == clear_ + 1 || code > next_ || (previous_ < 0 && code >= clear_)) {
            ended_ = true;  // the end, or data the plugin stops at
            return;
        }
        std::uint32_t made;
        if (previous_ < 0) {
            made = 1;
        } else {
            const std::uint32_t grown = length_[std::size_t(previous_)] + 1;
            made = code < next_ ? length_[std::size_t(code)] : grown;
            if (next_ < kMaxCodes) {
                length_[std::size_t(next_++)] = grown;
                if (next_ == (1 << codeSize_) && codeSize_ < 12) ++codeSize_;
            }
        }
        pixels_ += made;
        previous_ = code;
        if (pixels_ > limit_) ended_ = true;
    }

    int minimum_, clear_;
    std::uint64_t limit_;
    std::array<std::uint32_t, kMaxCodes> length_{};
    int next_ = 0, codeSize_ = 0, previous_ = -1;
    std::uint32_t bits_ = 0;
    int held_ = 0;
    std::uint64_t pixels_ = 0;
    bool ended_ = false;
};

}  // namespace

void BoundGifForDecode(QByteArray& bytes, int imageNumber, const DecodeCancel& cancel) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (bytes.size() < 13 || std::memcmp(data, "GIF", 3) != 0) return;
    const int screenWidth = le16(data + 6), screenHeight = le16(data + 8);
    qsizetype at = 13;
    if (data[10] & 0x80) at += 3 * (qsizetype(1) << ((data[10] & 7) + 1));
    const int wanted = std::max(1, imageNumber);
    int frames = 0, extentWidth = 0, extentHeight = 0;
    while (at < bytes.size() && frames < wanted) {
        cancel.throwIfRaised();
        const unsigned char kind = data[at++];
        if (kind == 0x3B) break;  // the trailer
        if (kind == 0x21) {       // an extension: its label, then its sub-blocks
            if (at >= bytes.size()) return;
            at = walkSubBlocks(bytes, at + 1, [](const unsigned char*, int) { return true; });
            if (at < 0) return;
            continue;
        }
        if (kind != 0x2C || at + 10 > bytes.size()) return;
        const int left = le16(data + at), top = le16(data + at + 2);
        const int width = le16(data + at + 4), height = le16(data + at + 6);
        const unsigned char packed = data[at + 8];
        at += 9;
        if (packed & 0x80) at += 3 * (qsizetype(1) << ((packed & 7) + 1));
        if (at >= bytes.size()) return;
        const int minimumCodeSize = data[at++];
        if (minimumCodeSize < 1 || minimumCodeSize > 11) return;
        // A sound frame makes exactly its pixels; the last code may run a string past them.
        LzwCounter counter(minimumCodeSize, std::uint64_t(width) * height + kMaxCodes);
        at = walkSubBlocks(bytes, at, [&](const unsigned char* piece, int size) {
            counter.feed(piece, size);
            return !counter.tooMany();
        });
        if (counter.tooMany())
            throw PictureBufferError(picture_error::CorruptData,
                                     "the GIF frame's data holds more than its pixels");
        if (at < 0) return;
        ++frames;
        extentWidth = std::max(extentWidth, left + width);
        extentHeight = std::max(extentHeight, top + height);
    }
    if (frames == 0) return;
    // The canvas the frames drawn so far need, never more than the screen claimed.
    const int cutWidth = std::min(screenWidth, extentWidth);
    const int cutHeight = std::min(screenHeight, extentHeight);
    // Only a screen far larger than its frames is cut: a picture drawn with a margin of
    // background on its screen keeps it.
    const std::int64_t screen = std::int64_t(screenWidth) * screenHeight;
    const std::int64_t needed = std::int64_t(cutWidth) * cutHeight;
    if (cutWidth <= 0 || cutHeight <= 0 || screen <= 4 * needed || screen <= kKeptScreenPixels)
        return;
    char* patch = bytes.data() + 6;
    patch[0] = char(cutWidth & 0xff);
    patch[1] = char(cutWidth >> 8);
    patch[2] = char(cutHeight & 0xff);
    patch[3] = char(cutHeight >> 8);
}

}  // namespace moravin
