#pragma once
// One hive file as the file registry sees it: read as a regular file of bounded size (a FIFO,
// a device or a folder is refused, never waited on or streamed), parsed, and kept with the
// file's identity (device, inode, size, change and modification times to the nanosecond).
// Every read checks the identity with one stat and parses again only when it changed, so an
// unchanged hive is parsed once however often it is asked while a change is seen at once.
//
// A file changed less than a moment ago may still carry the identity of its previous
// version (coarse file-system clocks, a freed inode number given to the next file): then the
// bytes are read again and compared with those kept, and only a difference is parsed. What
// this process wrote itself is known at once by the identity of the file it wrote.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "platform/hive.h"

namespace moravin {

// Larger files are refused: settings hives are a few kilobytes.
inline constexpr std::uint64_t kMaxHiveFileBytes = 16u << 20;

struct HiveFileState {
    enum class Status {
        Missing,  // no file: an empty hive
        Parsed,   // the file's hive
        Refused,  // unreadable, not a regular file, too large or damaged: an empty hive
    };
    Status status = Status::Missing;
    std::shared_ptr<const Hive> hive;
    std::string
        problem;  // Refused: what is wrong with the file, e.g. "is not a regular file (a folder)"
};

class CachedHiveFile {
public:
    explicit CachedHiveFile(std::string path);

    const std::string& path() const { return path_; }
    // The file as it is now.
    HiveFileState read();
    // What a write just stored as the file of identity `written` (when known), so that
    // reading it back needs no read and no parse.
    void stored(std::string bytes, std::shared_ptr<const Hive> hive, const struct stat* written);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        timespec changed{};
        bool operator==(const Identity& other) const;
    };
    static Identity identityOf(const struct stat& st);

    std::string path_;
    std::mutex mutex_;
    bool known_ = false;    // identity_ names the file that bytes_ and state_ came from
    bool settled_ = false;  // and that file was not changed just before it was looked at
    Identity identity_;
    std::string bytes_;
    bool parsedBytes_ = false;  // state_ is what bytes_ parse to
    HiveFileState state_;
    std::shared_ptr<const Hive> empty_;
};

}  // namespace moravin
