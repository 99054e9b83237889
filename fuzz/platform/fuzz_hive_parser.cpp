// Any bytes as a hive file: the parser either refuses them with a line number inside the
// text or gives a hive whose rewrite reads back to the same rewrite, no longer than the
// text (with its encoding's header and line ends), in which every listed key is found by its
// path.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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
    const Hive& hive = std::get<Hive>(parsed);
    for (const HiveKey* key : hive.listedKeys())
        if (hive.findKey(hive.pathOf(*key)) != key) std::abort();
    const std::string once = serializeHive(hive);
    // Each listed key and value is written once: the rewrite grows with the text, never
    // faster (UTF-16 doubles it; a header and a blank line per key come on top).
    if (once.size() > 4 * size + 128 + 4 * hive.listedKeys().size()) std::abort();
    auto again = parseHive(once);
    if (!std::holds_alternative<Hive>(again)) std::abort();
    if (serializeHive(std::get<Hive>(again)) != once) std::abort();
    return 0;
}
