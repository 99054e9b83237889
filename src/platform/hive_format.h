#pragma once
// The text form of a hive: the registry-export format ("Windows Registry Editor Version 5.00",
// [key] lines, "name"="text", "name"=dword:0000002a, "name"=hex(2):... for expandable text).
// Values of any other type ("hex:", "hex(7):", ...) are kept exactly as written.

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

// The hive, or where and why the text is not a hive. An empty text is an empty hive.
std::variant<Hive, HiveParseError> parseHive(std::string_view text);
std::string serializeHive(const Hive& hive);

}  // namespace moravin
