/*
 * Answers registry reads from parsed snapshots of two hive files and carries out writes by
 * replacing the whole file. Reads go through load(), which asks the root's CachedHiveFile for its
 * state and yields an empty hive when there is nothing usable. Both writers pass a change callback
 * to update(), which takes the lock, rereads, changes a copy, renames the new file into place and
 * hands the result to the cache, in that order. Readers take no file lock, since the rename shows
 * them either the old file or the new one.
 */
#include "platform/linux/file_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/hive_format.h"
#include "platform/linux/user_folders.h"

namespace moravin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReadConsequence =
    "Moravin uses its default settings and leaves the file unchanged until it is repaired or "
    "removed.";
constexpr const char* kWriteConsequence =
    "Moravin leaves it unchanged, so changed settings are not saved.";

// Holds an exclusive flock on a lock file for its lifetime.
class HiveLock {
public:
    // Blocks until the lock is free. Each instance opens the file anew and flock belongs to that
    // open file, so two threads of one process exclude each other just as two processes do.
    explicit HiveLock(const std::string& lockPath) {
        // A symlink planted in its place is not followed, and nothing but a regular file serves.
        fd_ =
            ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            // This EINVAL and the ELOOP that O_NOFOLLOW gives for a symlink are the errors
            // update() explains to the user; others just fail the write.
            error_ = EINVAL;
            ::close(fd_);
            fd_ = -1;
            return;
        }
        // A signal can interrupt the wait, so EINTR tries again instead of failing the write.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~HiveLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;
    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace

FileRegistry::FileRegistry(std::string userHivePath, std::string machineHivePath,
                           ProblemReporter reporter)
    : user_(std::move(userHivePath))
    , machine_(std::move(machineHivePath))
    , reporter_(std::move(reporter)) {}

CachedHiveFile& FileRegistry::file(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? user_ : machine_;
}

const std::string& FileRegistry::hivePath(RegistryRoot root) const {
    return root == RegistryRoot::CurrentUser ? user_.path() : machine_.path();
}

void FileRegistry::reportOnce(const std::string& message) {
    {
        // The mutex is released before the reporter runs, so a reporter that calls back into the
        // registry does not deadlock. The whole text is the key: a different problem with the same
        // file is still reported.
        std::lock_guard lock(reportedMutex_);
        if (!reported_.insert(message).second) return;
    }
    if (reporter_) reporter_(message);
}

void FileRegistry::report(const std::string& path, const std::string& problem,
                          const std::string& consequence) {
    reportOnce("The settings file \"" + path + "\" " + problem + ". " + consequence);
}

std::shared_ptr<const Hive> FileRegistry::load(RegistryRoot root) {
    CachedHiveFile& hive = file(root);
    if (hive.path().empty()) return std::make_shared<const Hive>();
    HiveFileState state = hive.read();
    if (state.status == HiveFileState::Status::Refused)
        report(hive.path(), state.problem, kReadConsequence);
    return std::move(state.hive);
}

bool FileRegistry::keyExists(RegistryRoot root, std::string_view path) {
    return load(root)->findKey(fullKeyPath(root, path)) != nullptr;
}

std::optional<RegValue> FileRegistry::readValue(RegistryRoot root, std::string_view path,
                                                std::string_view name) {
    // Held in a local because v points into this hive, and a concurrent write may drop the cache's
    // own reference before the value is copied.
    const auto hive = load(root);
    if (const HiveValue* v = hive->findValue(fullKeyPath(root, path), name)) return v->value;
    return std::nullopt;
}

bool FileRegistry::createKey(RegistryRoot root, std::string_view path) {
    const std::string full = fullKeyPath(root, path);
    if (load(root)->findKey(full)) return true;  // nothing to write
    try {
        update(
            root,
            [&](Hive& hive) {
                // Looked up again under the lock, as another process may have created the key
                // since the check above; false makes update() return without rewriting the file.
                if (hive.findKey(full)) return false;
                hive.ensureKey(full);
                return true;
            },
            "Failed to create key '" + std::string(path) + "'");
        return true;
    } catch (const RegistryWriteError&) {
        return false;
    }
}

void FileRegistry::writeValue(RegistryRoot root, std::string_view path, std::string_view name,
                              const RegValue& value) {
    const std::string full = fullKeyPath(root, path);
    update(
        root,
        [&](Hive& hive) {
            hive.setValue(full, name, value);
            return true;
        },
        "Failed to set data for '" + std::string(name) + "'");
}

void FileRegistry::update(RegistryRoot root, const std::function<bool(Hive&)>& change,
                          const std::string& failureText) {
    CachedHiveFile& stored = file(root);
    const std::string& path = stored.path();
    if (path.empty()) {
        if (root == RegistryRoot::CurrentUser)
            reportOnce(
                "Moravin finds no home folder for its settings file (HOME is not set and the user "
                "has none in the password database), so changed settings are not saved.");
        throw RegistryWriteError(failureText);
    }
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    // The result is not tested here: if the folder is still missing, the lock file cannot be
    // created and the write fails there.
    if (!folder.empty()) fs::create_directories(folder, ec);

    // The lock has a file of its own because each rename gives the hive a new inode: a lock on the
    // hive itself would stay with the replaced file and not hold off the next writer.
    const std::string lockPath = path + ".lock";
    HiveLock lock(lockPath);
    if (!lock.held()) {
        if (lock.error() == ELOOP || lock.error() == EINVAL)
            reportOnce("The lock file \"" + lockPath +
                       "\" of the settings is a symbolic link or no regular "
                       "file. " +
                       kWriteConsequence);
        throw RegistryWriteError(failureText);
    }

    // Read only once the lock is held: if another process saved a value while this one waited, the
    // copy changed below contains it and storing that copy does not undo it.
    HiveFileState state = stored.read();
    if (state.status == HiveFileState::Status::Refused) {
        report(path, state.problem, kReadConsequence);
        throw RegistryWriteError(failureText);  // never overwrite what we cannot read
    }
    // A copy, because readers may be sharing the cached hive.
    Hive hive = *state.hive;
    if (!change(hive)) return;

    // A file the user made read-only keeps what it holds, though the folder would let it be
    // replaced.
    struct stat st {};
    // The mode is tested besides access(), which lets root write regardless: 0444 & 0222 is 0 and
    // stops root too, while 0644 leaves 0200 and access() decides.
    if (state.status == HiveFileState::Status::Parsed && ::stat(path.c_str(), &st) == 0 &&
        ((st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
        report(path, "is read-only", kWriteConsequence);
        throw RegistryWriteError(failureText);
    }

    // Created exclusively under a name no one can foresee, so nothing planted is followed.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw RegistryWriteError(failureText);
    std::string bytes = serializeHive(hive);
    // Synced before the rename, so that after a crash the hive's name does not lead to a file
    // whose contents never reached the disk.
    const bool written = WriteAllBytes(fd, bytes) && ::fsync(fd) == 0;
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw RegistryWriteError(failureText);
    }
    // The identity of what is now the hive, taken from the file itself, not its name.
    struct stat now {};
    // Taken after the rename, which can move the change time that is part of the identity. If it
    // fails, stored() gets null and the next read compares bytes instead.
    const bool known = ::fstat(fd, &now) == 0;
    ::close(fd);
    // Make the rename itself durable.
    const int dirFd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    stored.stored(std::move(bytes), std::make_shared<const Hive>(std::move(hive)),
                  known ? &now : nullptr);
}

HivePaths defaultHivePaths(const std::string& executableDir) {
    // Beside bin/ in a prefix of its own; a system-wide installation in /usr keeps it in /etc.
    const fs::path bin = fs::path(executableDir).lexically_normal();
    // For example, /opt/m/bin gives /opt/m/etc/moravin/machine.reg. The directory should come
    // without a trailing slash: lexically_normal keeps one, and "/usr/bin/" does not equal
    // "/usr/bin".
    const std::string installed =
        bin == "/usr/bin"
            ? std::string("/etc/moravin/machine.reg")
            : (bin / ".." / "etc" / "moravin" / "machine.reg").lexically_normal().string();
    if (const char* dir = std::getenv("MORAVIN_HIVES"); dir && *dir) {
        const std::string machine = std::string(dir) + "/machine.reg";
        struct stat st {};
        // Only ENOENT counts as absent. A dangling symlink or an entry that cannot be examined is
        // still chosen, so the installed hive does not silently take its place.
        const bool present = ::lstat(machine.c_str(), &st) == 0 || errno != ENOENT;
        return {std::string(dir) + "/user.reg", present ? machine : installed};
    }
    const std::string config = userBaseFolder("XDG_CONFIG_HOME", ".config");
    if (config.empty()) return {std::string(), installed};
    return {config + "/moravin/user.reg", installed};
}

}  // namespace moravin
