// Feeds arbitrary bytes to the picture buffer's loader under every format code, then makes it
// decode what it accepted: at a reduced scale (as fitting does) and at full size. This runs
// our signature tests and wrappers and the decoders behind them as the program uses them.

#include <QFile>

#include <cstdint>
#include <string>

#include <unistd.h>

#include "imaging/picture_buffer.h"
#include "imaging/picture_formats.h"

using namespace moravin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/moravin-fuzz-picture-" + std::to_string(::getpid());
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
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
                if (full.width() != buffer.Xresolution() || full.height() != buffer.Yresolution()) __builtin_trap();
            }
        } catch (const PictureBufferError&) {
        }
    }
    return 0;
}
