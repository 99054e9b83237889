// PNG pictures shrunk row by row as they are read, against the whole picture read by the
// image plugin and resampled: every kind the row reader takes, and those it leaves to the
// plugin, give the same picture within a close tolerance; a damaged file fails cleanly.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "imaging/picture_loading.h"
#include "imaging/picture_pixels.h"
#include "imaging/png_rows.h"
#include "platform/regular_file.h"
#include "test_pictures.h"

namespace moravin {
namespace {

// A photograph-like picture: smooth gradients with fine noise and sharp edges, with alpha
// varying across it when asked.
QImage Photo(int w, int h, bool alpha) {
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::mt19937 random(5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int n = int(random() % 24);
            const int edge = (x / 37 + y / 29) % 2 ? 60 : 0;
            image.setPixel(x, y,
                           qRgba((x * 255 / w + n + edge) % 256, (y * 255 / h + n) % 256,
                                 (x + y + edge) % 256, alpha ? (x * 3 + y) % 256 : 255));
        }
    return image;
}

// PSNR over the four channels (alpha counts like a colour; fully transparent pixels' colours
// do not count, they are never seen).
double Psnr4(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const bool seen = qAlpha(p) != 0 || qAlpha(q) != 0;
            for (const int d : {seen ? qRed(p) - qRed(q) : 0, seen ? qGreen(p) - qGreen(q) : 0,
                                seen ? qBlue(p) - qBlue(q) : 0, qAlpha(p) - qAlpha(q)})
                sum += double(d) * d;
        }
    const double mse = sum / (4.0 * a.width() * a.height());
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// What a PNG file holds: "<colour type>/<bit depth>", then "i" when interlaced and "t" with a
// transparent colour, as read from its chunks.
std::string PngKind(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return "missing";
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 29) return "short";
    std::string kind =
        std::to_string(int(uchar(bytes[25]))) + "/" + std::to_string(int(uchar(bytes[24])));
    if (bytes[28] != 0) kind += "i";
    if (bytes.contains("tRNS")) kind += "t";
    return kind;
}

class PngStreamTest : public ::testing::Test {
protected:
    std::string writePng(const std::string& name, const QImage& image) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&out, "png"));
        return WriteTestFile(QDir(dir.path()), name, bytes);
    }
    // Made by the reference tool, for the kinds the plugin does not write.
    std::string convertPng(const std::string& name, const QImage& image, const QStringList& options,
                           const QString& kind = "PNG:") {
        const std::string source = writePng(name + ".source.png", image);
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        QStringList arguments{QString::fromStdString(source)};
        arguments << options << kind + QString::fromStdString(path);
        EXPECT_EQ(std::system(("/usr/bin/convert " + arguments.join(' ').toStdString()).c_str()),
                  0);
        return path;
    }
    // The picture as the show fits it, and as the whole picture resampled gives it.
    static QImage fitted(const std::string& path, int width, int height) {
        PictureBuffer buffer, work;
        buffer.SetFileName(path);
        if (!RunFormatDetection(buffer)) return {};
        FitPicture(buffer, work, width, height, 1);
        return buffer.Contents() ? buffer.Image() : QImage();
    }
    static QImage reference(const std::string& path, int width, int height) {
        const QImage whole = ToStorage(QImage(QString::fromStdString(path), "png"));
        const QImage resampled = Resample(whole, width, height);
        // Pictures of 8 bits or fewer keep their palette.
        if (whole.format() == QImage::Format_Indexed8)
            return resampled.convertToFormat(QImage::Format_Indexed8, whole.colorTable(),
                                             Qt::DiffuseDither);
        return resampled;
    }
    QTemporaryDir dir;
};

