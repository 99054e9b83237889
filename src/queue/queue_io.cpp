#include "queue/queue_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace moravin {

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test, assigning a handle to itself would close the descriptor and then keep its
    // dead number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileHandle FileHandle::openExisting(const std::string& path, bool writable, FileOpenError* why) {
    const auto failed = [&](FileOpenError kind, int error) {
        if (why) *why = kind;
        errno = error;
        return FileHandle();
    };
    int fd;
    do {
        // O_NONBLOCK: a FIFO opened for reading would otherwise wait for a writer forever.
        fd = ::open(path.c_str(),
                    (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        const FileOpenError kind = (error == ENOENT || error == ENOTDIR) ? FileOpenError::Missing
                                   : (error == ENXIO || error == EISDIR) ? FileOpenError::NotRegular
                                                                         : FileOpenError::Failed;
        return failed(kind, error);
    }
    FileHandle file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(FileOpenError::Failed, errno);
    if (!S_ISREG(st.st_mode)) return failed(FileOpenError::NotRegular, EINVAL);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (why) *why = FileOpenError::None;
    return file;
}

long long FileHandle::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

namespace {

// Reads until n bytes arrived, the file ended or an error occurred; returns the count read.
std::size_t readFully(int fd, long long offset, unsigned char* out, std::size_t n, int& error) {
    std::size_t done = 0;
    error = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, n - done,
                                    static_cast<off_t>(offset + static_cast<long long>(done)));
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

bool ReadBlock(const FileHandle& file, long long offset, void* buffer, std::size_t n, int& error,
               std::size_t* got) {
    if (got) *got = 0;
    if (!file.valid()) {
        error = EBADF;
        return false;
    }
    const std::size_t done =
        readFully(file.fd(), offset, static_cast<unsigned char*>(buffer), n, error);
    if (got) *got = done;
    return done == n;
}

bool WriteBlock(const FileHandle& file, long long offset, const void* buffer, std::size_t n,
                int& error) {
    error = 0;
    if (!file.valid()) {
        error = EBADF;
        return false;
    }
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(file.fd(), in + done, n - done,
                                     static_cast<off_t>(offset + static_cast<long long>(done)));
        if (put < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

std::string FileErrorText(int error) {
    if (error == 0) return "Read beyond end of file";
    return std::strerror(error);
}

}  // namespace moravin
