// Peak memory of loading and fitting pictures that claim much more than they hold, each
// measured in a child process of its own: a JPEG followed by a long tail, PNGs of 100
// megapixels in a few hundred kilobytes, a GIF whose logical screen is huge. The files are
// made here (the tail is a hole in a sparse file).

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/jpeg_codec.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_loading.h"
#include "test_pictures.h"

namespace moravin {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// Runs work in a child and gives the peak resident memory it added, in MiB (negative when the
// child failed). The peak is reset in the child before the work starts.
double childPeakMiB(const std::function<bool()>& work) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipefd[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKb("VmRSS:");
        const bool ok = work();
        const double added = ok ? (statusKb("VmHWM:") - before) / 1024.0 : -1.0;
        (void)!::write(pipefd[1], &added, sizeof added);
        ::_exit(0);
    }
    ::close(pipefd[1]);
    double added = -1;
    if (::read(pipefd[0], &added, sizeof added) != sizeof added) added = -1;
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::printf("peak above the start: %.1f MiB\n", added);
    return added;
}

void appendChunk(std::string& png, const char* type, const std::string& data) {
    const auto be32 = [&png](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) png.push_back(char((v >> s) & 0xFF));
    };
    be32(std::uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A PNG of w x h whose rows are a few plain bands, compressed row by row so that the test never
// holds the pixels. colourType and bitDepth as in the file's header.
std::string bandedPng(int w, int h, int colourType, int bitDepth) {
    const int channels = colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 4 ? 2 : 1;
    const std::size_t rowBytes = std::size_t(w) * std::size_t(channels) * std::size_t(bitDepth) / 8;
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    for (std::uint32_t v : {std::uint32_t(w), std::uint32_t(h)})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(char((v >> s) & 0xFF));
    ihdr += char(bitDepth);
    ihdr += char(colourType);
    ihdr += std::string("\0\0\0", 3);
    appendChunk(png, "IHDR", ihdr);
    if (colourType == 3) {
        std::string plte;
        for (int i = 0; i < 4; ++i)
            plte += std::string{char(i * 60), char(255 - i * 60), char(i * 30)};
        appendChunk(png, "PLTE", plte);
    }
    z_stream z{};
    deflateInit(&z, 9);
    std::string idat;
    std::vector<unsigned char> row(rowBytes + 1), out(1 << 16);
    for (int y = 0; y < h; ++y) {
        row[0] = 0;
        const unsigned char v = colourType == 3 ? (y / 1000) % 4 : (y / 1000) * 20;
        std::memset(row.data() + 1, v, rowBytes);
        if (colourType == 6 || colourType == 4)  // some transparency
            for (std::size_t x = std::size_t(channels * bitDepth / 8) - 1; x < rowBytes;
                 x += std::size_t(channels * bitDepth / 8))
                row[1 + x] = 128;
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == h ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", "");
    return png;
}

// A GIF whose logical screen is w x h and whose one image is 8 x 8.
std::string gifWithScreen(int w, int h) {
    std::string gif = "GIF89a";
    gif += char(w & 0xFF);
    gif += char(w >> 8);
    gif += char(h & 0xFF);
    gif += char(h >> 8);
    gif += std::string("\x80\x00\x00", 3);  // global table of 2 colours
    gif += std::string("\x00\x00\x00\xff\xff\xff", 6);
    gif += std::string("\x2c\x00\x00\x00\x00\x08\x00\x08\x00\x00", 10);
    gif += std::string("\x02\x02\x44\x01\x00", 5);  // a short LZW stream
    gif += ";";
    return gif;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;  // the sanitizer's own memory hides the picture's
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

class PictureMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kMemoryIsMeasurable)
            GTEST_SKIP() << "peak memory is not measurable under the address sanitizer";
    }
    std::string write(const std::string& name, const std::string& bytes) {
        return WriteTestFile(QDir(dir.path()), name, QByteArray::fromStdString(bytes));
    }
    // The picture as a progressive 4:4:4 JPEG file; empty when it cannot be encoded.
    std::string writeProgressiveJpeg(const std::string& name, const QImage& scene) {
        tjhandle encoder = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        const bool encoded = tjCompress2(encoder, scene.constBits(), scene.width(),
                                         int(scene.bytesPerLine()), scene.height(), TJPF_BGRX,
                                         &jpeg, &size, TJSAMP_444, 90, TJFLAG_PROGRESSIVE) == 0;
        const std::string path =
            encoded ? write(name, std::string(reinterpret_cast<const char*>(jpeg), size))
                    : std::string();
        tjFree(jpeg);
        tjDestroy(encoder);
        return path;
    }
    // Loads path as the show does, fits it to 1920 x 1080 and takes the pixels.
    static bool showFitted(const std::string& path) {
        PictureBuffer buffer, work;
        buffer.SetFileName(path);
        if (!RunFormatDetection(buffer)) return false;
        FitPicture(buffer, work, 1920, 1080, 0);
        return !buffer.Image().isNull();
    }
    QTemporaryDir dir;
};

