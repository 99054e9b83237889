// Any bytes as a hive file: the parser either refuses them with a line number inside the
// text or gives a hive whose rewrite reads back to the same rewrite.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "platform/hive_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moravin;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = parseHive(text);
    if (auto* error = std::get_if<HiveParseError>(&parsed)) {
        if (error->line == 0 || error->reason.empty()) std::abort();
        return 0;
    }
    const std::string once = serializeHive(std::get<Hive>(parsed));
    auto again = parseHive(once);
    if (!std::holds_alternative<Hive>(again)) std::abort();
    if (serializeHive(std::get<Hive>(again)) != once) std::abort();
    return 0;
}
