/*
 * Works out which picture format a file holds from its first bytes and its length, and fills a
 * PictureSignature with the code and whatever size and depth the header gives. DetectPictureFormat
 * runs the tests in a fixed order and the first to accept wins: distinctive signatures first, then
 * PCX and TGA, whose header fields are checked one against another and against the file's length,
 * and last HEIF and Qt's image plugins. DecodePictureFile then chooses a decoder by the code and
 * refuses a claimed size above the pixel limit; a size of 0 means the header was not read for it.
 */
#include "imaging/picture_formats.h"

#include "imaging/heif_pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cstring>

#include "imaging/picture_buffer.h"

namespace moravin {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Like the two readers below, this does no bounds check: the caller must have tested the span's
// size first. Bytes 0x80 0x02 give 640.
int u16le(Bytes b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
std::uint32_t u32le(Bytes b, std::size_t at) {
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more cannot make
    // the value negative.
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint32_t u32be(Bytes b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | std::uint32_t(b[at + 3]);
}
bool startsWith(Bytes b, const char* magic, std::size_t n) {
    return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

// Bits per pixel as the buffer reports them: palette depths round up to 1, 4 or 8.
int paletteDepth(int bits) {
    return bits <= 1 ? 1 : bits <= 4 ? 4 : 8;
}

bool detectPng(Bytes b, PictureSignature& s) {
    if (!startsWith(b, "\x89PNG\r\n\x1a\n", 8)) return false;
    s.code = FormatPng;
    // 26 bytes reach the colour type at offset 25. A shorter head is still a PNG, with size and
    // depth left at 0.
    if (b.size() >= 26 && std::memcmp(b.data() + 12, "IHDR", 4) == 0) {
        // A value above the int range is capped, not wrapped to a negative, because
        // checkClaimedSize skips sizes that are not positive.
        s.width = int(std::min<std::uint32_t>(u32be(b, 16), 0x7fffffff));
        s.height = int(std::min<std::uint32_t>(u32be(b, 20), 0x7fffffff));
        const int bitDepth = b[24];
        switch (b[25]) {
            case 0:
                // Depths above 8 also end up as 8 here, so 16-bit grey is reported as 8.
                s.depth = paletteDepth(bitDepth);
                break;  // grey
            case 3:
                s.depth = paletteDepth(bitDepth);
                break;  // palette
            case 2:
                s.depth = 24;
                break;
            default:
                s.depth = 32;
                break;  // grey or colour with alpha
        }
    }
    return true;
}

bool detectGif(Bytes b, PictureSignature& s) {
    if (!startsWith(b, "GIF87a", 6) && !startsWith(b, "GIF89a", 6)) return false;
    s.code = FormatGif;
    if (b.size() >= 11) {
        s.width = u16le(b, 6);
        s.height = u16le(b, 8);
        // The top bit says a global colour table is present, and the low three bits hold its index
        // width less one: 0x91 gives 2 bits, reported as 4. Without that table 8 is assumed.
        s.depth = (b[10] & 0x80) ? paletteDepth((b[10] & 7) + 1) : 8;
    }
    return true;
}

bool detectJpeg(Bytes b, PictureSignature& s) {
    if (b.size() < 3 || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF) return false;
    s.code = FormatJpeg;
    return true;
}

bool detectTiff(Bytes b, PictureSignature& s) {
    // The magic holds a zero byte, so its length is passed rather than found by strlen. Both byte
    // orders are taken, each as classic TIFF (*) and BigTIFF (+).
    if (!startsWith(b, "II*\0", 4) && !startsWith(b, "MM\0*", 4) && !startsWith(b, "II+\0", 4) &&
        !startsWith(b, "MM\0+", 4))
        return false;
    s.code = FormatTiff;
    return true;
}

bool detectBmp(Bytes b, std::int64_t fileSize, PictureSignature& s) {
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return false;
    const std::uint32_t infoSize = u32le(b, 14);
    if (infoSize == 12) {  // OS/2 core header
        s.width = u16le(b, 18);
        s.height = u16le(b, 20);
        s.depth = u16le(b, 24);
    } else if (infoSize >= 40 && infoSize <= 124 && b.size() >= 30) {
        s.width = int(u32le(b, 18));
        const std::int32_t h = std::int32_t(u32le(b, 22));
        // A negative height marks rows stored top-down, so only its magnitude counts. INT32_MIN
        // has no positive counterpart and becomes 0, an unknown size.
        s.height = h == INT32_MIN ? 0 : std::abs(h);
        s.depth = u16le(b, 28);
    } else {
        return false;
    }
    if (fileSize < 14 + std::int64_t(infoSize)) return false;
    // Must come before the list below, which has no 2; the buffer reports such pictures as 4 bits.
    if (s.depth == 2) s.depth = 4;
    if (s.depth != 1 && s.depth != 4 && s.depth != 8 && s.depth != 16 && s.depth != 24 &&
        s.depth != 32)
        return false;
    s.code = FormatBmp;
    return true;
}

// Formats of the image plugins that are ours under their own codes; code 9 never takes them.
bool isOwnCodeFormat(const QByteArray& name) {
    // Names are compared in lower case. A file that failed its own strict test above is thus not
    // let back in through a plugin's looser one.
    static const char* const own[] = {"bmp", "dib", "gif",  "jpeg", "jpg",
                                      "png", "tif", "tiff", "tga",  "pcx"};
    for (const char* o : own)
        if (name == o) return true;
    return false;
}

bool detectOther(Bytes b, PictureSignature& s) {
    // HEIC and AVIF go to our own reader; no image plugin of the system reads them.
    if (LooksLikeHeif(b)) {
        s.code = FormatOther;
        s.qtFormat = kHeifFormatName;
        return true;
    }
    // Only the probed bytes are copied, and the array must outlive the QBuffer that points at it.
    QByteArray copy(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    QBuffer device(&copy);
    if (!device.open(QIODevice::ReadOnly)) return false;
    const QByteArray name = QImageReader::imageFormat(&device).toLower();
    if (name.isEmpty() || isOwnCodeFormat(name)) return false;
    s.code = FormatOther;
    s.qtFormat = name.toStdString();
    return true;
}

}  // namespace

// Needs the 128-byte header and at least one byte of data. out may be null, and is written only
// once every check has passed.
bool LooksLikePcx(Bytes b, std::int64_t fileSize, PictureSignature* out) {
    if (b.size() < 128 || fileSize < 129) return false;
    if (b[0] != 0x0A || b[2] > 1) return false;
    const int version = b[1];
    if (version != 0 && version != 2 && version != 3 && version != 4 && version != 5) return false;
    const int bits = b[3], planes = b[65];
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return false;
    if (planes < 1 || planes > 4) return false;
    const int xmin = u16le(b, 4), ymin = u16le(b, 6), xmax = u16le(b, 8), ymax = u16le(b, 10);
    if (xmax < xmin || ymax < ymin) return false;
    // The corners are inclusive: 0 to 639 is 640 pixels.
    const int width = xmax - xmin + 1, height = ymax - ymin + 1;
    const int bytesPerLine = u16le(b, 66);
    if (bytesPerLine == 0 || std::int64_t(bytesPerLine) * 8 < std::int64_t(width) * bits)
        return false;
    // Each run of the encoding covers at most 63 bytes, so a file holding far too little data
    // for its stated size is refused before any decoder allocates for it.
    const std::int64_t lineBytes = std::int64_t(bytesPerLine) * planes;
    // A 640-byte line needs at least 11 bytes when encoded, so 480 such lines need 5280. Counting
    // one byte per run, though a run takes two, keeps this a lower bound.
    const std::int64_t minData =
        b[2] == 1 ? std::int64_t(height) * ((lineBytes + 62) / 63) : lineBytes * height;
    if (fileSize - 128 < minData) return false;
    if (out) {
        out->code = FormatPcx;
        out->width = width;
        out->height = height;
        const int total = bits * planes;
        // Planes multiply the depth: 1 bit in 4 planes is 4, 8 bits in 3 planes is 24, and 4 bits
        // in 3 planes is also raised to 24.
        out->depth = total <= 8 ? paletteDepth(total) : total >= 32 ? 32 : 24;
    }
    return true;
}

bool LooksLikeTga(Bytes b, std::int64_t fileSize, PictureSignature* out) {
    if (b.size() < 18 || fileSize < 19) return false;
    const int idLength = b[0], mapType = b[1], type = b[2];
    const int mapFirst = u16le(b, 3), mapLength = u16le(b, 5), mapEntryBits = b[7];
    const int width = u16le(b, 12), height = u16le(b, 14), bits = b[16], descriptor = b[17];
    if (mapType > 1 || width == 0 || height == 0) return false;
    if (descriptor & 0xC0) return false;  // interleaved rows: not used by any writer we read
    // Bit 3 of the type marks run-length encoding, so 10 is type 2 encoded. Other stray bits stay
    // in base and fall to the default case.
    const int base = type & ~8;
    if (type != base && type != (base | 8)) return false;
    int depth = 0;
    switch (base) {
        case 1:  // colour-mapped
            if (mapType != 1 || mapLength == 0 || (bits != 8 && bits != 16)) return false;
            if (mapFirst + mapLength > 65536) return false;
            depth = 8;
            break;
        case 2:  // true colour
            if (bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
            // 32-bit pixels count as 32 only when the descriptor's low four bits declare alpha
            // bits; otherwise the fourth byte is ignored and the depth is 24.
            depth = bits == 32 && (descriptor & 0x0F) ? 32 : bits <= 16 ? 16 : 24;
            break;
        case 3:  // grey
            if (bits != 8 && bits != 16) return false;
            depth = 8;
            break;
        default:
            return false;
    }
    if (mapType == 1 && mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 &&
        mapEntryBits != 32)
        return false;
    const std::int64_t mapBytes =
        mapType == 1 ? std::int64_t(mapLength) * ((mapEntryBits + 7) / 8) : 0;
    const std::int64_t pixelBytes = (bits + 7) / 8;
    const std::int64_t pixels = std::int64_t(width) * height;
    // Run-length packets cover at most 128 pixels each.
    const std::int64_t minData =
        (type & 8) ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    if (fileSize < 18 + idLength + mapBytes + minData) return false;
    if (out) {
        out->code = FormatTga;
        out->width = width;
        out->height = height;
        out->depth = depth;
    }
    return true;
}

PictureSignature DetectPictureFormat(Bytes head, std::int64_t fileSize) {
    PictureSignature s;
    if (detectPng(head, s) || detectGif(head, s) || detectJpeg(head, s) || detectTiff(head, s) ||
        detectBmp(head, fileSize, s))
        return s;
    // detectBmp may have stored a size and depth before refusing, so the signature is cleared
    // before the next test.
    s = {};
    if (LooksLikePcx(head, fileSize, &s)) return s;
    s = {};
    // TGA has no magic number: its header test runs only after every format that has one,
    // and before the plugins' detection, which would take it for an icon.
    if (LooksLikeTga(head, fileSize, &s)) return s;
    s = {};
    if (detectOther(head, s)) return s;
    return {};
}

}  // namespace moravin
