#include "platform/linux/file_registry_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <variant>

#include "platform/hive_format.h"
#include "platform/regular_file.h"

namespace moravin {

namespace {

// Longer than the step of any file system's clock (two seconds on FAT), so that a file whose
// change time lies further back cannot change again without a new identity.
constexpr time_t kSettleSeconds = 2;

bool settledAt(const struct stat& st) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A change time in the future (a clock set back, a server's clock) never counts as settled.
    return now.tv_sec - st.st_ctim.tv_sec > kSettleSeconds;
}

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

std::string describe(FileOpenError error, const std::string& path, const struct stat* st) {
    switch (error) {
        case FileOpenError::NotRegular:
            return st ? "is not a regular file (it is " + kindOf(st->st_mode) + ")"
                      : "is not a regular file";
        case FileOpenError::TooLarge:
            return "is larger than " + std::to_string(kMaxHiveFileBytes >> 20) + " MB";
        default: {
            // Open it once more for the reason: a failure is reported once, so this costs nothing.
            const int reason = RegularFile::open(path).errorNumber();
            return reason ? std::string("cannot be read (") + std::strerror(reason) + ")"
                          : "cannot be read";
        }
    }
}

}  // namespace

bool CachedHiveFile::Identity::operator==(const Identity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

CachedHiveFile::Identity CachedHiveFile::identityOf(const struct stat& st) {
    return Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

CachedHiveFile::CachedHiveFile(std::string path) : path_(std::move(path)) {
    state_.hive = std::make_shared<const Hive>();
    empty_ = state_.hive;
}

HiveFileState CachedHiveFile::read() {
    std::lock_guard lock(mutex_);
    struct stat st {};
    const bool statted = ::stat(path_.c_str(), &st) == 0;
    if (!statted && (errno == ENOENT || errno == ENOTDIR)) {
        known_ = false;
        return HiveFileState{HiveFileState::Status::Missing, empty_, {}};
    }
    const Identity now = identityOf(st);
    if (statted && known_ && settled_ && now == identity_) return state_;

    std::string bytes;
    const FileOpenError error = readRegularFile(path_, kMaxHiveFileBytes, bytes);
    if (error == FileOpenError::Missing) {
        known_ = false;
        return HiveFileState{HiveFileState::Status::Missing, empty_, {}};
    }
    known_ = statted;
    identity_ = now;
    settled_ = statted && settledAt(st);
    if (error != FileOpenError::None) {
        state_ = HiveFileState{HiveFileState::Status::Refused, empty_,
                               describe(error, path_, statted ? &st : nullptr)};
        parsedBytes_ = false;
        return state_;
    }
    if (parsedBytes_ && bytes == bytes_) return state_;
    auto parsed = parseHive(bytes);
    if (auto* damage = std::get_if<HiveParseError>(&parsed)) {
        state_ = HiveFileState{
            HiveFileState::Status::Refused, empty_,
            "is damaged at line " + std::to_string(damage->line) + " (" + damage->reason + ")"};
    } else {
        state_ = HiveFileState{HiveFileState::Status::Parsed,
                               std::make_shared<const Hive>(std::get<Hive>(std::move(parsed))),
                               {}};
    }
    bytes_ = std::move(bytes);
    parsedBytes_ = true;
    return state_;
}

void CachedHiveFile::stored(std::string bytes, std::shared_ptr<const Hive> hive,
                            const struct stat* written) {
    std::lock_guard lock(mutex_);
    bytes_ = std::move(bytes);
    state_ = HiveFileState{HiveFileState::Status::Parsed, std::move(hive), {}};
    parsedBytes_ = true;
    // Unknown, the next read takes the new file's identity and finds these bytes in it.
    known_ = settled_ = written != nullptr;
    if (written) identity_ = identityOf(*written);
}

}  // namespace moravin
