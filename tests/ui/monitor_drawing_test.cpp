// The monitor drawing of the configuration window, pixel for pixel where the drawing's table
// leaves no doubt: the corners of each shape, the ends that lines and rectangles leave out,
// the dot patterns and the power light; and the widget showing it whole at any scale.

#include <QApplication>
#include <QTest>

#include "config/monitor_drawing.h"

using namespace moravin;

namespace {

// A table of single pixels pins down what DrawMonitor returns, and the widget's grabbed image is
// then compared with that same drawing, block by block. The second test takes the drawing as its
// reference, so a wrong shape shows up only in the first. Both use the box and screen colours set
// here, the widget getting its box colour through the palette, so the expected values do not
// depend on a system theme.
const QRgb kBox = qRgb(0xd4, 0xd0, 0xc8);
// Three different channel values, so that a swap of red and blue would be noticed.
const QRgb kScreen = qRgb(0x10, 0x20, 0x30);
const QRgb kSilver = qRgb(0xc0, 0xc0, 0xc0);
const QRgb kGray = qRgb(0x80, 0x80, 0x80);
const QRgb kWhite = qRgb(0xff, 0xff, 0xff);
const QRgb kBlackPixel = qRgb(0, 0, 0);
const QRgb kGreen = qRgb(0, 0x80, 0);

// x and y count from 0 at the top left; why goes into the failure message.
struct Expected {
    int x, y;
    QRgb colour;
    const char* why;
};

// The colours are the final ones, after later steps have painted over earlier ones: (101, 2) lies
// on the silver outline of step 2 but is white from step 6. Several edges are pinned by neighbours
// on both sides, such as x 167 still white and x 168 in the box colour on row 124.
const Expected kPixels[] = {
    {0, 0, kWhite, "step 5: white bands at the top and left"},
    {175, 1, kWhite, "step 5: the top band ends before x 176"},
    {176, 0, kBox, "step 5: its right edge is left out"},
    {1, 129, kWhite, "step 5: the left band reaches y 129"},
    {0, 130, kBox, "step 5: its bottom edge is left out"},
    {100, 2, kSilver, "step 2: the silver outline between the white dots"},
    {101, 2, kWhite, "step 6: white dots at odd x on row 2"},
    {100, 3, kWhite, "step 6: white dots at even x on row 3"},
    {101, 3, kBox, "step 6: none between them"},
    {2, 101, kWhite, "step 6: white dots at odd y on column 2"},
    {3, 100, kWhite, "step 6: white dots at even y on column 3"},
    {174, 3, kSilver, "step 2: the silver outline's right side"},
    {174, 2, kGray, "step 7: gray dots at even y on column 174"},
    {173, 3, kGray, "step 7: gray dots at odd y on column 173"},
    {6, 127, kGray, "step 7: gray dots at even x on row 127"},
    {5, 128, kGray, "step 7: gray dots at odd x on row 128"},
    {100, 129, kGray, "step 3: the gray base line"},
    {176, 130, kGray, "step 3: its right end"},
    {2, 131, kBlackPixel, "step 4: the black shadow line"},
    {174, 131, kBlackPixel, "step 4: its last pixel"},
    {175, 131, kBox, "step 4: its end point is left out"},
    {10, 5, kGray, "step 8: the gray frame's top left"},
    {165, 122, kGray, "step 8: its bottom right, inside the rectangle"},
    {11, 6, kBlackPixel, "step 9: the black frame"},
    {164, 121, kBlackPixel, "step 9: its bottom right"},
    {12, 7, kScreen, "step 10: the screen's top left"},
    {163, 120, kScreen, "step 10: its bottom right"},
    {10, 124, kWhite, "step 11: the white line below the screen"},
    {167, 124, kWhite, "step 11: the two white lines meet"},
    {168, 124, kBox, "step 11: the end point is left out"},
    {167, 5, kWhite, "step 11: the white right edge"},
    {100, 133, kGray, "step 12: the stand's gray top edge"},
    {121, 133, kBlackPixel, "step 14: the stand's black right edge"},
    {94, 133, kGray, "step 17: the black polyline leaves out its last point"},
    {70, 140, kBlackPixel, "step 14: the black line under the neck"},
    {90, 149, kGray, "step 15: the foot's gray outline"},
    {90, 154, kGray, "step 15: the foot's bottom"},
    {52, 152, kWhite, "step 16: the foot's white left edge"},
    {91, 133, kBlackPixel, "step 17: the black corner of the switch"},
    {101, 134, kGreen, "step 18: the power light"},
    {102, 135, kGreen, "step 18: its bottom right"},
    {103, 135, kBox, "step 18: two by two pixels only"},
};

}  // namespace

class MonitorDrawingTest : public QObject {
    Q_OBJECT
private slots:
    void theDrawingFollowsItsTable() {
        const QImage drawing = DrawMonitor(QColor(kBox), QColor(kScreen));
        // Checked first, because the loops below read as far as (194, 158).
        QCOMPARE(drawing.size(), QSize(195, 159));
        for (const Expected& e : kPixels) {
            // Masks out alpha, which the table does not judge.
            const QRgb got = drawing.pixel(e.x, e.y) & 0xFFFFFF;
            // The colour is padded to six hex digits, so green prints as 008000 and not 8000. The
            // first wrong pixel ends the test.
            QVERIFY2(got == (e.colour & 0xFFFFFF), qPrintable(QStringLiteral("(%1, %2) is #%3: %4")
                                                                  .arg(e.x)
                                                                  .arg(e.y)
                                                                  .arg(got, 6, 16, QChar('0'))
                                                                  .arg(e.why)));
        }
        // Nothing is drawn right of the base or below the foot.
        for (int y = 0; y < 159; ++y) QCOMPARE(drawing.pixel(190, y) & 0xFFFFFF, kBox & 0xFFFFFF);
        // Row 158 is the last of 159; column 190 above is a sample from the right margin, not the
        // last column, which is 194.
        for (int x = 0; x < 195; ++x) QCOMPARE(drawing.pixel(x, 158) & 0xFFFFFF, kBox & 0xFFFFFF);
    }

    // The widget shows the drawing whole, each pixel one block of device pixels.
    void theWidgetShowsItScaledByWholePixels() {
        MonitorDrawing widget;
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, QColor(kBox));
        widget.setPalette(palette);
        widget.setScreenColour(QColor(kScreen));
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // A grab 390 pixels wide gives ratio 2. One 293 wide also rounds to 2 but then fails the
        // size check, which wants 390, so only whole scales pass.
        const int ratio = qRound(shown.width() / 195.0);
        QCOMPARE(shown.size(), QSize(195 * ratio, 159 * ratio));
        const QImage drawing = DrawMonitor(QColor(kBox), QColor(kScreen));
        // Integer division maps each block to its source pixel: at ratio 2, device pixels (202,
        // 268) to (203, 269) all read (101, 134), part of the power light.
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != drawing.pixel(x / ratio, y / ratio))
                    QFAIL(
                        qPrintable(QStringLiteral("device pixel (%1, %2) differs").arg(x).arg(y)));
    }
};

// Qt needs the QApplication to exist before the first widget is built, which happens inside the
// second test.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    MonitorDrawingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "monitor_drawing_test.moc"
