/*
 * Moves a file into a trash folder on its own file system and deletes it when that cannot be done.
 * MoveFileToTrash compares device numbers to choose between the home trash and the one at the top
 * of the file's volume, because a rename cannot cross file systems. trashReady then makes the
 * chosen trash complete, and moveInto writes the info file before it moves the picture. Both must
 * succeed for the result Trashed; otherwise the path is unlinked.
 */
#include "queue/picture_trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "queue/paths.h"

namespace moravin {

namespace {

bool isRealFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder of the trash: made (mode 0700) when missing; a symbolic link never counts.
bool ensureFolder(const std::string& path) {
    if (isRealFolder(path)) return true;
    // A failed mkdir with EEXIST is checked again, since another process may have made the folder
    // between the two calls; a file or a link of that name still fails.
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && isRealFolder(path));
}

bool ensureFolders(const std::string& path) {
    // Goes upwards until a real folder is found, then makes the missing ones on the way back down.
    // An empty path gives false.
    if (path.empty() || isRealFolder(path)) return !path.empty();
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !ensureFolders(path.substr(0, slash)))
        return false;
    return ensureFolder(path);
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

// Follows symbolic links, unlike isRealFolder, so the device is that of the folder a link leads
// to. The device argument is set only on success.
bool deviceOf(const std::string& path, dev_t& device) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    device = st.st_dev;
    return true;
}

// The top folder of the volume that holds folder: the last folder upwards on its device.
std::string volumeTop(const std::string& folder) {
    dev_t device{};
    if (!deviceOf(folder, device)) return {};
    std::string top = folder;
    while (top.size() > 1) {
        const std::size_t slash = top.find_last_of('/');
        const std::string parent = slash == 0 ? "/" : top.substr(0, slash);
        dev_t above{};
        // A parent on another device, or one that cannot be read, ends the climb. For a volume
        // mounted at "/mnt/disk", the folder "/mnt/disk/pics/" gives "/mnt/disk".
        if (!deviceOf(parent, above) || above != device) break;
        top = parent;
    }
    return top;
}

// The "Path=" value: the bytes of the path, percent-encoded as the trash's info files keep it.
std::string encodedPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and index outside the
        // digit table. A space (0x20) becomes "%20", and the UTF-8 bytes of "é" become "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') ||
            std::string_view("/-_.~").find(c) != std::string::npos) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Writes the info file under a name no other trashed file has, then moves the file in.
bool moveInto(const std::string& trash, const std::string& path, const std::string& infoPath) {
    const std::string name = SplitPath(path).FileName;
    for (int n = 1; n < 1000; ++n) {
        // The first try keeps the plain name, later ones add a number: "a.jpg", "a.jpg.2",
        // "a.jpg.3", up to 999.
        const std::string stored = n == 1 ? name : name + "." + std::to_string(n);
        const std::string info = trash + "/info/" + stored + ".trashinfo";
        // O_EXCL makes creating the info file the claim on the name: of two processes trashing
        // "a.jpg" at once, one gets EEXIST and goes on to the next number.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const std::string text = "[Trash Info]\nPath=" + encodedPath(infoPath) +
                                 "\nDeletionDate=" + deletionDate() + "\n";
        const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        const std::string target = trash + "/files/" + stored;
        struct stat st {};
        // rename would silently replace a file of that name in the trash, so the target must not
        // exist. When the move does not happen, the info file is removed again, so that it does
        // not describe a picture that is not there.
        if (written && ::lstat(target.c_str(), &st) != 0 &&
            ::rename(path.c_str(), target.c_str()) == 0)
            return true;
        ::unlink(info.c_str());
        // A failed write would not be cured by another name, so only a taken target or a failed
        // rename leads to another try.
        if (!written) return false;
    }
    return false;
}

bool trashReady(const std::string& trash) {
    return !trash.empty() && ensureFolder(trash) && ensureFolder(trash + "/files") &&
           ensureFolder(trash + "/info");
}

}  // namespace

std::string HomeTrashFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::string(data) + "/Trash";
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.local/share/Trash";
}

std::string VolumeTrashFolder(const std::string& topFolder, unsigned uid, bool create) {
    // The root already ends in '/', so it gives "/.Trash" rather than "//.Trash".
    const std::string shared = topFolder + (topFolder == "/" ? "" : "/") + ".Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string own = shared + "/" + std::to_string(uid);
        // When the user's folder inside the shared trash cannot be had, the code falls through to
        // the "-<uid>" form, for example "/mnt/disk/.Trash-1000".
        if (isRealFolder(own) || (create && ensureFolder(own))) return own;
    }
    const std::string own = shared + "-" + std::to_string(uid);
    if (isRealFolder(own) || (create && ensureFolder(own))) return own;
    return {};
}

TrashResult MoveFileToTrash(const std::string& path) {
    struct stat st {};
    // A folder is never removed along with an entry.
    if (path.empty() || path.front() != '/' || ::lstat(path.c_str(), &st) != 0 ||
        S_ISDIR(st.st_mode))
        return TrashResult::Kept;
    const std::string folder = SplitPath(path).Folder;
    const std::string home = HomeTrashFolder();
    // The home trash, made where it belongs when missing, when it lies on the file's volume.
    const std::size_t slash = home.find_last_of('/');
    dev_t homeDevice{};
    // The folder that will hold the trash is made first, because its device can only be read once
    // it exists. The file's own device comes from lstat, so a symbolic link is judged by where the
    // link itself lies.
    const bool onHomeVolume = !home.empty() && slash != std::string::npos && slash > 0 &&
                              ensureFolders(home.substr(0, slash)) &&
                              deviceOf(home.substr(0, slash), homeDevice) &&
                              homeDevice == st.st_dev;
    if (onHomeVolume && trashReady(home) && moveInto(home, path, path)) return TrashResult::Trashed;
    // Else the trash at the top of the file's own volume; it is made there only when that
    // top is not the picture's own folder.
    const std::string top = onHomeVolume ? std::string() : volumeTop(folder);
    // top is empty for a file on the home volume, so a failed move to the home trash goes straight
    // on to the unlink below.
    if (!top.empty()) {
        // folder still has its trailing '/', while volumeTop gives a top without one except for
        // the root, hence the two comparisons. A trash that already exists there is still used.
        const bool besidePictures = top == folder || top + "/" == folder;
        const std::string trash = VolumeTrashFolder(top, ::getuid(), !besidePictures);
        // A volume's info file holds the path relative to its top: "/mnt/disk/pics/a.jpg" under
        // "/mnt/disk" is kept as "pics/a.jpg".
        const std::string relative = path.substr(top.size() + (top == "/" ? 0 : 1));
        if (trashReady(trash) && moveInto(trash, path, relative)) return TrashResult::Trashed;
    }
    return ::unlink(path.c_str()) == 0 ? TrashResult::Deleted : TrashResult::Kept;
}

}  // namespace moravin
