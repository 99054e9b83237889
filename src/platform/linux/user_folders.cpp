#include "platform/linux/user_folders.h"

#include "platform/regular_file.h"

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
    // sysconf may return -1 when there is no fixed limit, hence the fallback size. The loop below
    // doubles the buffer while the entry does not fit, until it holds 1 MiB.
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // The entry's strings lie inside the buffer, so the path is copied out before the buffer goes
    // away.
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
    // The checks and the mode change use the open descriptor, so they apply to the same folder
    // even if the name is changed meanwhile. The owner is tested before fchmod can run.
    const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                      ((st.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ours ? folder : std::string();
}

std::string PicturesFolderInUserDirs(const std::string& text, const std::string& homeFolder) {
    std::string home = homeFolder;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    std::string found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        line.erase(0, first);
        static const std::string key = "XDG_PICTURES_DIR=\"";
        if (line.compare(0, key.size(), key) != 0) continue;
        // The shell's double-quoted text: a backslash takes the next character as it is.
        std::string value;
        bool closed = false;
        for (std::size_t i = key.size(); i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed) continue;
        std::string folder;
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            folder = home.empty() ? std::string() : home + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            folder = value;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // The home folder itself is how the file says that no pictures folder is set.
        found = folder == home ? std::string() : folder;
    }
    return found;
}

std::string userPicturesFolder() {
    const std::string home = homeFolder();
    if (home.empty()) return {};
    const std::string config = userBaseFolder("XDG_CONFIG_HOME", ".config");
    std::string text;
    if (!config.empty() &&
        readRegularFile(config + "/user-dirs.dirs", 64 * 1024, text) == FileOpenError::None) {
        if (std::string folder = PicturesFolderInUserDirs(text, home); !folder.empty())
            return folder;
    }
    return home + "/Pictures";
}

}  // namespace moravin
