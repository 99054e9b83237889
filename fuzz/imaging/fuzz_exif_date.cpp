// Arbitrary bytes as the start of a picture file: the date taken is either nothing or a real
// date and time, and reading it never runs past the bytes given.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/exif_date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly size bytes, so that a read past them is caught by the sanitizer.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto taken = moravin::ExifDateInFileStart(bytes.data(), bytes.size());
    if (taken && (!taken->isValid() || taken->date().year() < 1826)) __builtin_trap();
    const auto direct = moravin::ExifDateTimeOriginal(bytes.data(), bytes.size());
    if (direct && !direct->isValid()) __builtin_trap();
    return 0;
}
