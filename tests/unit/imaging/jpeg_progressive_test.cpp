// Progressive JPEG pictures, whose coefficients the decoder keeps in arrays of ours, decode
// pixel for pixel as the reference decoder (TurboJPEG with libjpeg's own memory) gives them,
// at every scale and chroma sampling, and a cut file decodes as far as it goes.

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <QByteArray>
#include <QImage>

#include <cmath>

#include "imaging/jpeg_codec.h"
#include "test_pictures.h"

namespace moravin {
namespace {

// A smooth picture with some detail, so that every band of coefficients carries data.
QImage Scene(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(
                x, y,
                qRgb((x * 3 + y) % 256, int(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07)),
                     ((x ^ y) & 0x3F) * 4));
    return image;
}

QByteArray Progressive(const QImage& image, int sampling, bool grey) {
    tjhandle h = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int status =
        tjCompress2(h, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
                    TJPF_BGRX, &jpeg, &size, grey ? TJSAMP_GRAY : sampling, 90, TJFLAG_PROGRESSIVE);
    QByteArray out = status == 0 ? QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size))
                                 : QByteArray();
    tjFree(jpeg);
    tjDestroy(h);
    return out;
}

// The reference decode at eighths/8 of the size, as BGRX (grey pictures as one byte a pixel).
QImage Reference(const QByteArray& jpeg, int eighths, bool grey) {
    tjhandle h = tjInitDecompress();
    int w = 0, ht = 0, sub = 0, space = 0;
    tjDecompressHeader3(h, reinterpret_cast<const unsigned char*>(jpeg.constData()), jpeg.size(),
                        &w, &ht, &sub, &space);
    const int sw = TJSCALED(w, (tjscalingfactor{eighths, 8})),
              sh = TJSCALED(ht, (tjscalingfactor{eighths, 8}));
    QImage out(sw, sh, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    tjDecompress2(h, reinterpret_cast<const unsigned char*>(jpeg.constData()), jpeg.size(),
                  out.bits(), sw, int(out.bytesPerLine()), sh, grey ? TJPF_GRAY : TJPF_BGRX, 0);
    tjDestroy(h);
    return out;
}

TEST(JpegProgressive, DecodesLikeTheReferenceAtEveryScale) {
    const QImage scene = Scene(517, 389);
    for (const auto& [name, sampling, grey] : {std::tuple{"444", int(TJSAMP_444), false},
                                               {"420", int(TJSAMP_420), false},
                                               {"grey", int(TJSAMP_GRAY), true}}) {
        const QByteArray jpeg = Progressive(scene, sampling, grey);
        ASSERT_FALSE(jpeg.isEmpty()) << name;
        const JpegInfo info = ReadJpegInfo(jpeg);
        for (const int eighths : {8, 5, 3, 1}) {
            const int w = (517 * eighths + 7) / 8, h = (389 * eighths + 7) / 8;
            QImage got = DecodeJpeg(jpeg, info, w, h);
            ASSERT_EQ(got.size(), QSize(w, h)) << name << " " << eighths;
            QImage expected = Reference(jpeg, eighths, grey);
            if (grey) {
                ASSERT_TRUE(got.reinterpretAsFormat(QImage::Format_Grayscale8));
            } else {
                got = got.convertToFormat(QImage::Format_RGB32);
            }
            EXPECT_TRUE(got == expected) << name << " at " << eighths << "/8";
        }
    }
}

TEST(JpegProgressive, ACutFileDecodesAsFarAsItGoes) {
    const QImage scene = Scene(400, 300);
    const QByteArray jpeg = Progressive(scene, TJSAMP_444, false);
    const QByteArray cut = jpeg.left(jpeg.size() * 2 / 3);
    const QImage got = DecodeJpeg(cut, ReadJpegInfo(cut));
    ASSERT_EQ(got.size(), QSize(400, 300));
    // The early scans carry the whole picture coarsely: the middle is close to the scene.
    const QRgb a = got.pixel(200, 150), b = scene.pixel(200, 150);
    EXPECT_LT(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                  std::abs(qBlue(a) - qBlue(b)),
              90);
}

}  // namespace
}  // namespace moravin
