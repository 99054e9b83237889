#pragma once
// The text form of a hive: the registry-export format ("Windows Registry Editor Version 5.00",
// [key] lines, "name"="text", "name"=dword:0000002a, "name"=hex(2):... for expandable text).
// Values of any other type ("hex:", "hex(7):", ...) are kept exactly as written. A file may
// be UTF-8 (with or without a byte-order mark) or UTF-16LE with its byte-order mark, as
// registry exports usually are; the hive keeps the encoding found and is written in it.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "platform/hive.h"

namespace moravin {

struct HiveParseError {
    std::size_t line = 0;  // 1-based
    std::string reason;
};

// The hive, or where and why the text is not a hive. An empty text is an empty hive. The time
// taken is linear in the text's size.
std::variant<Hive, HiveParseError> parseHive(std::string_view text);
std::string serializeHive(const Hive& hive);

}  // namespace moravin