TEST_F(PngStreamTest, EveryKindShrinksLikeTheWholePictureResampled) {
    const QImage opaque = Photo(601, 389, false), transparent = Photo(601, 389, true);
    QImage keyed = opaque;
    keyed.fill(qRgb(10, 200, 30));
    for (int y = 0; y < 389; ++y)
        for (int x = 0; x < 300; ++x) keyed.setPixel(x, y, opaque.pixel(x, y));
    struct Case {
        const char* name;
        std::string path;
        const char* kind;  // the file really is of the kind the case names
    } cases[] = {
        {"rgb", writePng("rgb.png", opaque), "2/8"},
        {"rgba", writePng("rgba.png", transparent), "6/8"},
        {"rgb16", convertPng("rgb16.png", opaque, {"-depth", "16"}, "PNG48:"), "2/16"},
        {"rgba16", convertPng("rgba16.png", transparent, {"-depth", "16"}, "PNG64:"), "6/16"},
        {"grey_alpha",
         convertPng("ga.png", transparent, {"-colorspace", "Gray", "-define", "png:color-type=4"}),
         "4/8"},
        {"rgb_transparent_colour",
         convertPng("trns.png", keyed,
                    {"-transparent", "'rgb(10,200,30)'", "-define", "png:color-type=2"}),
         "2/8t"},
        {"interlaced", convertPng("interlaced.png", opaque, {"-interlace", "PNG"}), "2/8i"},
        {"palette", convertPng("palette.png", opaque, {"-colors", "200"}, "PNG8:"), "3/8"},
        {"grey",
         convertPng("grey.png", opaque, {"-colorspace", "Gray", "-define", "png:color-type=0"}),
         "0/8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PngKind(c.path), c.kind) << c.name;
        for (const QSize size : {QSize(200, 130), QSize(600, 388), QSize(37, 389), QSize(1, 1)}) {
            const QImage expected = reference(c.path, size.width(), size.height());
            const QImage got = fitted(c.path, size.width(), size.height());
            ASSERT_FALSE(got.isNull()) << c.name;
            ASSERT_EQ(got.size(), size) << c.name;
            EXPECT_EQ(got.hasAlphaChannel(), expected.hasAlphaChannel()) << c.name;
            EXPECT_GE(Psnr4(got.convertToFormat(QImage::Format_ARGB32),
                            expected.convertToFormat(QImage::Format_ARGB32)),
                      40.0)
                << c.name << " at " << size.width() << "x" << size.height();
        }
    }
}

// A PNG of the picture whose rows all use one filter (0 to 4), or each the next one (5), with
// an optional transparent colour: the encoder here is ours, so every filter surely occurs.
// Odd but possible picture data: rows beyond the picture, a stream cut short, bytes after the
// stream, a wrong checksum (which readers need not check), chunks of any size.
struct StreamShape {
    std::size_t extraBytes = 0;
    bool cut = false;
    int trailing = 0;
    bool wrongSum = false;
    int chunk = 1000;
};

QByteArray FilteredPng(const QImage& image, bool alpha, int filter,
                       const QRgb* transparent = nullptr, const StreamShape& shape = {}) {
    const int w = image.width(), h = image.height(), bpp = alpha ? 4 : 3;
    const std::size_t bytes = std::size_t(w) * std::size_t(bpp);
    std::vector<unsigned char> raw, previous(bytes, 0), row(bytes);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            unsigned char* o = row.data() + std::size_t(x) * std::size_t(bpp);
            o[0] = uchar(qRed(p)), o[1] = uchar(qGreen(p)), o[2] = uchar(qBlue(p));
            if (alpha) o[3] = uchar(qAlpha(p));
        }
        // 5: the five in turn; 6: in an order where every filter follows every one.
        static constexpr int kEveryPair[25] = {0, 0, 1, 0, 2, 0, 3, 0, 4, 1, 1, 2, 1,
                                               3, 1, 4, 2, 2, 3, 2, 4, 3, 3, 4, 4};
        const int f = filter == 5 ? y % 5 : filter == 6 ? kEveryPair[y % 25] : filter;
        raw.push_back(uchar(f));
        for (std::size_t i = 0; i < bytes; ++i) {
            const int a = i >= std::size_t(bpp) ? row[i - std::size_t(bpp)] : 0, b = previous[i];
            const int c = i >= std::size_t(bpp) ? previous[i - std::size_t(bpp)] : 0;
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predictor = f == 1   ? a
                                  : f == 2 ? b
                                  : f == 3 ? (a + b) / 2
                                  : f == 4 ? (pa <= pb && pa <= pc ? a
                                              : pb <= pc           ? b
                                                                   : c)
                                           : 0;
            raw.push_back(uchar(row[i] - predictor));
        }
        previous = row;
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const char* type, const QByteArray& data) {
        const auto be32 = [&png](quint32 v) {
            for (int s = 24; s >= 0; s -= 8) png += char((v >> s) & 0xFF);
        };
        be32(quint32(data.size()));
        const QByteArray body = QByteArray(type, 4) + data;
        png += body;
        be32(
            quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    };
    QByteArray ihdr;
    for (const quint32 v : {quint32(w), quint32(h)})
        for (int s = 24; s >= 0; s -= 8) ihdr += char((v >> s) & 0xFF);
    ihdr += QByteArray::fromHex(alpha ? "0806000000" : "0802000000");
    chunk("IHDR", ihdr);
    if (transparent) {
        QByteArray colour;
        for (const int c : {qRed(*transparent), qGreen(*transparent), qBlue(*transparent)})
            colour += QByteArray(1, '\0') + char(c);
        chunk("tRNS", colour);
    }
    raw.resize(shape.cut ? raw.size() / 2 : raw.size() + shape.extraBytes, 7);
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, raw.data(), uLong(raw.size()), 6);
    packed.truncate(qsizetype(size));
    if (shape.wrongSum) packed[packed.size() - 1] = char(packed[packed.size() - 1] ^ 0x5A);
    packed += QByteArray(shape.trailing, '\x33');
    // Split over several picture-data chunks, as writers do.
    for (qsizetype at = 0; at < packed.size(); at += shape.chunk)
        chunk("IDAT", packed.mid(at, shape.chunk));
    chunk("IEND", QByteArray());
    return png;
}