// Only the picture's own data is read, never what follows it.
TEST_F(PictureMemoryTest, AJpegsTailIsNeverRead) {
    const std::string path = write("tail.jpg", EncodeJpeg(Pattern(640, 480, 3), 90).toStdString());
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(1536) * 1024 * 1024), 0);
    ::close(fd);
    const double peak = childPeakMiB([&] { return showFitted(path); });
    ASSERT_GE(peak, 0) << "the picture loads";
    EXPECT_LT(peak, 30.0);
}

// A picture is held in one copy from the decoder on: the peak stays under 1.2 times the pixel
// memory the buffer keeps plus 30 MiB, whatever the file's pixel kind. (The plugin reads 16-bit
// files at 8 bytes a pixel, so for them the reader's own picture is the floor.)
TEST_F(PictureMemoryTest, AHugePngIsHeldInOneCopy) {
    struct Case {
        const char* name;
        int colourType, bitDepth;
        int w, h;
        double bytesPerPixel;  // as the buffer keeps it (16-bit: as the plugin reads it)
    } cases[] = {{"rgb", 2, 8, 9990, 10000, 4},
                 {"rgba", 6, 8, 9990, 10000, 4},
                 {"grey", 0, 8, 9990, 10000, 1},
                 {"palette", 3, 8, 9990, 10000, 1},
                 {"rgb16", 2, 16, 6000, 5000, 8}};
    for (const Case& c : cases) {
        const std::string png = bandedPng(c.w, c.h, c.colourType, c.bitDepth);
        EXPECT_LT(png.size(), 1'000'000u) << c.name;
        const std::string path = write(std::string(c.name) + ".png", png);
        const double pixels = double(c.w) * c.h * c.bytesPerPixel / kMiB;
        const double peak = childPeakMiB([&] { return showFitted(path); });
        ASSERT_GE(peak, 0) << c.name << " loads";
        EXPECT_LT(peak, 1.2 * pixels + 30.0) << c.name << ": pixels " << pixels << " MiB";
    }
}

// A true-colour PNG shown reduced is shrunk row by row as it is read: its full size never
// exists, so the peak is the fitted picture's, not the file's 100 megapixels.
TEST_F(PictureMemoryTest, AFittedPngNeverExistsAtItsFullSize) {
    for (const auto& [name, colourType, bitDepth] :
         {std::tuple{"rgb", 2, 8}, {"rgba", 6, 8}, {"rgb16", 2, 16}}) {
        const std::string path = write(std::string("fit_") + name + ".png",
                                       bandedPng(9990, 10000, colourType, bitDepth));
        const double peak = childPeakMiB([&] { return showFitted(path); });
        ASSERT_GE(peak, 0) << name << " loads";
        EXPECT_LT(peak, 30.0) << name;  // the whole picture would be 381 MiB at 4 bytes a pixel
    }
}

// A palette picture shown larger than it is holds the enlarged picture in full colour once,
// on its way back to its palette, never a second full-colour copy of it.
TEST_F(PictureMemoryTest, AnEnlargedPalettePictureIsHeldInFullColourOnce) {
    const std::string path = write("palette.png", bandedPng(1000, 750, 3, 8));
    const double enlarged = 4000.0 * 3000 * 4 / kMiB;  // 45.8 MiB, and a quarter of it indexed
    const double peak = childPeakMiB([&] {
        PictureBuffer buffer, work;
        buffer.SetFileName(path);
        if (!RunFormatDetection(buffer)) return false;
        FitPicture(buffer, work, 4000, 3000, 1);
        return buffer.Xresolution() == 4000 && buffer.Image().format() == QImage::Format_Indexed8;
    });
    ASSERT_GE(peak, 0) << "the picture loads";
    EXPECT_LT(peak, enlarged * 1.25 + 10);
}

