// Colour JPEG pictures shown at a size no decoder scale gives are decoded at a fast scale and
// area-averaged row by row to that size: the result is as close to the whole picture resampled
// as the covering decoder scale and a resample were (a picture with fine edges, where scales
// differ most), also for a sideways photograph and a progressive file, and the buffer still
// reports the whole picture's size.

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string>

#include "imaging/exif_orientation.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_buffer.h"
#include "imaging/picture_pixels.h"
#include "test_pictures.h"

namespace moravin {
namespace {

QImage Scene(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(
                x, y,
                qRgb((x * 3 + y) % 256, int(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07)),
                     ((x / 9 + y / 7) % 2) * 200 + 20));
    return image;
}

QByteArray Encode(const QImage& image, int flags) {
    tjhandle h = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(h, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
                TJPF_BGRX, &jpeg, &size, TJSAMP_420, 92, flags);
    QByteArray out(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    tjFree(jpeg);
    tjDestroy(h);
    return out;
}

// The same file with an EXIF block saying how the stored picture is turned to be shown.
QByteArray WithOrientation(const QByteArray& jpeg, int orientation) {
    QByteArray exif("Exif\0\0II\x2a\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    exif += char(orientation);
    exif += QByteArray(7, '\0');
    QByteArray segment("\xff\xe1");
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xff);
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

double Psnr(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += double(d) * d;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(JpegShrink, MatchesTheWholePictureResampled) {
    QTemporaryDir dir;
    const QImage scene = Scene(517, 389);
    struct Case {
        const char* name;
        QByteArray jpeg;
    } cases[] = {{"baseline", Encode(scene, 0)},
                 {"progressive", Encode(scene, TJFLAG_PROGRESSIVE)},
                 {"sideways", WithOrientation(Encode(scene, 0), 6)}};
    for (const Case& c : cases) {
        const JpegInfo info = ReadJpegInfo(c.jpeg);
        const QImage whole = ApplyOrientation(DecodeJpeg(c.jpeg, info), info.orientation);
        const std::string path =
            WriteTestFile(QDir(dir.path()), std::string(c.name) + ".jpg", c.jpeg);
        for (const QSize shown :
             {QSize(300, 200), QSize(200, 150), QSize(97, 61), QSize(516, 389)}) {
            const QSize size = info.orientation == 6 ? shown.transposed() : shown;
            PictureBuffer source, work;
            source.SetFileName(path);
            source.SetImageFormat(FormatJpeg);
            source.LoadImage();
            EXPECT_EQ(QSize(source.Xresolution(), source.Yresolution()), whole.size()) << c.name;
            work.CreateImage(24, size.width(), size.height());
            work.SetAssignMode(3);
            work.CopyImageFrom(false, source, false, 0);
            const QImage got = work.Image();
            ASSERT_EQ(got.size(), size) << c.name;
            // Against the ideal (the whole picture resampled), at least as close as the decoder
            // scale that covers the size followed by a resample, or within 40 dB of the ideal.
            const QSize stored = OrientedSize(size, info.orientation);
            const QImage covering = ApplyOrientation(
                DecodeJpeg(c.jpeg, info, stored.width(), stored.height()), info.orientation);
            const QImage ideal = Resample(whole, size.width(), size.height());
            const double before = Psnr(Resample(covering, size.width(), size.height()), ideal);
            EXPECT_GE(Psnr(got, ideal), std::min(before - 0.5, 40.0))
                << c.name << " at " << size.width() << "x" << size.height();
        }
    }
}

TEST(JpegShrink, TheFastScaleIsChosenOnlyWhereNoScaleFitsExactly) {
    JpegInfo info;
    info.width = 2560;
    info.height = 1600;
    EXPECT_EQ(JpegShrinkEighths(info, 1728, 1080), 8) << "6/8 would be the decoder's slow scale";
    EXPECT_EQ(JpegShrinkEighths(info, 1200, 750), 4);
    EXPECT_EQ(JpegShrinkEighths(info, 152, 95), 1);
    EXPECT_EQ(JpegShrinkEighths(info, 960, 600), 0) << "3/8 gives it exactly";
    EXPECT_EQ(JpegShrinkEighths(info, 2560, 1600), 0);
    EXPECT_EQ(JpegShrinkEighths(info, 3000, 1000), 0);
    info.grey = true;
    EXPECT_EQ(JpegShrinkEighths(info, 1728, 1080), 0) << "grey pictures stay indexed";
}

}  // namespace
}  // namespace moravin
