/*
 * Takes a file's modification time from stat, splits it into local calendar fields with
 * localtime_r and joins them in PackDosDateTime, with -1 for failure.
 */
#include "imaging/file_age.h"

#include <sys/stat.h>

#include <ctime>

namespace moravin {

std::int32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980) return PackDosDateTime(1980, 1, 1, 0, 0, 0);
    // The year has seven bits, so 2107 - 1980 = 127 is the last that fits; from 2044 on the top
    // bit is set and the result is negative.
    if (year > 2107) year = 2107;
    const std::uint32_t date = std::uint32_t((year - 1980) << 9 | month << 5 | day);
    const std::uint32_t time = std::uint32_t(hour << 11 | minute << 5 | second / 2);
    return std::int32_t(date << 16 | time);
}

std::int32_t FileAge(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
    std::tm local{};
    const std::time_t t = st.st_mtime;
    if (!::localtime_r(&t, &local)) return -1;
    return PackDosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec);
}

}  // namespace moravin
