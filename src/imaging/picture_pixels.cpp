/*
 * Converts, scales, blends, gamma-corrects and reduces the pictures a buffer stores. ToStorage
 * brings an image into one of three forms, Indexed8, RGB32 or ARGB32, and the other functions
 * branch on that form. For indexed pictures, blending and gamma change only the palette and leave
 * the pixel indexes alone. A picture for a palette display goes through QuantiseColours with at
 * most 236 colours and then WithSystemColours, which moves every index up by 10. Nothing is
 * remembered between calls.
 */
#include "imaging/picture_pixels.h"

#include "imaging/picture_shrink.h"

#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace moravin {

// The order matters: WithSystemColours puts the first ten at entries 0..9 and the last ten at
// 246..255.
const std::array<QRgb, 20> kSystemColours = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192),
    qRgb(192, 220, 192), qRgb(166, 202, 240), qRgb(255, 251, 240), qRgb(160, 160, 164),
    qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255),
};

QImage ToStorage(QImage image) {
    if (image.isNull()) return {};
    switch (image.format()) {
        case QImage::Format_Indexed8:
            return image;
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            // One bit per pixel becomes one byte, but the two-colour palette stays, so
            // DepthOfImage still answers 1.
            return std::move(image).convertToFormat(QImage::Format_Indexed8);
        case QImage::Format_Grayscale8:
        case QImage::Format_Grayscale16: {
            // Grey pictures keep one byte per pixel, with a grey ramp as their palette: the same
            // bytes, taken over in place.
            QImage grey = std::move(image).convertToFormat(QImage::Format_Grayscale8);
            // Only the format label changes, which works because both formats use 8 bits per
            // pixel. The bytes are indexes from here on, so the ramp below must map each value i
            // to grey i.
            if (grey.isNull() || !grey.reinterpretAsFormat(QImage::Format_Indexed8)) return {};
            QList<QRgb> table(256);
            for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
            grey.setColorTable(table);
            return grey;
        }
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
            return image;
        default:
            // Transparent pictures keep their colours unpremultiplied, exactly as the file has
            // them. The conversion happens in place where the pixel size allows.
            if (image.hasAlphaChannel())
                return std::move(image).convertToFormat(QImage::Format_ARGB32);
            return std::move(image).convertToFormat(QImage::Format_RGB32);
    }
}

int DepthOfImage(const QImage& storage) {
    if (storage.format() == QImage::Format_Indexed8) {
        const int colours = int(storage.colorCount());
        // Judged by palette size, not by the colours in use: 2 entries give 1, 5 give 4 and 17
        // give 8. An empty palette gives 1.
        return colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
    }
    // Looks at the format only, so an ARGB32 picture whose pixels are all opaque still reports 32;
    // HasSeeThroughPixel is the test of the pixels.
    return storage.hasAlphaChannel() ? 32 : 24;
}

bool HasSeeThroughPixel(const QImage& argb) {
    if (argb.format() != QImage::Format_ARGB32) return false;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        // ANDing a whole row keeps the alpha byte at 255 only if every pixel has 255, so one test
        // per row is enough. A single alpha of 254 clears a bit and shows up.
        QRgb all = 0xFFFFFFFFu;
        for (int x = 0; x < argb.width(); ++x) all &= line[x];
        if (qAlpha(all) != 255) return true;
    }
    return false;
}

QImage Resample(const QImage& storage, int width, int height) {
    // Qt's scaler works on RGB32 as it is but converts every other form to a full copy first;
    // those are shrunk by our own, which reads them row by row.
    if (storage.format() != QImage::Format_RGB32 && width <= storage.width() &&
        height <= storage.height() && (width < storage.width() || height < storage.height()))
        return ShrinkByAreaAverage(storage, width, height);
    QImage source = storage;
    if (source.format() == QImage::Format_Indexed8) {
        bool alpha = false;
        // One palette entry that is not opaque makes the result ARGB32, whether or not a pixel
        // uses it.
        for (QRgb c : source.colorTable()) alpha = alpha || qAlpha(c) != 255;
        source = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    // Comes after the conversion, so an indexed picture leaves as RGB32 or ARGB32 even when its
    // size does not change.
    if (source.width() == width && source.height() == height) return source;
    // Qt's smooth scaling box-filters (area average) along a shrinking axis and interpolates
    // linearly along a growing one.
    QImage out = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The scaler may answer in another format, such as premultiplied alpha, which has to be turned
    // back into a storage form.
    if (out.format() != QImage::Format_RGB32 && out.format() != QImage::Format_ARGB32)
        out = out.convertToFormat(out.hasAlphaChannel() ? QImage::Format_ARGB32
                                                        : QImage::Format_RGB32);
    return out;
}

namespace {

QRgb overBackground(QRgb c, QRgb background) {
    const int a = qAlpha(c);
    if (a == 255) return c;
    // Adding 127 rounds to the nearest value: fg 200 over bg 101 at alpha 128 is 38427 / 255 =
    // 150.7, and the sum gives 151 where plain division would give 150.
    const auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(c), qRed(background)), mix(qGreen(c), qGreen(background)),
                mix(qBlue(c), qBlue(background)));
}

}  // namespace

