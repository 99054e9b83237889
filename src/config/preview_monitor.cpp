#include "config/preview_monitor.h"

namespace moravin {

namespace {

const QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);
const QRgb kGray = qRgb(0x80, 0x80, 0x80);
const QRgb kSilver = qRgb(0xC0, 0xC0, 0xC0);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGreen = qRgb(0, 0xFF, 0);

// Pixels by inclusive coordinates; points outside the drawing are left out.
class Pixels {
public:
    explicit Pixels(QImage& image) : image_(image) {}
    void set(int x, int y, QRgb colour) {
        if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height())
            image_.setPixel(x, y, colour);
    }
    void fill(int x0, int y0, int x1, int y1, QRgb colour) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) set(x, y, colour);
    }
    void row(int y, int x0, int x1, QRgb colour) { fill(x0, y, x1, y, colour); }
    void column(int x, int y0, int y1, QRgb colour) { fill(x, y0, x, y1, colour); }
    void frame(int x0, int y0, int x1, int y1, QRgb colour) {
        row(y0, x0, x1, colour);
        row(y1, x0, x1, colour);
        column(x0, y0, y1, colour);
        column(x1, y0, y1, colour);
    }
    // Every second pixel of a rectangle, as a chequer.
    void chequer(int x0, int y0, int x1, int y1, QRgb colour) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if ((x + y) % 2 == 0) set(x, y, colour);
    }

private:
    QImage& image_;
};

}  // namespace

QImage DrawPreviewMonitor(const QColor& boxColour, const QColor& desktopColour) {
    QImage image(kPreviewBoxWidth, kPreviewBoxHeight, QImage::Format_RGB32);
    image.fill(boxColour.rgb());
    Pixels p(image);

    // The bezel from 0,0 to 145,107: lit from the top left.
    p.fill(0, 0, 144, 1, kWhite);
    p.fill(0, 0, 1, 106, kWhite);
    p.fill(143, 1, 144, 106, kGray);
    p.fill(1, 105, 144, 106, kGray);
    p.frame(2, 2, 142, 104, kSilver);
    p.chequer(3, 3, 141, 4, kWhite);
    p.chequer(3, 3, 4, 103, kWhite);
    p.chequer(3, 102, 141, 103, kGray);
    p.chequer(140, 3, 141, 103, kGray);
    p.row(107, 0, 145, kBlack);

    // The screen: frames, the 120 x 90 area, the highlight below and to the right.
    p.frame(10, 5, 133, 98, kGray);
    p.frame(11, 6, 132, 97, kBlack);
    p.fill(12, 7, 131, 96, desktopColour.rgb());
    p.row(100, 10, 135, kWhite);
    p.column(135, 5, 100, kWhite);

    // The stand: a tapering neck, a post and a foot.
    p.row(108, 46, 99, kGray);
    for (int k = 0; k < 6; ++k) {
        p.set(46 + k, 109 + k, kWhite);
        p.set(99 - k, 109 + k, kBlack);
    }
    p.row(115, 52, 93, kBlack);
    p.column(60, 116, 121, kWhite);
    p.fill(61, 116, 84, 121, kSilver);
    p.column(85, 116, 121, kBlack);
    p.row(122, 36, 109, kWhite);
    p.column(36, 122, 129, kWhite);
    p.row(129, 37, 109, kGray);
    p.column(109, 123, 129, kGray);
    p.row(130, 36, 110, kBlack);

    // The power light from 85,110 to 87,112.
    p.fill(85, 110, 86, 111, kGreen);
    return image;
}

}  // namespace moravin
