#pragma once
// The conversion rules of stored setting texts.

#include <optional>
#include <string>
#include <string_view>

namespace moravin {

// True for "TRUE" or "YES" in any letter case, and for exactly "1" or "-1".
bool TruthRule(std::string_view text);
// A decimal integer (leading blanks and a sign allowed), or nothing.
std::optional<int> ParseInteger(std::string_view text);
// The number rule: the integer, or the default when the text is none.
int NumberRule(std::string_view text, int defaultValue);

// The display's colour depth as the program counts it (bits per pixel times planes): above 14
// bits is 24, 9 to 14 is 8, 5 to 7 is 4; 1 to 4 and 8 stay.
int NormaliseColorDepth(int bits);
// A decimal fraction with '.' or ',' as the decimal separator, or nothing.
std::optional<double> ParseFraction(std::string_view text);
std::string UpperAscii(std::string_view text);
std::string TrimBlanks(std::string_view text);

}  // namespace moravin
