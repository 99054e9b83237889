/*
 * Chooses one folder per user, creates it if needed, and returns its path only when type, owner
 * and mode all pass; an empty string reports every failure.
 */
#include "platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace moravin {

std::string privateRuntimeFolder() {
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        folder = std::string(runtime) + "/moravin";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/moravin-" +
                 std::to_string(::getuid());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // lstat does not follow a symbolic link, so a link under this name is refused as not being a
    // directory.
    if (::lstat(folder.c_str(), &st) != 0) return {};
    // A folder planted by someone else in a shared folder is never used.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return {};
    return folder;
}

}  // namespace moravin
