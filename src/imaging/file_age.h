#pragma once
// The file-age query: a file's modification time in local time, packed as a DOS date (high
// word) and time (low word, seconds halved), the form image records keep in FileStamp.

#include <cstdint>
#include <string>

namespace moravin {

// -1 when the file cannot be found. Times before 1980 pack as 1980-01-01 00:00.
std::int32_t FileAge(const std::string& path);
std::int32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace moravin
