// Arbitrary bytes as the user's user-dirs.dirs: the pictures folder found is none, or an
// absolute path other than the home folder itself, never with a trailing separator.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/linux/user_folders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string home = "/home/user";
    const std::string folder = moravin::PicturesFolderInUserDirs(text, home);
    if (!folder.empty() &&
        (folder[0] != '/' || folder == home || (folder.size() > 1 && folder.back() == '/')))
        __builtin_trap();
    return 0;
}