// A progressive JPEG keeps all its coefficients until the output pass: they are given back as
// that pass leaves them behind, so the peak of a whole decode stays well under the coefficients
// and the decoded picture together.
TEST_F(PictureMemoryTest, AProgressiveJpegsCoefficientsGoAsItsPictureComes) {
    const int w = 4000, h = 3000;
    QImage scene(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(scene.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
    }
    const std::string path = writeProgressiveJpeg("progressive.jpg", scene);
    ASSERT_FALSE(path.empty()) << "the picture encodes";
    scene = QImage();
    const double coefficients = double(w) * h * 3 * 2 / kMiB, pixels = double(w) * h * 4 / kMiB;
    const double peak = childPeakMiB([&] {
        PictureBuffer buffer;
        buffer.SetFileName(path);
        return RunFormatDetection(buffer) && buffer.Image().width() == w;
    });
    ASSERT_GE(peak, 0) << "the picture decodes";
    EXPECT_LT(peak, coefficients + pixels / 2)
        << "coefficients " << coefficients << " MiB, pixels " << pixels << " MiB";
}

// Fitted to the screen at 3/8 of its size, a progressive photograph keeps only the coefficients
// that scale's inverse DCT reads: the peak stays well under the 88 MiB all its coefficients take.
TEST_F(PictureMemoryTest, AProgressiveJpegFittedReducedKeepsOnlyTheCoefficientsItsScaleReads) {
    const int w = 5120, h = 2880;
    QImage scene(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(scene.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = qRgb((x * 7) % 256, (y * 5) % 256, (x ^ y) % 256);
    }
    const std::string path = writeProgressiveJpeg("progressive-5k.jpg", scene);
    ASSERT_FALSE(path.empty()) << "the picture encodes";
    scene = QImage();
    const double allCoefficients = double(w / 8) * (h / 8) * 3 * 128 / kMiB,
                 shown = 1920.0 * 1080 * 4 / kMiB;
    const double peak = childPeakMiB([&] { return showFitted(path); });
    ASSERT_GE(peak, 0) << "the picture decodes";
    EXPECT_LT(peak, allCoefficients / 4 + shown + 10)
        << "all coefficients " << allCoefficients << " MiB";
}

// The logical screen of a GIF is the size of every frame the reader makes: a screen above the
// pixel limit is refused before any memory is taken, like any picture above it.
TEST_F(PictureMemoryTest, AGifsScreenCountsAsItsSize) {
    const std::string big = write("screen.gif", gifWithScreen(12000, 9000));
    const double peak = childPeakMiB([&] {
        PictureBuffer buffer;
        buffer.SetFileName(big);
        return !RunFormatDetection(buffer) && buffer.ErrorNumber() == picture_error::TooLarge;
    });
    EXPECT_GE(peak, 0) << "refused as too large";
    EXPECT_LT(peak, 30.0);
}

// A screen far larger than the frames drawn on it costs only what the frames need: a 35-byte
// file with a 10000 x 9000 screen and one 8 x 8 frame is an 8 x 8 picture.
TEST_F(PictureMemoryTest, AGifsCanvasIsSizedByTheFramesDrawn) {
    const std::string small = write("frame.gif", gifWithScreen(10000, 9000));
    ASSERT_LT(QFile(QString::fromStdString(small)).size(), 64);
    const double peak = childPeakMiB([&] {
        PictureBuffer buffer;
        buffer.SetFileName(small);
        return RunFormatDetection(buffer) && buffer.Xresolution() == 8 &&
               buffer.Yresolution() == 8 && buffer.GetBitmapHandle().size() == QSize(8, 8);
    });
    EXPECT_GE(peak, 0) << "loaded as an 8 x 8 picture";
    EXPECT_LT(peak, 30.0);
}

}  // namespace
}  // namespace moravin
