// Arbitrary bytes as Plasma's applets configuration and as gsettings' answer for a colour.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/linux/session_desktop_color.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A colour found is always a plain 24-bit colour.
    if (auto color = moravin::PlasmaWallpaperColor(bytes); color && *color > 0xFFFFFFu)
        __builtin_trap();
    if (auto color = moravin::ParseSettingsColor(bytes); color && *color > 0xFFFFFFu)
        __builtin_trap();
    return 0;
}
