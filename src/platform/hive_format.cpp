/*
 * Reads registry-export text into a Hive and writes a Hive back as such text. parseHive first
 * brings the input to UTF-8 without its mark, then goes line by line: keyOfLine picks the current
 * key, and valueOfLine, through valueData and hexValue, makes a value for it. The unread text is a
 * shared string_view shortened from the front, so a value spread over several lines takes them
 * before the loop looks again. Helpers report a Refusal without a position, and parseHive adds the
 * line number. serializeHive builds UTF-8 and converts the whole at the end.
 */
#include "platform/hive_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace moravin {

namespace {

// parseHive accepts either header, but serializeHive writes this one, so a REGEDIT4 text gets a
// new first line when rewritten.
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16leMark = "\xFF\xFE";

// Narrows the view without copying, so the text behind s must outlive the result. Dropping '\r' at
// the back makes CRLF lines compare equal to LF ones after the split at '\n'.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at the front of s (with \\ and \" escapes); advances s past it.
std::optional<std::string> takeQuoted(std::string_view& s) {
    // On failure s stays as it was, since it is advanced only at the closing quote.
    if (s.empty() || s.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\') {
            if (i + 1 >= s.size()) return std::nullopt;
            out += s[++i];
        } else if (c == '"') {
            s.remove_prefix(i + 1);
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// Wants two digits per byte: "1,2" fails because the comma is read as a low digit. An empty list
// gives no bytes rather than a failure, and a comma after the last byte is accepted.
std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view s) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size()) break;
        if (i + 1 >= s.size()) return std::nullopt;
        const int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(std::uint8_t(hi * 16 + lo));
        i += 2;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i < s.size()) {
            if (s[i] != ',') return std::nullopt;
            ++i;
        }
    }
    return bytes;
}

// 0xE9 becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9. Surrogates are not refused: an unpaired
// unit from utf16leToUtf8 gets the three-byte form, which utf8ToUtf16le turns back into the same
// unit.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// UTF-16LE up to the first NUL, as expandable text is stored.
std::string utf16leToUtf8(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t unit = bytes[i] | (bytes[i + 1] << 8);
        if (unit == 0) break;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
                // step skips the low half, which would otherwise be appended again.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(out, unit);
    }
    return out;
}

std::vector<std::uint8_t> utf8ToUtf16le(std::string_view s) {
    std::vector<std::uint8_t> out;
    auto put = [&](std::uint32_t unit) {
        out.push_back(std::uint8_t(unit & 0xFF));
        out.push_back(std::uint8_t(unit >> 8));
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = std::uint8_t(s[i]);
        // Used for a byte that starts no sequence, or whose sequence would run past the end of s;
        // with len at 1 the loop still moves on.
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (std::uint8_t(s[i + 1]) & 0x3F);
            len = 2;
        } else if ((c >> 4) == 0xE && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((std::uint8_t(s[i + 1]) & 0x3F) << 6) |
                 (std::uint8_t(s[i + 2]) & 0x3F);
            len = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((std::uint8_t(s[i + 1]) & 0x3F) << 12) |
                 ((std::uint8_t(s[i + 2]) & 0x3F) << 6) | (std::uint8_t(s[i + 3]) & 0x3F);
            len = 4;
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    // Ends the text as expandable text is stored: "A" becomes 41 00 00 00, and an empty text
    // becomes two zero bytes.
    put(0);
    return out;
}

// The length of the well-formed UTF-8 sequence at the front of s, and its code point; 0 when
// the front byte starts none (overlong forms and surrogates are not well-formed).
std::size_t wellFormedUtf8(std::string_view s, std::uint32_t& cp) {
    // s must not be empty, as its first byte is read unchecked. cp may hold a partial value when
    // the result is 0, so the caller has to replace it then.
    const auto at = [&](std::size_t i) { return std::uint8_t(s[i]); };
    const auto more = [&](std::size_t i) { return i < s.size() && (at(i) & 0xC0) == 0x80; };
    const std::uint8_t c = at(0);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // The lead byte's form: the sequence's length, its payload bits, the least code point.
    struct Lead {
        std::uint8_t mask, form, bits;
        std::size_t len;
        std::uint32_t min;
    };
    static constexpr Lead kLeads[] = {
        {0xE0, 0xC0, 0x1F, 2, 0x80}, {0xF0, 0xE0, 0x0F, 3, 0x800}, {0xF8, 0xF0, 0x07, 4, 0x10000}};
    std::size_t len = 0;
    std::uint32_t min = 0;
    for (const Lead& lead : kLeads) {
        if ((c & lead.mask) == lead.form) {
            len = lead.len;
            cp = c & lead.bits;
            min = lead.min;
            break;
        }
    }
    if (len == 0) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if (!more(i)) return 0;
        cp = (cp << 6) | (at(i) & 0x3F);
    }
    // C0 80 decodes to 0, below the minimum of 0x80, and is refused as overlong. Surrogates must
    // fail too: ED B3 A9 would give the unit DCE9, which utf16leToText reads back as the single
    // byte E9.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
    return len;
}

