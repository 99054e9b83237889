// Feeds arbitrary bytes to the picture buffer's loader under every format code, then makes it
// decode what it accepted: at a reduced scale (as fitting does) and at full size. This runs
// our signature tests and wrappers and the decoders behind them as the program uses them.
// A JPEG is also decoded at a reduced scale with its coefficients kept whole and kept compact,
// which must give the same pixels (or the same refusal).

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/jpeg_codec.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_formats.h"

using namespace moravin;

namespace {

// The input file lives in a folder of its own (mode 0700), never under a fixed name in /tmp.
std::string InputPath() {
    std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                         "/moravin-fuzz-XXXXXX";
    if (!::mkdtemp(folder.data())) std::abort();
    return folder + "/input";
}

void CompareCoefficientLayouts(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    JpegInfo info;
    try {
        info = ReadJpegInfo(bytes);
    } catch (const PictureBufferError&) {
        return;
    }
    if (std::int64_t(info.width) * info.height > 4'000'000) return;
    const int eighths = 1 + int(size % 7);
    const int w = (info.width * eighths + 7) / 8, h = (info.height * eighths + 7) / 8;
    QImage decoded[2];
    bool refused[2] = {false, false};
    for (const int compact : {0, 1}) {
        try {
            JpegDecodeTarget target = PrepareJpegDecode(info, w, h);
            target.coefficients =
                compact ? JpegCoefficientLayout::Compact : JpegCoefficientLayout::Whole;
            DecodeJpegInto(*JpegSource::FromBytes(bytes), info, target);
            decoded[compact] = std::move(target.image);
        } catch (const PictureBufferError&) {
            refused[compact] = true;
        }
    }
    if (refused[0] != refused[1] || decoded[0] != decoded[1]) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = InputPath();
    {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return 0;
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        ::close(fd);
    }
    (void)DetectPictureFormat(std::span(data, std::min(size, kProbeBytes)), std::int64_t(size));
    for (int code = FormatPcx; code <= FormatOther; ++code) {
        PictureBuffer buffer;
        buffer.SetFileName(path);
        buffer.SetImageFormat(code);
        try {
            buffer.LoadImage();
        } catch (const PictureBufferError&) {
            continue;
        }
        try {
            PictureBuffer work;
            work.CreateImage(buffer.ColorDepth() <= 8 ? 8 : 24, 16, 12);
            work.SetAssignMode(3);
            work.CopyImageFrom(false, buffer, false, 0);
            // Full decodes of huge claims only cost time; the limit itself is tested elsewhere.
            if (std::int64_t(buffer.Xresolution()) * buffer.Yresolution() <= 4'000'000) {
                const QImage full = buffer.GetBitmapHandle();
                if (full.width() != buffer.Xresolution() || full.height() != buffer.Yresolution())
                    __builtin_trap();
            }
        } catch (const PictureBufferError&) {
        }
    }
    if (size > 2 && data[0] == 0xFF && data[1] == 0xD8) CompareCoefficientLayouts(data, size);
    return 0;
}