// The rows read and unfiltered by our own reader are the plugin's pixels exactly, under each
// of the five row filters alone and chosen row by row (in turn, and so that every filter follows
// every one), for 3 and 4 bytes a pixel and with a transparent colour.
TEST_F(PngStreamTest, OwnRowsAreThePluginsPixelsUnderEveryFilter) {
    const QImage opaque = Photo(203, 57, false), transparent = Photo(203, 57, true);
    const QRgb key = opaque.pixel(10, 10);
    for (const int filter : {0, 1, 2, 3, 4, 5, 6}) {
        for (const int kind : {0, 1, 2}) {  // RGB, RGBA, RGB with a transparent colour
            const std::string name =
                "filter" + std::to_string(filter) + "_" + std::to_string(kind) + ".png";
            const std::string path =
                WriteTestFile(QDir(dir.path()), name,
                              FilteredPng(kind == 1 ? transparent : opaque, kind == 1, filter,
                                          kind == 2 ? &key : nullptr));
            const QImage expected =
                QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(expected.size(), QSize(203, 57)) << name;
            if (kind == 2) {
                ASSERT_EQ(qAlpha(expected.pixel(10, 10)), 0) << name;
            }
            RegularFile file = RegularFile::open(path);
            int y = 0, wrong = 0;
            const bool read = ReadPngRows(file, 203, 57, [&](const QRgb* row) {
                for (int x = 0; x < 203; ++x) wrong += row[x] != expected.pixel(x, y);
                ++y;
            });
            EXPECT_TRUE(read) << name;
            EXPECT_EQ(y, 57) << name;
            EXPECT_EQ(wrong, 0) << name;
        }
    }
}

