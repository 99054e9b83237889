#include "queue/queue_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

#include "platform/file_replacement.h"
#include "queue/paths.h"
#include "queue/queue_files.h"

namespace moravin {

namespace {

// "a.q" gives ".", "/a.q" gives "/" and "/x/y/a.q" gives "/x/y".
std::string folderOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

bool writableByOthers(const std::string& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

mode_t processUmask() {
    // /proc tells the umask without changing it (umask() itself would, for every thread).
    std::ifstream status("/proc/self/status");
    std::string line;
    // The field is octal text: "0022" is read as 022, the same value as the fallback below.
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

// Copies the bytes of the open file into a new file that did not exist (O_EXCL, never a link).
bool copyExclusively(int from, const std::string& to, bool& nameTaken) {
    nameTaken = false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        nameTaken = errno == EEXIST;
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        at += got;
        if (!WriteAllBytes(out, std::string_view(buffer.data(), std::size_t(got)))) {
            ok = false;
            break;
        }
    }
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (!ok) ::unlink(to.c_str());
    return ok;
}

// ".<name>.XXXXXX" of a queue file: the temporary WriteFileReplacing makes beside it.
bool isOurTemporary(const std::string& entry) {
    constexpr std::size_t kSuffix = 7;  // ".XXXXXX"
    if (entry.size() < 1 + 4 + kSuffix || entry[0] != '.' || entry[entry.size() - kSuffix] != '.')
        return false;
    for (std::size_t i = entry.size() - kSuffix + 1; i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
    const std::string name = entry.substr(1, entry.size() - 1 - kSuffix);
    return EndsInQu3(name) && name.size() > 4 && name[name.size() - 4] == '.';
}

// Temporaries of ours that a process killed half-way left in folder. One written to within
// the last minute may still be another process's, under way.
void removeStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int folderFd = ::dirfd(dir);
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!isOurTemporary(name)) continue;
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || now - st.st_mtime < 60)
            continue;
        ::unlinkat(folderFd, name.c_str(), 0);
    }
    ::closedir(dir);
}

}  // namespace

std::string ReplacementRefusal(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    const bool link = S_ISLNK(st.st_mode);
    if (!link && !S_ISREG(st.st_mode)) return "it is not a regular file";
    if (writableByOthers(folderOf(path))) {
        if (link) return "it is a symbolic link in a folder that others can write";
        if (st.st_uid != ::geteuid())
            return "it belongs to another user and lies in a folder that others can write";
    }
    return {};
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes) {
    if (!ReplacementRefusal(path).empty()) return false;
    const PathParts parts = SplitPath(path);
    removeStaleTemporaries(folderOf(path));
    std::string temporary = folderOf(path) + "/." + parts.FileName + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat old {};
    const mode_t mode =
        ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_uid == ::geteuid()
            ? (old.st_mode & 07777)
            : (0666 & ~processUmask());
    bool ok = ::fchmod(fd, mode) == 0 && WriteAllBytes(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // The name may have been planted between the check and now: check again right before.
    ok = ok && ReplacementRefusal(path).empty() && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

std::string KeepDamagedCopy(const std::string& path) {
    // Only the regular file at the name itself, never what a link there points at.
    const int source =
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (source < 0) return {};
    struct stat st {};
    std::string kept;
    if (::fstat(source, &st) == 0 && S_ISREG(st.st_mode)) {
        for (int n = 0; n < 1000; ++n) {
            std::string name = path + ".damaged";
            if (n > 0) {
                name += '.';
                name += std::to_string(n);
            }
            bool taken = false;
            if (copyExclusively(source, name, taken)) {
                kept = name;
                break;
            }
            if (!taken) break;
        }
    }
    ::close(source);
    return kept;
}

}  // namespace moravin