// A hive written in UTF-16LE. Text is bytes here, and a value may hold bytes that are no
// UTF-8 (a Linux file name): each such byte b goes as the lone unit 0xDC00 + b and comes back
// as b, so any text survives a write and a read.
std::string textToUtf16le(std::string_view s) {
    std::string out;
    out.reserve(2 + 2 * s.size());
    const auto put = [&](std::uint32_t unit) {
        out += char(unit & 0xFF);
        out += char(unit >> 8);
    };
    put(0xFEFF);
    while (!s.empty()) {
        std::uint32_t cp = 0;
        std::size_t len = wellFormedUtf8(s, cp);
        if (len == 0) {
            // ASCII bytes are well-formed, so the byte is at least 0x80 here and the unit falls in
            // DC80 to DCFF, the range utf16leToText accepts on its own. A stray byte E9 goes out
            // as DCE9.
            cp = 0xDC00 + std::uint8_t(s.front());
            len = 1;
        }
        s.remove_prefix(len);
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// The text of a UTF-16LE hive (after its byte-order mark), or the line at which it is not
// UTF-16LE: an odd length, or a lone surrogate that is no escaped byte.
std::optional<std::string> utf16leToText(std::string_view bytes, std::size_t& badLine) {
    std::string out;
    out.reserve(bytes.size() / 2);
    badLine = 1;
    const auto unitAt = [&](std::size_t i) {
        return std::uint32_t(std::uint8_t(bytes[i])) |
               (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        std::uint32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit < 0xDC00) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            const std::uint32_t low = unitAt(i + 2);
            if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            // Only units that textToUtf16le can make from a stray byte pass. DCE9 is added as the
            // raw byte E9, since appendUtf8 would encode it as a character instead.
            if (unit < 0xDC80 || unit > 0xDCFF) return std::nullopt;
            out += char(unit - 0xDC00);
            continue;
        }
        if (unit == '\n') ++badLine;
        appendUtf8(out, unit);
    }
    // A single byte left over makes i stop one short of the size.
    if (i != bytes.size()) return std::nullopt;
    return out;
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string hexList(std::string_view prefix, const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out(prefix);
    // Counts from the prefix, not from the value name before it. With "hex(2):" the first line
    // holds up to 24 bytes, as 7 + 24 * 3 = 79 is the first count above 76; later lines hold up to
    // 25.
    std::size_t column = out.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
        column += 2;
        if (i + 1 < bytes.size()) {
            out += ',';
            ++column;
            if (column > 76) {
                // Written only when another byte follows, so the list never ends in a backslash,
                // which hexValue would take as a sign to read on.
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    return out;
}

// Why a line is not part of a hive.
struct Refusal {
    std::string reason;
};

// The key a "[path]" line opens, made where the hive has none yet.
std::variant<HiveKey*, Refusal> keyOfLine(std::string_view body, Hive& hive) {
    // parseHive passes a line that starts with '[', so back() has a character to read. The size
    // test refuses "[]".
    if (body.back() != ']' || body.size() < 3) return Refusal{"key line without closing ']'"};
    const std::string_view keyPath = body.substr(1, body.size() - 2);
    const std::size_t first = keyPath.find_first_not_of('\\');
    if (first == std::string_view::npos) return Refusal{"key line without a name"};
    // Leading separators are dropped, so "[\-x]" would be written back as a deletion.
    if (keyPath[first] == '-') return Refusal{"key deletion is not supported in a settings file"};
    return &hive.ensureKey(keyPath);
}

// A "hex:" or "hex(n):" value. It may go on over several lines, each but the last ending in
// '\': those are taken from the front of text.
std::variant<RegValue, Refusal> hexValue(std::string_view rest, std::string_view& text) {
    std::string joined(rest);
    // Two copies grow side by side: joined loses backslashes and indents so that it parses as one
    // list, while raw keeps them for a value that is written back as it stood.
    std::string raw(rest);
    while (!joined.empty() && joined.back() == '\\') {
        if (text.empty()) return Refusal{"value continues past the end of the file"};
        const std::size_t next = text.find('\n');
        std::string_view more = text.substr(0, next);
        text.remove_prefix(next == std::string_view::npos ? text.size() : next + 1);
        // Line ends of either kind go; what is kept reads back the same after a rewrite.
        while (more.ends_with('\r')) more.remove_suffix(1);
        joined.pop_back();
        joined += trim(more);
        raw += '\n';
        raw += more;
    }
    const std::size_t colon = joined.find(':');
    if (colon == std::string::npos) return Refusal{"malformed hex value"};
    const std::string_view type = std::string_view(joined).substr(0, colon);
    auto bytes = parseHexBytes(std::string_view(joined).substr(colon + 1));
    // The bytes are checked for types kept raw as well, although the decoded list is then dropped.
    if (!bytes) return Refusal{"malformed hex bytes"};
    // The text is kept decoded and laid out anew by serializeHive, so line breaks and the case of
    // digits may change.
    if (type == "hex(2)") return RegValue{RegType::ExpandString, utf16leToUtf8(*bytes), 0, {}};
    if (type == "hex" || (type.starts_with("hex(") && type.ends_with(")") && type.size() > 5))
        return RegValue{RegType::Other, {}, 0, std::move(raw)};  // kept as the lines stood
    return Refusal{"unknown value type"};
}

// The value after a name's '=': hex bytes, a quoted text or a dword.
std::variant<RegValue, Refusal> valueData(std::string_view rest, std::string_view& text) {
    if (rest.starts_with("hex")) return hexValue(rest, text);
    if (!rest.empty() && rest.front() == '"') {
        auto t = takeQuoted(rest);
        if (!t || !trim(rest).empty()) return Refusal{"text value is not closed properly"};
        return RegValue::string(std::move(*t));
    }
    if (rest.starts_with("dword:")) {
        const std::string_view digits = rest.substr(6);
        // Eight digits fill 32 bits, so v cannot overflow. Shorter numbers are padded when
        // written: 2a gives 2 * 16 + 10 = 42 and goes back as 0000002a.
        if (digits.empty() || digits.size() > 8)
            return Refusal{"dword value needs 1 to 8 hex digits"};
        std::uint32_t v = 0;
        for (char c : digits) {
            const int d = hexDigit(c);
            if (d < 0) return Refusal{"dword value needs 1 to 8 hex digits"};
            v = v * 16 + std::uint32_t(d);
        }
        return RegValue::number(v);
    }
    if (rest == "-") return Refusal{"value deletion is not supported in a settings file"};
    return Refusal{"unknown value type"};
}

// A value line: its name ("@" for the key's default value), '=' and the value.
std::variant<HiveValue, Refusal> valueOfLine(std::string_view body, std::string_view& text) {
    std::string_view rest = body;
    std::string name;
    // The default value has an empty name. A line starting with "" gives the same name, and
    // serializeHive writes either as @.
    if (rest.front() == '@') {
        rest.remove_prefix(1);
    } else {
        auto n = takeQuoted(rest);
        if (!n) return Refusal{"value name is not a quoted text"};
        name = std::move(*n);
    }
    rest = trim(rest);
    if (rest.empty() || rest.front() != '=') return Refusal{"expected '=' after the value name"};
    auto value = valueData(trim(rest.substr(1)), text);
    if (auto* refusal = std::get_if<Refusal>(&value)) return std::move(*refusal);
    return HiveValue{std::move(name), std::get<RegValue>(std::move(value)), {}};
}

}  // namespace

std::variant<Hive, HiveParseError> parseHive(std::string_view text) {
    Hive hive;
    std::string decoded;
    if (text.starts_with(kUtf16leMark)) {
        std::size_t badLine = 0;
        auto utf8 = utf16leToText(text.substr(kUtf16leMark.size()), badLine);
        if (!utf8) return HiveParseError{badLine, "not valid UTF-16LE text"};
        decoded = std::move(*utf8);
        // text now points into decoded, which is declared outside this block so that it lives
        // through the whole loop.
        text = decoded;
        hive.setEncoding(HiveEncoding::Utf16le);
    } else if (text.starts_with(kUtf8Mark)) {
        text.remove_prefix(kUtf8Mark.size());
        hive.setEncoding(HiveEncoding::Utf8WithBom);
    }
    HiveKey* current = nullptr;
    bool sawHeader = false;
    std::size_t lineNo = 0;
    auto fail = [&](std::string reason) { return HiveParseError{lineNo, std::move(reason)}; };
    // Comment lines seen since the last key or value: they belong to the next one.
    std::vector<std::string> comments;
    const auto takeComments = [&](std::vector<std::string>& into) {
        into.insert(into.end(), std::make_move_iterator(comments.begin()),
                    std::make_move_iterator(comments.end()));
        comments.clear();
    };

    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNo;
        std::string_view body = trim(line);
        if (body.empty()) continue;
        // Tested before the header, so comments above it are kept too; they join the first key, if
        // there is one, and are written below the header.
        if (body.front() == ';') {
            comments.emplace_back(body);
            continue;
        }
        if (!sawHeader) {
            if (body != kHeader5 && body != kHeader4)
                return fail("not a registry file (missing header)");
            sawHeader = true;
            continue;
        }
        if (body.front() == '[') {
            auto key = keyOfLine(body, hive);
            if (auto* refusal = std::get_if<Refusal>(&key)) return fail(std::move(refusal->reason));
            current = std::get<HiveKey*>(key);
            takeComments(current->comments);
            continue;
        }
        if (!current) return fail("value outside of any key");
        // Kept before valueOfLine moves text on: the difference between the two views is what the
        // continuation lines took.
        const std::string_view fromNextLine = text;
        auto value = valueOfLine(body, text);
        if (auto* refusal = std::get_if<Refusal>(&value)) return fail(std::move(refusal->reason));
        // The lines a value went on over.
        const std::string_view continued =
            fromNextLine.substr(0, fromNextLine.size() - text.size());
        // Counted after the refusal test, so an error in a continuation line is reported at the
        // line where the value starts. That first line is already in lineNo; a last line without
        // '\n' is added separately below.
        lineNo += std::size_t(std::count(continued.begin(), continued.end(), '\n'));
        if (!continued.empty() && continued.back() != '\n') ++lineNo;
        // Appended without looking for the same name, so repeated names stay separate values in
        // their order.
        current->values.push_back(std::get<HiveValue>(std::move(value)));
        takeComments(current->values.back().comments);
    }
    takeComments(hive.trailingComments());
    // Without a header the loop lets only blank lines and comments through, so a text with other
    // content has already failed.
    if (!sawHeader && !hive.empty())
        return HiveParseError{1, "not a registry file (missing header)"};
    return hive;
}

std::string serializeHive(const Hive& hive) {
    std::string out(kHeader5);
    // parseHive does not store blank lines; those here and after each key are set anew, and lines
    // end in '\n' whatever the input had.
    out += "\n\n";
    const auto putComments = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            out += line;
            out += '\n';
        }
    };
    for (const HiveKey* key : hive.listedKeys()) {
        putComments(key->comments);
        out += '[';
        out += hive.pathOf(*key);
        out += "]\n";
        for (const auto& v : key->values) {
            putComments(v.comments);
            out += v.name.empty() ? std::string("@") : quoted(v.name);
            out += '=';
            switch (v.value.type) {
                case RegType::String:
                    out += quoted(v.value.text);
                    break;
                case RegType::Dword: {
                    char buf[16];
                    // Fills at most 15 characters: 6 of prefix, 8 digits and the terminating zero.
                    std::snprintf(buf, sizeof buf, "dword:%08x", v.value.dword);
                    out += buf;
                    break;
                }
                case RegType::ExpandString:
                    out += hexList("hex(2):", utf8ToUtf16le(v.value.text));
                    break;
                case RegType::Other:
                    // May span several lines, with the backslashes hexValue kept; the '\n' after
                    // the switch ends the last one.
                    out += v.value.raw;
                    break;
            }
            out += '\n';
        }
        out += '\n';
    }
    putComments(hive.trailingComments());
    switch (hive.encoding()) {
        case HiveEncoding::Utf8:
            break;
        case HiveEncoding::Utf8WithBom:
            out.insert(0, kUtf8Mark);
            break;
        case HiveEncoding::Utf16le:
            // Returned directly because textToUtf16le writes its own mark.
            return textToUtf16le(out);
    }
    return out;
}

}  // namespace moravin
