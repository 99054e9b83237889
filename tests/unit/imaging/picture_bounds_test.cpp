// Pictures whose data would cost far more than their size can need are refused as damaged
// before a decoder spends that work, and a decode under way gives up when it is cancelled from
// another thread, whatever its decoder is doing.

#include <gtest/gtest.h>
#include <zlib.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "imaging/picture_buffer.h"
#include "imaging/png_data_bound.h"
#include "test_pictures.h"

namespace moravin {
namespace {

using namespace std::chrono_literals;

void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
    const auto be32 = [&](std::uint32_t v) {
        for (int shift : {24, 16, 8, 0}) out.append(char((v >> shift) & 0xff));
    };
    be32(std::uint32_t(data.size()));
    QByteArray body = QByteArray(type, 4) + data;
    out.append(body);
    be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

struct PngKind {
    std::uint32_t width, height;
    int depth, type, interlace;
};

// A PNG of that kind whose picture data inflates to `inflated` zero bytes (zero rows, each
// filter byte 0): exactly its rows when inflated is PngInflatedBytes, a bomb when far more.
QByteArray ZeroPng(const PngKind& k, std::uint64_t inflated) {
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    for (std::uint32_t v : {k.width, k.height})
        for (int shift : {24, 16, 8, 0}) ihdr.append(char((v >> shift) & 0xff));
    ihdr.append(char(k.depth)).append(char(k.type)).append('\0').append('\0');
    ihdr.append(char(k.interlace));
    appendChunk(out, "IHDR", ihdr);
    if (k.type == 3) appendChunk(out, "PLTE", QByteArray(6, '\x40'));
    z_stream z{};
    deflateInit(&z, 9);
    const std::vector<unsigned char> zeros(1 << 20, 0);
    std::vector<unsigned char> buffer(1 << 20);
    QByteArray data;
    for (std::uint64_t left = inflated; left > 0 || z.avail_in == 0;) {
        const std::size_t take = std::size_t(std::min<std::uint64_t>(left, zeros.size()));
        left -= take;
        z.next_in = const_cast<unsigned char*>(zeros.data());
        z.avail_in = uInt(take);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            status = deflate(&z, flush);
            data.append(reinterpret_cast<const char*>(buffer.data()),
                        qsizetype(buffer.size() - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    appendChunk(out, "IDAT", data);
    appendChunk(out, "IEND", {});
    return out;
}

TEST(PictureBounds, ThePngRowsOfEachKindAreCountedWithTheirFilterBytesAndPasses) {
    EXPECT_EQ(PngInflatedBytes(1, 1, 8, 2, 0), 4u);        // a filter byte and RGB
    EXPECT_EQ(PngInflatedBytes(13, 7, 1, 0, 0), 7u * 3);   // 13 bits a row: 2 bytes
    EXPECT_EQ(PngInflatedBytes(3, 2, 16, 6, 0), 2u * 25);  // 8 bytes a pixel
    // Adam7 on 8 x 8 grey: passes of 1x1, 1x1, 2x1, 2x2, 4x2, 4x4 and 8x4 pixels.
    EXPECT_EQ(PngInflatedBytes(8, 8, 8, 0, 1), 2u + 2 + 3 + 2 * 3 + 2 * 5 + 4 * 5 + 4 * 9);
    // A 1-pixel picture holds only the first pass.
    EXPECT_EQ(PngInflatedBytes(1, 1, 8, 2, 1), 4u);
    EXPECT_EQ(PngInflatedBytes(0, 1, 8, 2, 0), 0u);
    EXPECT_EQ(PngInflatedBytes(1, 1, 7, 2, 0), 0u);
}

// Each kind the loader meets, through every path it takes (the row reader, libpng's rows, the
// plugin): the sound file loads, the one whose data inflates to 64 MB more is refused at once.
TEST(PictureBounds, APngWhoseDataInflatesFarBeyondItsRowsIsDamaged) {
    QTemporaryDir dir;
    const std::vector<PngKind> kinds = {
        {1, 1, 8, 2, 0}, {40, 30, 8, 6, 0}, {7, 5, 16, 2, 0},    {13, 7, 1, 0, 0},
        {9, 9, 8, 0, 1}, {17, 3, 4, 3, 1},  {300, 200, 8, 2, 1},
    };
    int index = 0;
    for (const PngKind& k : kinds) {
        const std::string name = std::to_string(k.width) + "x" + std::to_string(k.height) + "/" +
                                 std::to_string(k.depth) + "/" + std::to_string(k.type) + "/" +
                                 std::to_string(k.interlace);
        const std::uint64_t rows =
            PngInflatedBytes(k.width, k.height, k.depth, k.type, k.interlace);
        for (const bool bomb : {false, true}) {
            const std::string path =
                WriteTestFile(QDir(dir.path()), "png" + std::to_string(index++) + ".png",
                              ZeroPng(k, rows + (bomb ? std::uint64_t(64) << 20 : 0)));
            PictureBuffer buffer;
            buffer.SetFileName(path);
            buffer.SetImageFormat(FormatPng);
            const auto started = std::chrono::steady_clock::now();
            std::int32_t error = 0;
            try {
                buffer.LoadImage();
                const QImage pixels = buffer.GetBitmapHandle();  // the whole picture
                EXPECT_EQ(pixels.size(), QSize(int(k.width), int(k.height))) << name;
            } catch (const PictureBufferError& e) {
                error = e.number();
            }
            EXPECT_EQ(error, bomb ? picture_error::CorruptData : 0)
                << name << (bomb ? " bomb" : "");
            EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms) << name;
        }
    }
}

// A GIF of one frame fw x fh on a screen of the same size, whose LZW data makes `pixels` zero
// pixels (a clear code before every two, so that the codes stay 3 bits wide).
QByteArray ZeroGif(int fw, int fh, int pixels) {
    QByteArray gif("GIF89a");
    for (int v : {fw, fh}) gif.append(char(v & 0xff)).append(char(v >> 8));
    gif.append("\x81\x00\x00", 3);  // a global table of 4 colours
    gif.append(QByteArray(12, '\0'));
    gif.append("\x2c\0\0\0\0", 5);
    for (int v : {fw, fh}) gif.append(char(v & 0xff)).append(char(v >> 8));
    gif.append('\0').append('\x02');  // no local table; codes of 2 bits and more
    QByteArray lzw;
    std::uint32_t bits = 0;
    int held = 0;
    const auto put = [&](int code) {
        bits |= std::uint32_t(code) << held;
        held += 3;
        while (held >= 8) {
            lzw.append(char(bits & 0xff));
            bits >>= 8;
            held -= 8;
        }
    };
    for (int made = 0; made < pixels; made += 2) {
        put(4);  // clear
        put(0);
        if (made + 1 < pixels) put(0);
    }
    put(5);  // end
    if (held > 0) lzw.append(char(bits & 0xff));
    for (qsizetype at = 0; at < lzw.size(); at += 255) {
        const QByteArray piece = lzw.mid(at, 255);
        gif.append(char(piece.size())).append(piece);
    }
    gif.append('\0').append(';');
    return gif;
}

// A GIF frame's data is worth at most its pixels: a 1-pixel frame whose data makes 200,000
// is damaged, and is refused before the plugin decodes it; a sound one loads.
TEST(PictureBounds, AGifFrameWhoseDataMakesMoreThanItsPixelsIsDamaged) {
    QTemporaryDir dir;
    struct Case {
        int width, height, pixels;
        std::int32_t error;
    };
    for (const Case& c : {Case{64, 64, 4096, 0}, Case{1, 1, 200000, picture_error::CorruptData}}) {
        const std::string path =
            WriteTestFile(QDir(dir.path()), "zero" + std::to_string(c.pixels) + ".gif",
                          ZeroGif(c.width, c.height, c.pixels));
        PictureBuffer buffer;
        buffer.SetFileName(path);
        buffer.SetImageFormat(FormatGif);
        std::int32_t error = 0;
        try {
            buffer.LoadImage();
            EXPECT_EQ(buffer.GetBitmapHandle().size(), QSize(c.width, c.height));
        } catch (const PictureBufferError& e) {
            error = e.number();
        }
        EXPECT_EQ(error, c.error) << c.pixels;
    }
}

// A decode waiting on a HEIF decoder that stalls gives up when another thread cancels it, as a
// look-ahead decode does when its picture is no longer wanted.
TEST(PictureBounds, ADecodeCancelledFromAnotherThreadGivesUp) {
    QTemporaryDir dir;
    const std::string decoder = dir.filePath("stalls").toStdString();
    WriteTestFile(QDir(dir.path()), "stalls", "#!/bin/sh\nexec sleep 60\n");
    ASSERT_EQ(::chmod(decoder.c_str(), 0755), 0);
    const char* before = std::getenv("MORAVIN_HEIF_DECODER");
    const std::string kept = before ? before : "";
    ::setenv("MORAVIN_HEIF_DECODER", decoder.c_str(), 1);
    PictureBuffer buffer;
    buffer.SetFileName(std::string(MORAVIN_TEST_DATA) + "/images/heic_colour.heic");
    buffer.SetImageFormat(FormatOther);
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        buffer.Cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    std::int32_t error = 0;
    try {
        buffer.LoadImage();
    } catch (const PictureBufferError& e) {
        error = e.number();
    }
    canceller.join();
    EXPECT_EQ(error, picture_error::LoadAbandoned);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    // A worker's own flag, watched by its buffer, does the same.
    std::atomic<bool> workerDone{false};
    PictureBuffer workers;
    workers.WatchCancel(&workerDone);
    workers.SetFileName(buffer.FileName());
    workers.SetImageFormat(FormatOther);
    std::thread dropper([&] {
        std::this_thread::sleep_for(200ms);
        workerDone = true;
    });
    const auto dropped = std::chrono::steady_clock::now();
    EXPECT_THROW(workers.LoadImage(), PictureBufferError);
    dropper.join();
    EXPECT_EQ(workers.ErrorNumber(), picture_error::LoadAbandoned);
    EXPECT_LT(std::chrono::steady_clock::now() - dropped, 1s);
    // A cancel while no decode is under way ends the next one.
    buffer.Cancel();
    try {
        buffer.LoadImage();
        ADD_FAILURE() << "loaded";
    } catch (const PictureBufferError& e) {
        EXPECT_EQ(e.number(), picture_error::LoadAbandoned);
    }
    if (before)
        ::setenv("MORAVIN_HEIF_DECODER", kept.c_str(), 1);
    else
        ::unsetenv("MORAVIN_HEIF_DECODER");
}

}  // namespace
}  // namespace moravin