// Pictures of moderate size are inflated at once, larger ones row by row; odd streams that the
// row-by-row inflater reads give the same rows either way, and a stream cut short fails.
TEST_F(PngStreamTest, EveryStreamShapeReadsAsTheRowByRowInflaterReadsIt) {
    const QImage picture = Photo(301, 41, false);
    struct Case {
        const char* name;
        StreamShape shape;
        bool readable;
    };
    const Case cases[] = {
        {"plain", {}, true},
        {"rows beyond the picture", {.extraBytes = 5000}, true},
        {"bytes after the stream", {.trailing = 300}, true},
        {"wrong checksum", {.wrongSum = true}, true},
        {"one-byte chunks", {.chunk = 1}, true},
        {"one chunk", {.chunk = 1 << 20}, true},
        {"stream cut short", {.cut = true}, false},
    };
    for (const Case& c : cases) {
        const std::string path = WriteTestFile(QDir(dir.path()), std::string(c.name) + ".png",
                                               FilteredPng(picture, false, 5, nullptr, c.shape));
        RegularFile file = RegularFile::open(path);
        int y = 0, wrong = 0;
        const auto read = [&] {
            return ReadPngRows(file, 301, 41, [&](const QRgb* row) {
                for (int x = 0; x < 301; ++x) wrong += row[x] != picture.pixel(x, y);
                ++y;
            });
        };
        if (!c.readable) {
            EXPECT_THROW(read(), PictureBufferError) << c.name;
            continue;
        }
        EXPECT_TRUE(read()) << c.name;
        EXPECT_EQ(y, 41) << c.name;
        EXPECT_EQ(wrong, 0) << c.name;
    }

    // Above 32 MB of rows: inflated a row at a time, the same pixels.
    QImage large(4100, 4100, QImage::Format_RGB32);
    for (int row = 0; row < large.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(large.scanLine(row));
        for (int x = 0; x < large.width(); ++x)
            line[x] = qRgb((x * 7 + row) & 0xFF, (x ^ row) & 0xFF, (row * 3 + x / 5) & 0xFF);
    }
    const std::string path =
        WriteTestFile(QDir(dir.path()), "large.png", FilteredPng(large, false, 5));
    RegularFile file = RegularFile::open(path);
    int y = 0, wrong = 0;
    EXPECT_TRUE(ReadPngRows(file, 4100, 4100, [&](const QRgb* row) {
        const auto* expected = reinterpret_cast<const QRgb*>(large.constScanLine(y));
        for (int x = 0; x < 4100; ++x) wrong += row[x] != (expected[x] | 0xFF000000u);
        ++y;
    }));
    EXPECT_EQ(y, 4100);
    EXPECT_EQ(wrong, 0);
}

// The thumbnail and the fitted picture come from one reduced decode; the sizes reported stay
// the picture's own, and the full picture is read whole when it is needed.
TEST_F(PngStreamTest, SizesStayThePicturesAndTheWholePictureIsExact) {
    const QImage opaque = Photo(640, 480, false);
    const std::string path = writePng("whole.png", opaque);
    PictureBuffer buffer;
    buffer.SetFileName(path);
    ASSERT_TRUE(RunFormatDetection(buffer));
    EXPECT_EQ(buffer.ImageFormat(), FormatPng);
    EXPECT_EQ(buffer.Xresolution(), 640);
    EXPECT_EQ(buffer.Yresolution(), 480);
    EXPECT_EQ(buffer.ColorDepth(), 24);
    buffer.DecodeForSize(320, 240);
    EXPECT_EQ(buffer.Xresolution(), 640);
    EXPECT_EQ(buffer.Image(), opaque) << "the whole picture, pixel for pixel";
}

// A file cut inside its picture data: the reduced decode fails as the whole one does, and
// the show's fitting leaves the buffer empty.
TEST_F(PngStreamTest, ACutFileFailsAndLeavesTheBufferEmpty) {
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Pattern(400, 300, 3).save(&out, "png"));
    const std::string path =
        WriteTestFile(QDir(dir.path()), "cut.png", bytes.left(bytes.size() / 2));
    PictureBuffer buffer, work;
    buffer.SetFileName(path);
    if (RunFormatDetection(buffer)) FitPicture(buffer, work, 200, 150, 1);
    EXPECT_EQ(buffer.Contents(), 0);
}

}  // namespace
}  // namespace moravin
