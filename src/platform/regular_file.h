#pragma once
// Opening files that come from outside (pictures, sounds, soundfonts, hives, queue files).
// A FIFO, a device, a socket or a directory is refused as "cannot be read" instead of blocking
// the process or streaming without end: the file is opened without blocking, its descriptor is
// checked to be a regular file, then switched back to blocking reads. Paths are bytes.

#include <cstdint>
#include <memory>
#include <string>

class QFile;

namespace moravin {

enum class FileOpenError {
    None,
    Missing,     // no such file (ENOENT, or a folder on the way is missing)
    NotRegular,  // a FIFO, device, socket or directory
    TooLarge,    // larger than the caller's bound
    Failed,      // any other failure (permission, symlink loop, I/O error)
};

// A read-only descriptor of a regular file; closed when this goes.
class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Opens `path` for reading; on failure isOpen() is false and error() tells why.
    static RegularFile open(const std::string& path);

    bool isOpen() const { return fd_ >= 0; }
    FileOpenError error() const { return error_; }
    int errorNumber() const { return errno_; }
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }
    // Gives the descriptor away (the caller closes it).
    int release();

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    FileOpenError error_ = FileOpenError::None;
    int errno_ = 0;
};

// Reads a whole regular file of at most `maxBytes`; a larger one is TooLarge and nothing is read.
FileOpenError readRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& out);

// Opens a regular file as a QFile for reading (the QFile owns the descriptor). The path is
// bytes, so a name that is not UTF-8 opens too. Null on failure, with `error` (when given) set
// to why.
std::unique_ptr<QFile> openRegularQFile(const std::string& path, FileOpenError* error = nullptr);

// True when `path` names a regular file that can be opened for reading now.
bool isReadableRegularFile(const std::string& path);

// A short text for a failure, as shown to the user ("is not a regular file", ...).
const char* describeFileOpenError(FileOpenError error);

}  // namespace moravin
