// Multi-scan JPEG pictures decode to the same pixels whether their coefficients are kept whole
// or compact, at every scale, for every sampling, coding and progression that changes what the
// scans ask of the stored coefficients; the compact layout really is smaller, and the automatic
// choice takes it only for large pictures decoded reduced.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imaging/jpeg_codec.h"
#include "imaging/picture_buffer.h"

namespace moravin {
namespace {

// Gradients, edges and noise: every band of coefficients carries data, signs of both kinds.
QImage Scene(int w, int h, unsigned seed) {
    QImage image(w, h, QImage::Format_RGB888);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const int n = int(random() % 64) - 32;
            const int edge = ((x / 13) ^ (y / 7)) & 1 ? 90 : 0;
            line[3 * x] = uchar(std::clamp(x * 255 / w + n, 0, 255));
            line[3 * x + 1] = uchar(std::clamp(edge + y * 160 / h + n / 2, 0, 255));
            line[3 * x + 2] = uchar(std::clamp(255 - (x + y) % 200 - n, 0, 255));
        }
    }
    return image;
}

struct Coding {
    const char* name;
    int components;        // 1 (grey) or 3 (YCbCr)
    int hSample, vSample;  // the luma's sampling factors (chroma 1x1)
    enum Scans { Simple, DeepRefinement, Sequential } scans;
    bool arithmetic;
    int restartRows;
};

// A scan script whose successive approximation goes four bits deep in DC and AC, with the
// spectral bands split so that refinements meet coefficients of earlier bands.
std::vector<jpeg_scan_info> deepScript(int components) {
    std::vector<jpeg_scan_info> s;
    auto add = [&](int n, int c0, int c1, int c2, int ss, int se, int ah, int al) {
        jpeg_scan_info i{};
        i.comps_in_scan = n;
        i.component_index[0] = c0;
        i.component_index[1] = c1;
        i.component_index[2] = c2;
        i.Ss = ss, i.Se = se, i.Ah = ah, i.Al = al;
        s.push_back(i);
    };
    add(components, 0, 1, 2, 0, 0, 0, 3);
    for (int c = 0; c < components; ++c) {
        add(1, c, 0, 0, 1, 2, 0, 4);
        add(1, c, 0, 0, 3, 63, 0, 3);
        add(1, c, 0, 0, 1, 2, 4, 3);
        for (int al = 2; al >= 0; --al) add(1, c, 0, 0, 1, 63, al + 1, al);
    }
    for (int al = 2; al >= 0; --al) add(components, 0, 1, 2, 0, 0, al + 1, al);
    return s;
}

// One component a scan, each scan the whole spectrum: a sequential picture in several scans.
std::vector<jpeg_scan_info> sequentialScript(int components) {
    std::vector<jpeg_scan_info> s;
    for (int c = 0; c < components; ++c) {
        jpeg_scan_info i{};
        i.comps_in_scan = 1;
        i.component_index[0] = c;
        i.Ss = 0, i.Se = 63, i.Ah = 0, i.Al = 0;
        s.push_back(i);
    }
    return s;
}

