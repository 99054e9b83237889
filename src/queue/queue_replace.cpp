/*
 * Replaces a file by writing a hidden temporary in the same folder, syncing it and renaming it
 * over the target, so a reader opening the name gets the old bytes or the new ones, whole.
 * ReplacementRefusal judges the name from lstat and the folder's mode bits; WriteFileReplacing
 * asks it before creating the temporary and once more just before the rename. KeepDamagedCopy
 * works apart from these: it tries a hard link under a numbered name and falls back to
 * copyExclusively. Failure comes back as false or an empty text.
 */
#include "queue/queue_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/regular_file.h"
#include "queue/paths.h"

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

// Copies a regular file's bytes into a new file that did not exist (O_EXCL, never a link).
bool copyExclusively(const std::string& from, const std::string& to, bool& nameTaken) {
    nameTaken = false;
    RegularFile source = RegularFile::open(from);
    if (!source.isOpen()) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        nameTaken = errno == EEXIST;
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(source.fd(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!WriteAllBytes(out, std::string_view(buffer.data(), std::size_t(got)))) {
            ok = false;
            break;
        }
    }
    // fsync and close stand first in their conditions so that both run even after a failed copy;
    // otherwise the descriptor would leak.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (!ok) ::unlink(to.c_str());
    return ok;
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
    // The temporary shares the target's folder because rename cannot cross file systems; mkostemp
    // fills in the X's in place.
    std::string temporary = folderOf(path) + "/." + parts.FileName + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat old {};
    // Only a regular file owned by this user passes its bits on; otherwise a umask of 022 gives
    // 0644. mkostemp creates with 0600, hence the fchmod.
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
    for (int n = 0; n < 1000; ++n) {
        std::string name = path + ".damaged";
        if (n > 0) {
            name += '.';
            name += std::to_string(n);
        }
        // A hard link keeps the bytes without copying them; link never replaces a name.
        if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        // A taken name moves on to the next number, up to ".damaged.999"; any other link error
        // tries a copy under the same name.
        if (errno == EEXIST) continue;
        bool taken = false;
        if (copyExclusively(path, name, taken)) return name;
        if (!taken) return {};
    }
    return {};
}

}  // namespace moravin
