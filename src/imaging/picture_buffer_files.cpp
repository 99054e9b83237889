// The picture buffer's file members: LoadImage (probe, signature, decode on the pump) and
// SaveImage. Files are opened by their byte paths, as regular files only.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <cerrno>

#include "imaging/jpeg_codec.h"
#include "imaging/picture_buffer_state.h"
#include "imaging/picture_decode.h"
#include "imaging/picture_formats.h"
#include "platform/regular_file.h"

namespace moravin {

using namespace picture_buffer_detail;

namespace {

// Writes through the descriptor of the path's own bytes; a symlink planted at the name is
// refused rather than followed.
void writeWholeFile(const std::string& path, const QByteArray& data) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) Fail(picture_error::WriteFailed, "cannot write " + path);
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Fail(picture_error::WriteFailed, "cannot write " + path);
    }
    if (file.write(data) != data.size() || !file.flush())
        Fail(picture_error::WriteFailed, "cannot write " + path);
}

// Reads the first bytes of the file and notes who it is, unless the probe already knows it.
void probeFile(FileProbe& probe, const std::string& path, const RegularFile& file) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) Fail(picture_error::CannotOpen, "cannot read " + path);
    const std::int64_t modified =
        std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (probe.path == path && probe.size == st.st_size && probe.modified == modified &&
        probe.device == std::uint64_t(st.st_dev) && probe.inode == std::uint64_t(st.st_ino))
        return;
    std::uint8_t head[kProbeBytes];
    ssize_t got = 0;
    while (got < ssize_t(sizeof head)) {
        const ssize_t n =
            ::pread(file.fd(), head + got, sizeof head - std::size_t(got), off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(picture_error::CannotOpen, "cannot read " + path);
        if (n == 0) break;
        got += n;
    }
    probe = {};
    probe.path = path;
    probe.size = st.st_size;
    probe.modified = modified;
    probe.device = std::uint64_t(st.st_dev);
    probe.inode = std::uint64_t(st.st_ino);
    probe.signature =
        DetectPictureFormat(std::span<const std::uint8_t>(head, std::size_t(got)), st.st_size);
}

}  // namespace

void PictureBuffer::LoadImage() {
    State& d = *d_;
    Guarded(d, [&] {
        d.errorNumber = 0;
        const int code = d.imageFormat;
        if (code < FormatPcx || code > FormatOther || code == FormatNever)
            Fail(picture_error::NotThisFormat, "format never read");
        if (d.fileName.empty()) Fail(picture_error::CannotOpen, "no file name");
        // A FIFO, a device or a folder is refused here, before anything waits on it.
        RegularFile file = RegularFile::open(d.fileName);
        if (!file.isOpen())
            Fail(picture_error::CannotOpen, d.fileName + " " + describeFileOpenError(file.error()));
        FileProbe& probe = d.probe;
        probeFile(probe, d.fileName, file);
        if (probe.signature.code != code) {
            // The last code tried reports why the file's own reader failed, so that the message
            // speaks of the real fault rather than of a format the file never claimed to be.
            if (code == FormatOther && probe.lastError != 0)
                Fail(probe.lastError, "unreadable picture");
            Fail(picture_error::NotThisFormat, "not this format");
        }
        try {
            auto opened = std::make_shared<RegularFile>(std::move(file));
            const std::string path = d.fileName;
            const PictureSignature signature = probe.signature;
            const int number = d.imageNumber;
            DecodedPicture picture = RunDecode<DecodedPicture>(
                *this, d, [opened, path, signature, number](const DecodeCancel& cancel) {
                    return DecodePictureFile(std::move(*opened), path, signature, number, cancel);
                });
            d.clearPicture();
            d.held = true;
            d.width = picture.width;
            d.height = picture.height;
            d.depth = picture.depth;
            d.imageCount = picture.imageCount;
            if (picture.jpegSource) {
                d.pending = State::Pending::Jpeg;
                d.jpegSource = std::move(picture.jpegSource);
                d.jpegInfo = picture.jpegInfo;
            } else if (picture.pngFile) {
                d.pending = State::Pending::Png;
                d.pngFile = std::move(picture.pngFile);
                d.pngInfo = picture.pngInfo;
            } else {
                d.image = std::move(picture.image);
            }
        } catch (const PictureBufferError& e) {
            if (e.number() != picture_error::LoadAbandoned) probe.lastError = e.number();
            throw;
        }
    });
}

void PictureBuffer::SaveImage() {
    State& d = *d_;
    Guarded(d, [&] {
        const QImage& image = FullImage(*this, d);
        QByteArray data;
        if (d.imageFormat == FormatJpeg) {
            const int quality =
                d.writeCompression >= 1 && d.writeCompression <= 100 ? d.writeCompression : 75;
            data = EncodeJpeg(image, quality);
        } else if (d.imageFormat == FormatBmp) {
            QBuffer out(&data);
            out.open(QIODevice::WriteOnly);
            QImageWriter writer(&out, "bmp");
            const QImage toWrite =
                image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
            if (!writer.write(toWrite))
                Fail(picture_error::WriteFailed, "cannot encode the bitmap");
        } else {
            Fail(picture_error::CannotWriteFormat, "this format is not written");
        }
        writeWholeFile(d.fileName, data);
    });
}

}  // namespace moravin