QByteArray Encode(const QImage& rgb, const Coding& coding) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(rgb.width());
    c.image_height = JDIMENSION(rgb.height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    if (coding.components == 1) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
    jpeg_set_quality(&c, 95, TRUE);
    c.comp_info[0].h_samp_factor = coding.hSample;
    c.comp_info[0].v_samp_factor = coding.vSample;
    c.arith_code = coding.arithmetic;
    c.restart_in_rows = coding.restartRows;
    std::vector<jpeg_scan_info> script;
    if (coding.scans == Coding::Simple) {
        jpeg_simple_progression(&c);
    } else {
        script = coding.scans == Coding::Sequential ? sequentialScript(coding.components)
                                                    : deepScript(coding.components);
        c.scan_info = script.data();
        c.num_scans = int(script.size());
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

struct Decoded {
    QImage image;
    std::size_t coefficientBytes;
};

Decoded Decode(const QByteArray& jpeg, int eighths, JpegCoefficientLayout layout) {
    const JpegInfo info = ReadJpegInfo(jpeg);
    const int w = (info.width * eighths + 7) / 8, h = (info.height * eighths + 7) / 8;
    JpegDecodeTarget target = PrepareJpegDecode(info, w, h);
    EXPECT_EQ(target.scaleEighths, eighths);
    target.coefficients = layout;
    DecodeJpegInto(*JpegSource::FromBytes(jpeg), info, target);
    return {std::move(target.image), target.coefficientBytes};
}

TEST(JpegCoefficientLayout, CompactGivesTheWholeLayoutsPixelsAtEveryScale) {
    const std::vector<Coding> codings = {
        {"444", 3, 1, 1, Coding::Simple, false, 0},
        {"420", 3, 2, 2, Coding::Simple, false, 0},
        {"422", 3, 2, 1, Coding::Simple, false, 0},
        {"grey", 1, 1, 1, Coding::Simple, false, 0},
        {"420 restarts", 3, 2, 2, Coding::Simple, false, 1},
        {"444 deep refinement", 3, 1, 1, Coding::DeepRefinement, false, 0},
        {"420 deep refinement arithmetic", 3, 2, 2, Coding::DeepRefinement, true, 2},
        {"444 simple arithmetic", 3, 1, 1, Coding::Simple, true, 0},
        {"420 sequential in scans", 3, 2, 2, Coding::Sequential, false, 0},
    };
    const QImage scene = Scene(237, 613, 7);
    for (const Coding& coding : codings) {
        const QByteArray full = Encode(scene, coding);
        ASSERT_GT(full.size(), 1000) << coding.name;
        // Cut in the middle of its scans, the picture is completed by block smoothing, which
        // reads the neighbouring rows of the stored coefficients.
        for (const QByteArray& jpeg : {full, full.left(full.size() * 11 / 20)}) {
            const std::string name =
                std::string(coding.name) + (jpeg.size() < full.size() ? " cut" : "");
            for (int eighths = 1; eighths <= 8; ++eighths) {
                const Decoded whole = Decode(jpeg, eighths, JpegCoefficientLayout::Whole);
                const Decoded compact = Decode(jpeg, eighths, JpegCoefficientLayout::Compact);
                ASSERT_FALSE(whole.image.isNull()) << name;
                EXPECT_TRUE(compact.image == whole.image) << name << " at " << eighths << "/8";
                if (eighths < 8)
                    EXPECT_LT(compact.coefficientBytes, whole.coefficientBytes)
                        << name << " at " << eighths << "/8";
                else
                    EXPECT_EQ(compact.coefficientBytes, whole.coefficientBytes)
                        << name << ": nothing to leave out";
            }
        }
    }
}

TEST(JpegCoefficientLayout, AutomaticIsCompactOnlyForLargePicturesDecodedReduced) {
    const Coding progressive{"444", 3, 1, 1, Coding::Simple, false, 0};
    const QByteArray small = Encode(Scene(640, 480, 3), progressive);  // 3.5 MiB of coefficients
    EXPECT_EQ(Decode(small, 3, JpegCoefficientLayout::Automatic).coefficientBytes,
              Decode(small, 3, JpegCoefficientLayout::Whole).coefficientBytes);
    const QByteArray large = Encode(Scene(2400, 1800, 5), progressive);  // 24.7 MiB of them
    const Decoded whole = Decode(large, 3, JpegCoefficientLayout::Whole);
    const Decoded automatic = Decode(large, 3, JpegCoefficientLayout::Automatic);
    EXPECT_TRUE(automatic.image == whole.image);
    // 3/8: 26 bytes a block instead of 128, and a window of a few rows.
    EXPECT_LT(automatic.coefficientBytes, whole.coefficientBytes / 4);
    EXPECT_EQ(Decode(large, 8, JpegCoefficientLayout::Automatic).coefficientBytes,
              whole.coefficientBytes);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceIsMeasurable = false;
#else
constexpr bool kAddressSpaceIsMeasurable = true;
#endif

long vmSizeKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmSize:", 7) == 0) kb = std::atol(line + 7);
    if (status) std::fclose(status);
    return kb;
}

// A scan the decoder refuses half way through the picture (its successive approximation beyond
// what the format allows) stops the decode through the error exit after the arrays are made:
// the decode is refused and every array is given back, in either layout.
TEST(JpegCoefficientLayout, ARefusedScanGivesEveryArrayBack) {
    QByteArray jpeg = Encode(Scene(2400, 1800, 9), {"444", 3, 1, 1, Coding::Simple, false, 0});
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(lastScan, jpeg.size() / 2);
    const int components = uchar(jpeg[lastScan + 4]);
    jpeg[lastScan + 4 + 1 + 2 * components + 2] = char(0xEE);  // Ah = Al = 14
    for (const auto layout : {JpegCoefficientLayout::Whole, JpegCoefficientLayout::Compact}) {
        EXPECT_THROW(Decode(jpeg, 3, layout), PictureBufferError);
        const long before = vmSizeKb();
        for (int i = 0; i < 4; ++i) EXPECT_THROW(Decode(jpeg, 3, layout), PictureBufferError);
        // The compact arrays take 5 MiB a decode, the whole ones 25 MiB. (The address sanitizer
        // holds freed memory back for a while, which hides what the arrays give back.)
        if (!kAddressSpaceIsMeasurable) continue;
        EXPECT_LT(vmSizeKb() - before, 2048)
            << (layout == JpegCoefficientLayout::Whole ? "whole" : "compact");
    }
}

}  // namespace
}  // namespace moravin
