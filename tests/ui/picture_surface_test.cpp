// The picture surface on a scaled display (QT_SCALE_FACTOR 2 unless the environment sets
// another): it reports its size in device pixels and paints its image one pixel per device
// pixel, neither zoomed nor cropped; the background fills only what the image does not cover;
// its window's memory can be made ready before the first paint.

#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QBackingStore>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "saver/picture_surface.h"
#include "saver/window_memory.h"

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

    // The saver's window memory is made ready before its first paint: every page of the
    // backing store is there, the store has the window's size, and the paint is as before.
    void theWindowMemoryIsReadyBeforeTheFirstPaint() {
        PictureSurface surface;
        surface.resize(800, 600);
        surface.image() = Noise(surface.deviceSize());
        surface.winId();
        const QImage* memory = nullptr;
        {
            WindowMemory ready;
            ready.prepare(surface);
            surface.backingStore()->beginPaint(QRegion());
            QPaintDevice* device = surface.backingStore()->paintDevice();
            QVERIFY(device && device->devType() == QInternal::Image);
            memory = static_cast<const QImage*>(device);
            QCOMPARE(memory->size(), surface.deviceSize());
            surface.backingStore()->endPaint();
        }  // the worker is done
        const long page = sysconf(_SC_PAGESIZE);
        const auto begin = reinterpret_cast<std::uintptr_t>(memory->constBits()) / page * page;
        const auto end = reinterpret_cast<std::uintptr_t>(memory->constBits()) +
                         std::uintptr_t(memory->sizeInBytes());
        std::vector<unsigned char> resident((end - begin + page - 1) / page);
        QCOMPARE(mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()), 0);
        QVERIFY2(
            std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }),
            "a page of the backing store is not there yet");

        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        QVERIFY(surface.grab().toImage().convertToFormat(QImage::Format_RGB32) == surface.image());
    }
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    PictureSurfaceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "picture_surface_test.moc"