QImage CompositeOnBackground(const QImage& storage, QRgb background) {
    if (storage.isNull() || !storage.hasAlphaChannel()) return storage;
    if (storage.format() == QImage::Format_Indexed8) {
        QImage out = storage;
        QList<QRgb> table = out.colorTable();
        // Each entry is blended once, however many pixels use it, and no pixel has to be
        // rewritten.
        for (QRgb& c : table) c = overBackground(c, background);
        out.setColorTable(table);
        return out;
    }
    // The blend multiplies by alpha itself, so it needs unpremultiplied colours; premultiplied
    // ones would be darkened twice.
    QImage out = storage.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) line[x] = overBackground(line[x], background);
    }
    // Every pixel is opaque by now, and RGB32 makes that visible to hasAlphaChannel and
    // DepthOfImage.
    return std::move(out).convertToFormat(QImage::Format_RGB32);
}

QImage BlankPicture(int bits, int width, int height) {
    if (bits <= 8) {
        QImage out(width, height, QImage::Format_Indexed8);
        if (out.isNull()) return out;
        const int colours = 1 << bits;
        QList<QRgb> table(colours);
        for (int i = 0; i < colours; ++i) {
            // Spreads the greys evenly from 0 to 255: 4 bits give 16 entries in steps of 17. With
            // a single colour the divisor would be 0, so that case is split off.
            const int v = colours == 1 ? 0 : i * 255 / (colours - 1);
            table[i] = qRgb(v, v, v);
        }
        out.setColorTable(table);
        out.fill(0);
        return out;
    }
    QImage out(width, height, bits == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Opaque black: the top byte is alpha, which has to be 255 for ARGB32 too.
    if (!out.isNull()) out.fill(0xFF000000u);
    return out;
}

// 1 gives 2.0, 5 gives 1.0 and 7.5 gives 0.5. At 10 the result reaches 0, which ApplyGammaCurve
// ignores.
double GammaOfParameter(double parameter) {
    // Inverse of the mapping used for the parameter: g > 1 lies below 5, g < 1 above it.
    if (parameter < 5.0) return 1.0 + (5.0 - parameter) / 4.0;
    return 1.0 - (parameter - 5.0) / 5.0;
}

namespace {

// Needs a gamma above 0, which ApplyGammaCurve checks. Black and white stay fixed while the middle
// moves: at gamma 2, 64 becomes 255 * sqrt(64 / 255) = 127.7, stored as 128.
std::array<uchar, 256> gammaTable(double gamma) {
    std::array<uchar, 256> lut{};
    const double exponent = 1.0 / gamma;
    for (int i = 0; i < 256; ++i) {
        const double v = 255.0 * std::pow(i / 255.0, exponent);
        lut[i] = uchar(std::lround(std::clamp(v, 0.0, 255.0)));
    }
    return lut;
}

// Built once for AVX2 and once for the plain target; the version that suits the processor is
// chosen at run time.
__attribute__((target_clones("avx2", "default"))) void mapChannels(QRgb* pixels, std::size_t count,
                                                                   const uchar* lut) {
    for (std::size_t i = 0; i < count; ++i) {
        const QRgb p = pixels[i];
        // The alpha byte is masked through untouched, and the other three bytes each go through
        // the table.
        pixels[i] = (p & 0xFF000000u) | QRgb(lut[(p >> 16) & 0xFF]) << 16 |
                    QRgb(lut[(p >> 8) & 0xFF]) << 8 | QRgb(lut[p & 0xFF]);
    }
}

// One deleter for all three libimagequant handles, so every early return in QuantiseColours frees
// what was created so far.
struct LiqDelete {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

}  // namespace

void ApplyGammaCurve(QImage& storage, double gamma) {
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (storage.isNull() || !(gamma > 0.0)) return;
    const auto lut = gammaTable(gamma);
    if (storage.format() == QImage::Format_Indexed8) {
        QList<QRgb> table = storage.colorTable();
        for (QRgb& c : table) c = qRgba(lut[qRed(c)], lut[qGreen(c)], lut[qBlue(c)], qAlpha(c));
        storage.setColorTable(table);
        return;
    }
    // mapChannels reads 32-bit pixels with alpha in the top byte, so any other layout is converted
    // first.
    if (storage.format() != QImage::Format_RGB32 && storage.format() != QImage::Format_ARGB32)
        storage = storage.convertToFormat(storage.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                    : QImage::Format_RGB32);
    for (int y = 0; y < storage.height(); ++y)
        mapChannels(reinterpret_cast<QRgb*>(storage.scanLine(y)), std::size_t(storage.width()),
                    lut.data());
}

QImage QuantiseColours(const QImage& storage, int colours, bool dither) {
    // This format has the bytes in R, G, B, A order in memory, as libimagequant reads them.
    const QImage rgba = storage.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return {};
    const int w = rgba.width(), h = rgba.height();
    std::unique_ptr<liq_attr, LiqDelete> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), colours) != LIQ_OK) return {};
    // The library is handed pointers into rgba, not a copy, so rgba and rows must outlive image;
    // being declared earlier, they are destroyed later.
    std::vector<const unsigned char*> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) rows[std::size_t(y)] = rgba.constScanLine(y);
    std::unique_ptr<liq_image, LiqDelete> image(liq_image_create_rgba_rows(
        attr.get(), reinterpret_cast<void**>(const_cast<unsigned char**>(rows.data())), w, h, 0));
    if (!image) return {};
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw) return {};
    std::unique_ptr<liq_result, LiqDelete> result(raw);
    // Has to be set before the remapping below, which is where dithering is applied.
    liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
    QImage out(w, h, QImage::Format_Indexed8);
    if (out.isNull()) return {};
    std::vector<unsigned char*> outRows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) outRows[std::size_t(y)] = out.scanLine(y);
    if (liq_write_remapped_image_rows(result.get(), image.get(), outRows.data()) != LIQ_OK)
        return {};
    // Read after the remapping, which may still adjust the palette, so that indexes and colours
    // belong together.
    const liq_palette* palette = liq_get_palette(result.get());
    QList<QRgb> table;
    // The palette can hold fewer entries than asked for. Alpha is kept, so transparent pictures
    // get transparent entries.
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color c = palette->entries[i];
        table.push_back(qRgba(c.r, c.g, c.b, c.a));
    }
    out.setColorTable(table);
    return out;
}

