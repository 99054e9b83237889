// The picture surface on a scaled display (QT_SCALE_FACTOR 2 unless the environment sets
// another): it reports its size in device pixels and paints its image one pixel per device
// pixel, neither zoomed nor cropped; the background fills only what the image does not cover.

#include <QApplication>
#include <QTest>

#include <cmath>
#include <random>

#include "saver/picture_surface.h"

using namespace moravin;

namespace {

QImage Noise(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    std::mt19937 random(3);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
    return image;
}

}  // namespace

class PictureSurfaceTest : public QObject {
    Q_OBJECT
private slots:
    void paintsTheImageOnePixelPerDevicePixel() {
        PictureSurface surface;
        surface.resize(100, 80);
        const qreal ratio = surface.devicePixelRatioF();
        QVERIFY2(ratio > 1, "the test runs on a scaled display");
        const QSize device(int(std::lround(100 * ratio)), int(std::lround(80 * ratio)));
        QCOMPARE(surface.deviceSize(), device);

        surface.image() = Noise(device);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        const QImage shown = surface.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), device);
        QVERIFY(shown == surface.image());
    }

    void theBackgroundFillsOnlyWhatTheImageLeaves() {
        PictureSurface surface;
        surface.resize(100, 80);
        surface.setBackground(Qt::blue);
        const QSize device = surface.deviceSize();
        // The left half in device pixels: the right half is background.
        surface.image() = Noise(QSize(device.width() / 2, device.height()));
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        const QImage shown = surface.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(shown.copy(0, 0, device.width() / 2, device.height()) == surface.image());
        QCOMPARE(shown.pixelColor(device.width() - 1, device.height() - 1), QColor(Qt::blue));
    }

    void deviceAndWidgetRectanglesCoverEachOther() {
        struct Case {
            QRect device;
            qreal ratio;
            QRect logical;
        };
        const Case cases[] = {
            {QRect(0, 0, 200, 160), 2, QRect(0, 0, 100, 80)},
            {QRect(3, 5, 1, 7), 2, QRect(1, 2, 1, 4)},         // odd edges round outwards
            {QRect(10, 0, 1, 150), 1.5, QRect(6, 0, 2, 100)},  // a one-pixel column at 1.5
        };
        for (const Case& c : cases) {
            const QRect logical = LogicalRect(c.device, c.ratio);
            QCOMPARE(logical, c.logical);
            QVERIFY(DeviceRect(logical, c.ratio).contains(c.device));
        }
    }
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    PictureSurfaceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "picture_surface_test.moc"
