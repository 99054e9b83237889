/*
 * Turns setting texts into typed values and reduces a colour depth to the few values in use. Text
 * that does not parse gives an empty optional, so the fallback is left to the caller; NumberRule
 * is the short form that takes one. The functions build on the two text helpers and keep no state.
 */
#include "settings/conversions.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace moravin {

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string TrimBlanks(std::string_view text) {
    // Blanks and control characters, as the design's trim does.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return std::string(text);
}

bool TruthRule(std::string_view text) {
    const std::string upper = UpperAscii(text);
    // Nothing is trimmed here, so " yes" and "01" are both false.
    return upper == "TRUE" || upper == "YES" || text == "1" || text == "-1";
}

std::optional<int> ParseInteger(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long digit string is refused before value can overflow.
        // The bound is one above the int maximum because "-2147483648" is valid; without the
        // minus, the range check below refuses that number.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

int NumberRule(std::string_view text, int defaultValue) {
    return ParseInteger(text).value_or(defaultValue);
}

std::optional<double> ParseFraction(std::string_view text) {
    std::string s = TrimBlanks(text);
    for (char& c : s)
        if (c == ',') c = '.';
    if (s.empty() || s.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, ec] =
        std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
    // The whole text must be consumed: "1,234.5" becomes "1.234.5", parsing stops at the second
    // point and the result is nothing. from_chars also reads "inf" and "nan", which isfinite
    // refuses.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int NormaliseColorDepth(int bits) {
    if (bits > 14) return 24;
    if (bits >= 9) return 8;
    if (bits >= 5 && bits <= 7) return 4;
    return bits;
}

}  // namespace moravin