QImage WithSystemColours(const QImage& indexed) {
    // 236 is what 256 entries leave beside the 20 system colours; a larger palette comes back
    // unchanged.
    if (indexed.format() != QImage::Format_Indexed8 || indexed.colorCount() > 236) return indexed;
    // Entries the picture does not fill stay black: with 100 colours it takes 10..109, and
    // 110..245 are black.
    QList<QRgb> table(256, qRgb(0, 0, 0));
    for (int i = 0; i < 10; ++i) {
        table[i] = kSystemColours[std::size_t(i)];
        table[246 + i] = kSystemColours[std::size_t(10 + i)];
    }
    const QList<QRgb> own = indexed.colorTable();
    for (qsizetype i = 0; i < own.size(); ++i) table[10 + i] = own[i];
    QImage out(indexed.size(), QImage::Format_Indexed8);
    if (out.isNull()) return indexed;
    out.setColorTable(table);
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* in = indexed.constScanLine(y);
        uchar* line = out.scanLine(y);
        // Index 3 becomes 13, in step with the shifted palette. An index beyond the picture's own
        // palette is taken as 0 and lands on entry 10. The highest result is 10 + 235 = 245, so
        // the byte cannot overflow.
        for (int x = 0; x < indexed.width(); ++x)
            line[x] = uchar(10 + (in[x] < own.size() ? in[x] : 0));
    }
    return out;
}

}  // namespace moravin
