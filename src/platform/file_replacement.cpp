/*
 * Replaces a file by writing a temporary one beside it and renaming that over the name. The folder
 * is opened once, and the look at the old entry, the rename and the clean-up go through that
 * descriptor, so they act on one folder even if its path changes meaning meanwhile. What already
 * stands at the name decides between refusing, failing and writing.
 */
#include "platform/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace moravin {

namespace {

struct SplitName {
    std::string folder;
    std::string name;
};

SplitName split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "a" gives "." and "a", "/a" gives "/" and "a", and "dir/" gives an empty name, which
    // ReplaceFileContents rejects.
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool sharedFolder(int folderFd) {
    struct stat st {};
    // A folder that cannot be examined counts as shared, which leads to the stricter check.
    if (::fstat(folderFd, &st) != 0) return true;
    return st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

bool WriteAllBytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // After a short write of 4 bytes out of 10, the next round starts at the fifth.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool FolderWritableByOthers(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool shared = sharedFolder(fd);
    ::close(fd);
    return shared;
}

ReplaceResult ReplaceFileContents(const std::string& path, std::string_view bytes) {
    const SplitName parts = split(path);
    if (parts.name.empty() || parts.name == "." || parts.name == "..") return ReplaceResult::Failed;
    const int folderFd = ::open(parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return ReplaceResult::Failed;

    ReplaceResult result = ReplaceResult::Failed;
    struct stat existing {};
    const bool present =
        ::fstatat(folderFd, parts.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (present && sharedFolder(folderFd) &&
        (!S_ISREG(existing.st_mode) || existing.st_uid != ::geteuid())) {
        result = ReplaceResult::Refused;
    } else if (!present || !S_ISDIR(existing.st_mode)) {
        // For "/tmp/a" this is "/tmp/.a.XXXXXX"; rename needs both names on one file system, hence
        // the same folder.
        std::string temp =
            path.substr(0, path.size() - parts.name.size()) + "." + parts.name + ".XXXXXX";
        std::vector<char> pattern(temp.begin(), temp.end());
        pattern.push_back('\0');
        // mkstemp: O_CREAT | O_EXCL under a name of its own, mode 0600.
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) {
            temp.assign(pattern.data());
            // The two dots and six filled-in letters add 8 to the name's length: ".a.XXXXXX" has 9
            // characters.
            const std::string tempName = temp.substr(temp.size() - (parts.name.size() + 8));
            const bool written = WriteAllBytes(fd, bytes);
            // Closed even after a failed write, and checked because close can report a late write
            // error.
            const bool closed = ::close(fd) == 0;
            if (written && closed &&
                ::renameat(folderFd, tempName.c_str(), folderFd, parts.name.c_str()) == 0)
                result = ReplaceResult::Ok;
            else
                ::unlinkat(folderFd, tempName.c_str(), 0);
        }
    }
    ::close(folderFd);
    return result;
}

}  // namespace moravin
