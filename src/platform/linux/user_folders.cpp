#include "platform/linux/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace moravin {

namespace {

bool isAbsolute(const char* path) {
    return path && path[0] == '/';
}

// Creates the missing folders of an absolute path, each with mode 0700.
void makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

}  // namespace

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); isAbsolute(home)) return home;
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    return found && isAbsolute(found->pw_dir) ? std::string(found->pw_dir) : std::string();
}

std::string userBaseFolder(const char* variable, const char* underHome) {
    std::string base;
    if (const char* value = std::getenv(variable); isAbsolute(value)) {
        base = value;
    } else {
        const std::string home = homeFolder();
        if (home.empty()) return {};
        base = home + "/" + underHome;
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

std::string privateUserFolder(const char* variable, const char* underHome) {
    const std::string base = userBaseFolder(variable, underHome);
    if (base.empty()) return {};
    const std::string folder = base + "/moravin";
    makeFolders(folder);
    // O_NOFOLLOW: a link planted at the name is refused, not followed into someone's folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                      ((st.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ours ? folder : std::string();
}

}  // namespace moravin
