/*
 * Works out when a picture was taken. The start of the file is read into memory, the TIFF block in
 * it is located (the whole buffer for a TIFF, an Exif segment for a JPEG), its directories are
 * followed to the date text, and the text is parsed. A stage that finds nothing usable returns no
 * value, and the file's modification time then stands in.
 */
#include "imaging/exif_date.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/tiff_reader.h"
#include "platform/regular_file.h"

namespace moravin {

namespace {

constexpr std::uint16_t kExifDirectoryTag = 0x8769;
constexpr std::uint16_t kDateTimeOriginalTag = 0x9003;
constexpr std::uint16_t kAsciiType = 2;
constexpr std::size_t kDateLength = 19;  // "YYYY:MM:DD HH:MM:SS"
// A JPEG's EXIF segment comes before its picture data, within its first 64 KB segments.
constexpr std::size_t kFileStartBytes = 256 * 1024;

// Reads exactly kDateLength bytes without a bounds check, so the caller must have made sure of
// them. Only the digit positions are looked at, not the separators; a blank or a sign in one of
// them means no date.
std::optional<QDateTime> parseDate(const unsigned char* text) {
    const auto number = [text](std::size_t at, std::size_t digits) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // Before photography, or a clock never set (year 0): no date at all.
    if (*year < 1826) return std::nullopt;
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time);
}

}  // namespace

std::optional<QDateTime> ExifDateTimeOriginal(const unsigned char* tiff, std::size_t size) {
    const auto reader = TiffReader::open(tiff, size);
    if (!reader) return std::nullopt;
    const TiffReader& r = *reader;
    const auto pointer = r.entry(r.firstDirectory(), kExifDirectoryTag);
    if (!pointer) return std::nullopt;
    // A directory entry is 12 bytes: tag at 0, type at 2, count at 4, value or offset at 8. Here
    // the value is the offset of the Exif directory.
    const auto date = r.entry(r.u32(*pointer + 8), kDateTimeOriginalTag);
    if (!date || r.u16(*date + 2) != kAsciiType || r.u32(*date + 4) < kDateLength)
        return std::nullopt;
    const std::size_t text = r.u32(*date + 8);  // 20 bytes never fit in the entry itself
    if (!r.has(text, kDateLength)) return std::nullopt;
    return parseDate(tiff + text);
}

std::optional<QDateTime> ExifDateInFileStart(const unsigned char* data, std::size_t size) {
    if (!data || size < 4) return std::nullopt;
    if ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))
        return ExifDateTimeOriginal(data, size);
    if (data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    // Four bytes must remain: the marker's two and the length's two.
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return std::nullopt;
        const unsigned char marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // picture data: no EXIF
        // These markers stand alone, with no length after them.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
        // The length counts its own two bytes; below 2, the subtraction that follows would wrap
        // around.
        if (length < 2) return std::nullopt;
        // A segment may run past the bytes read, so its body is cut to what is there.
        const std::size_t body = at + 4, bodySize = std::min(length - 2, size - body);
        if (marker == 0xE1 && bodySize >= 6 + 8 && std::memcmp(data + body, "Exif\0\0", 6) == 0)
            return ExifDateTimeOriginal(data + body + 6, bodySize - 6);
        // A segment at 2 with length 16 puts the next marker at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

QDateTime PictureDateTaken(const std::string& path, const QDateTime& now) {
    RegularFile file = RegularFile::open(path);
    if (file.isOpen()) {
        std::vector<unsigned char> start(std::min<std::uint64_t>(kFileStartBytes, file.size()));
        std::size_t got = 0;
        while (got < start.size()) {
            const ssize_t n =
                ::pread(file.fd(), start.data() + got, start.size() - got, off_t(got));
            // An error or early end keeps what was read; only those `got` bytes are searched.
            if (n <= 0) break;
            got += std::size_t(n);
        }
        const auto taken = ExifDateInFileStart(start.data(), got);
        // A camera's clock can be far off; a date from the future is no date taken.
        if (taken && *taken <= now.addDays(1)) return *taken;
    }
    struct stat st {};
    // When stat fails too, the result is a null QDateTime.
    if (::stat(path.c_str(), &st) != 0) return {};
    return QDateTime::fromSecsSinceEpoch(st.st_mtime);
}

}  // namespace moravin
