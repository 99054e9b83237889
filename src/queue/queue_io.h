#pragma once
// Whole-block reads and writes at a byte offset of an open file, for the queue file's
// open-position-access-close steps. A short read is a failure (error 0: the file ends before
// the block); the buffer may then hold part of the block, so callers that must keep their
// buffer on failure read into a scratch block first.

#include <cstddef>
#include <string>

#include "platform/regular_file.h"

namespace moravin {

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;

    // Opens an existing regular file without ever blocking: a FIFO, device, socket or folder
    // is refused (NotRegular) instead of hanging the process. Not valid() on failure, with
    // errno kept and `why`, when given, telling the kind of failure.
    static FileHandle openExisting(const std::string& path, bool writable,
                                   FileOpenError* why = nullptr);

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // The file's size in bytes, or -1.
    long long size() const;

private:
    int fd_ = -1;
};

// Reads exactly n bytes at offset. On failure returns false with error set to errno, or to 0
// when the file ends first.
// got, when given, receives the number of bytes that did arrive.
bool ReadBlock(const FileHandle& file, long long offset, void* buffer, std::size_t n, int& error,
               std::size_t* got = nullptr);
bool WriteBlock(const FileHandle& file, long long offset, const void* buffer, std::size_t n,
                int& error);

// The system's text for an error number; "Read beyond end of file" for 0.
std::string FileErrorText(int error);

}  // namespace moravin
