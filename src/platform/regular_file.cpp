/*
 * Turns a path into a descriptor known to be a regular file, and builds whole-file reading, QFile
 * opening and a readability test on that one step. The type and size are taken from the open
 * descriptor, not the path, so a path replaced meanwhile cannot change what was checked. A
 * descriptor has one owner at a time, and -1 means none.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

namespace moravin {

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), error_(other.error_), errno_(other.errno_) {
    // Without this both objects would close the same descriptor.
    other.fd_ = -1;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    // Moving onto itself would otherwise close the descriptor and then lose it.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        size_ = other.size_;
        error_ = other.error_;
        errno_ = other.errno_;
        other.fd_ = -1;
    }
    return *this;
}

// Afterwards isOpen() is false, though size() and error() keep their values.
int RegularFile::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

RegularFile RegularFile::open(const std::string& path) {
    RegularFile file;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        file.errno_ = errno;
        // ENOTDIR arises when a part of the path before the last is a file, as in "a.txt/b". ENXIO
        // is what opening a socket gives.
        file.error_ = (errno == ENOENT || errno == ENOTDIR) ? FileOpenError::Missing
                      : errno == ENXIO                      ? FileOpenError::NotRegular
                                                            : FileOpenError::Failed;
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may change errno.
        file.errno_ = errno;
        ::close(fd);
        file.error_ = FileOpenError::Failed;
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        file.error_ = FileOpenError::NotRegular;
        return file;
    }
    // Regular files never block, but later readers expect ordinary blocking semantics.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.fd_ = fd;
    file.size_ = std::uint64_t(st.st_size);
    return file;
}

FileOpenError readRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& out) {
    out.clear();
    RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) return file.error();
    // Refuses by the reported size before anything is read or reserved. On each failure out is
    // left empty.
    if (file.size() > maxBytes) return FileOpenError::TooLarge;
    out.reserve(std::size_t(file.size()));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd(), buf, sizeof buf);
        if (n < 0) {
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (errno == EINTR) continue;
            out.clear();
            return FileOpenError::Failed;
        }
        if (n == 0) break;
        // The file may grow while it is read: the bound holds for what is read, too.
        if (out.size() + std::size_t(n) > maxBytes) {
            // With maxBytes 100, a file of 90 bytes at opening that has grown to 120 passes the
            // first check but is refused here.
            out.clear();
            return FileOpenError::TooLarge;
        }
        out.append(buf, std::size_t(n));
    }
    return FileOpenError::None;
}

std::unique_ptr<QFile> openRegularQFile(const std::string& path, FileOpenError* error) {
    RegularFile file = RegularFile::open(path);
    if (error) *error = file.error();
    if (!file.isOpen()) return nullptr;
    auto qfile = std::make_unique<QFile>(QFile::decodeName(QByteArray::fromStdString(path)));
    // Released first, so that file's destructor does not close what the QFile is about to own. If
    // the QFile cannot take it, it is closed by hand below.
    const int fd = file.release();
    if (!qfile->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error) *error = FileOpenError::Failed;
        return nullptr;
    }
    return qfile;
}

bool isReadableRegularFile(const std::string& path) {
    // The temporary closes its descriptor at once, so the answer holds only for this moment.
    return RegularFile::open(path).isOpen();
}

const char* describeFileOpenError(FileOpenError error) {
    switch (error) {
        case FileOpenError::None:
            return "can be read";
        case FileOpenError::Missing:
            return "does not exist";
        case FileOpenError::NotRegular:
            return "is not a regular file";
        case FileOpenError::TooLarge:
            return "is too large";
        case FileOpenError::Failed:
            // Shares the final return, which also serves a value outside the enumeration.
            break;
    }
    return "cannot be read";
}

}  // namespace moravin
