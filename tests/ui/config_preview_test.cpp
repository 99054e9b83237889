// The configuration window's preview on the offscreen platform: the first paint starts it,
// the timer's periods, a running saver and the fixed-image mode hold it, the display's depth
// is followed.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config/configunit.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "saver/picture_surface.h"

using namespace moravin;

namespace {

// One process with its own temporary folder, settings store and queue file. Tests change queue and
// flags after the window has opened and expect the window to notice, so a Process is declared
// before its Window and outlives it.
struct Process : FakeProcess {
    QueueState queue;
    LoadingState loading;
    QTemporaryDir folder;

    Process() {
        startup.RunMode = ModeConfigure;
        startup.InstallFolder = folder.path().toStdString();
        startup.TempFolder = startup.InstallFolder;
        startup.QueueFileName = startup.InstallFolder + "/preview.qu3";
        store.WriteSetting(setting::ChangeEffect, "1");
        store.WriteSetting(setting::EffectDelay, "0");
        QueueState making;
        LoadQueueFile(ctx, making);
    }
    void addPicture(QColor colour) {
        // The file is named after the colour, so red becomes ff0000.png. Adding one colour twice
        // in a process writes the same file again and gives the queue two entries for it.
        const std::string picture =
            startup.InstallFolder + "/" + colour.name().mid(1).toStdString() + ".png";
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        image.save(QString::fromStdString(picture));
        addEntry(picture);
    }
    // A file that is there but is no picture (still being written, or damaged).
    void addUnreadablePicture() {
        const std::string picture = startup.InstallFolder + "/unreadable.png";
        QFile file(QString::fromStdString(picture));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\n and then nothing of a picture");
        file.close();
        addEntry(picture);
    }
    // The queue file is read back into a local state, so entries pile up in the file and the queue
    // member stays as it was. The raised count stays in memory until the header is written, after
    // the record it accounts for.
    void addEntry(const std::string& picture) {
        QueueState making;
        LoadQueueFile(ctx, making);
        making.Header.SetEntryCount(making.Header.EntryCount() + 1);
        making.Record.InitNewRecord(picture, making.Header, 1024, 768);
        WriteImageRecord(ctx, making, AllocateSlot(making));
        WriteQueueHeader(ctx, making);
    }
};

// Opens the window and waits until the preview can be stepped. Nothing here calls show, so the
// wait for exposure relies on the window showing itself when it is constructed.
struct Window {
    explicit Window(Process& p) : window(new TConfig(p.ctx, p.queue, p.loading)) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        timer = window->findChild<QTimer*>("Timer1");
        QVERIFY(timer);
        // The first paint fills the list and starts the timer.
        QTRY_VERIFY(timer->isActive());
    }
    ~Window() {
        // The QPointer turns null if the window is destroyed before this, and the close is then
        // skipped.
        if (window) window->close();
    }
    QRgb centre() {
        auto* screen = window->findChild<PictureSurface*>("picture1");
        // At a pixel ratio of 1 the screen is 152x114, so (76, 57) is its middle; at 2 the point
        // still lies inside the image. The mask drops the alpha byte, so the result compares
        // directly with a value such as 0x112233.
        return screen->image().pixel(76, 57) & 0xFFFFFF;
    }
    QPointer<TConfig> window;
    QTimer* timer = nullptr;
};

// Stored thumbnails are JPEG: a colour comes back near, not exactly.
enum Seen { Other, Red, Blue, Green };
// One channel must be above 200 with the other two below 40. The desktop colour 0x112233 is (17,
// 34, 51) and gives Other, so it cannot pass for a picture.
Seen seen(QRgb c) {
    if (qRed(c) > 200 && qGreen(c) < 40 && qBlue(c) < 40) return Red;
    if (qBlue(c) > 200 && qGreen(c) < 40 && qRed(c) < 40) return Blue;
    if (qGreen(c) > 200 && qRed(c) < 40 && qBlue(c) < 40) return Green;
    return Other;
}

}  // namespace

// Each slot builds its own process and window and steps the preview by calling Timer1Timer
// directly, so no test waits out a timer period. Because the class is declared in a source file,
// its moc output is included at the end.
class ConfigPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void anEmptyQueueKeepsTheDesktopAndTheFirstInterval() {
        Process p;
        // The desktop is set before the window is built, since the first paint already draws it.
        p.platform.fakeDesktop.desktop = QImage(1024, 768, QImage::Format_RGB32);
        p.platform.fakeDesktop.desktop.fill(QColor(0x11, 0x22, 0x33));
        Window w(p);
        QCOMPARE(w.timer->interval(), kPreviewFirstInterval);
        QCOMPARE(w.centre(), QRgb(0x112233));
        // With nothing to show, a tick must leave both the image and the first interval alone; the
        // longer step interval belongs to a picture that was shown.
        w.window->Timer1Timer();
        QCOMPARE(w.timer->interval(), kPreviewFirstInterval);
        QCOMPARE(w.centre(), QRgb(0x112233));
    }

    // Run as it is and, by the test command, at QT_SCALE_FACTOR=2: the preview screen is drawn
    // in device pixels, the desktop and the picture across the whole of it.
    void thePreviewFillsItsScreenInDevicePixels() {
        Process p;
        p.platform.fakeDesktop.desktop = QImage(1024, 768, QImage::Format_RGB32);
        p.platform.fakeDesktop.desktop.fill(QColor(0x11, 0x22, 0x33));
        p.addPicture(Qt::red);
        Window w(p);
        auto* screen = w.window->findChild<PictureSurface*>("picture1");
        const QSize device = screen->deviceSize();
        QCOMPARE(screen->image().size(), device);
        // Two pixels in from the bottom right corner, (150, 112) on a 152x114 screen. At a ratio
        // of 2 the image is 304x228 and the corner (302, 226), which drawing at the logical size
        // would not reach.
        const QPoint corner(device.width() - 2, device.height() - 2);
        QCOMPARE(screen->image().pixel(corner) & 0xFFFFFF, QRgb(0x112233));
        w.window->Timer1Timer();
        QCOMPARE(screen->image().size(), device);
        QCOMPARE(seen(screen->image().pixel(corner)), Red);
    }

    void eachTickShowsTheNextPictureThenWaitsFiveSeconds() {
        Process p;
        p.addPicture(Qt::red);
        p.addPicture(Qt::blue);
        Window w(p);
        w.window->Timer1Timer();
        QCOMPARE(seen(w.centre()), Red);
        QCOMPARE(w.timer->interval(), kPreviewStepInterval);
        w.window->Timer1Timer();
        QCOMPARE(seen(w.centre()), Blue);
    }

    void aRunningSaverOrTheAnimationSwitchedOffHoldsThePreview() {
        Process p;
        p.addPicture(Qt::red);
        p.addPicture(Qt::blue);
        Window w(p);
        w.window->Timer1Timer();
        QCOMPARE(seen(w.centre()), Red);
        // A window with the saver's class and title stands for a running saver. Blue would be
        // next, so red staying on the screen shows that the tick was held.
        p.platform.fakeWindows.addForeignWindow(kSaverFormClass, kSaverFormTitle);
        w.window->Timer1Timer();
        QCOMPARE(seen(w.centre()), Red);
        QCOMPARE(w.timer->interval(), kPreviewStepInterval);

        Process q;
        q.addPicture(Qt::red);
        q.store.WriteSetting(setting::ShowPreview, "False");
        Window off(q);
        // The colour is sampled first, because the check is that a tick changes nothing, whatever
        // the screen shows with the preview off.
        const QRgb before = off.centre();
        off.window->Timer1Timer();
        QCOMPARE(off.centre(), before);
    }

    void aFixedImageShowsOnceAndOnceMoreAfterTheTimerSettingChanges() {
        Process p;
        p.addPicture(Qt::red);
        p.addPicture(Qt::blue);
        p.store.WriteSetting(setting::EnterTimer, "Off");
        Window w(p);
        w.window->Timer1Timer();
        QCOMPARE(seen(w.centre()), Red);
        // Blue is waiting in the queue, so a second red shows that the step was held.
        w.window->Timer1Timer();
        QCOMPARE(seen(w.centre()), Red);
        auto click = [&](const char* name) {
            auto* b = w.window->findChild<QRadioButton*>(name);
            b->click();
        };
        // With the timer off option71 is already checked, and clicking a checked radio button
        // changes nothing. Going through option70 makes the second click a real change, which
        // allows one more picture; the queue has moved on, so that one is blue.
        click("option70");
        click("option71");
        w.window->Timer1Timer();
        QCOMPARE(seen(w.centre()), Blue);
    }

    // In fixed-image mode the one picture is one the preview shows: a step that shows none (a
    // file that does not load, the queue file or the controls busy elsewhere) leaves the next
    // step to try again, and the picture shown then stays.
    void aFixedImageIsTheFirstPictureShown() {
        const std::vector<std::pair<const char*, std::function<void(Process&)>>> cases = {
            {"unreadable file", [](Process& p) { p.addUnreadablePicture(); }},
            {"queue file busy", [](Process& p) { p.queue.QueueFileBusy = true; }},
            {"controls loading", [](Process& p) { p.flags.LoadingControls = true; }},
        };
        for (const auto& [name, failFirstStep] : cases) {
            Process p;
            p.platform.fakeDesktop.desktop = QImage(1024, 768, QImage::Format_RGB32);
            p.platform.fakeDesktop.desktop.fill(QColor(0x11, 0x22, 0x33));
            p.store.WriteSetting(setting::EnterTimer, "Off");
            // The unreadable file has to be queued ahead of red and blue to be what the first step
            // meets. The other two cases are flags, set once the window is open so that the step
            // runs into them.
            const bool unreadable = std::string(name) == "unreadable file";
            if (unreadable) failFirstStep(p);
            p.addPicture(Qt::red);
            p.addPicture(Qt::blue);
            Window w(p);
            if (!unreadable) failFirstStep(p);
            w.window->Timer1Timer();
            // The desktop still showing means the first step drew no picture. With the unreadable
            // file first, the three steps give desktop, red, red: the failed step does not use up
            // the one picture allowed, and blue stays unseen.
            QVERIFY2(w.centre() == QRgb(0x112233), name);
            p.queue.QueueFileBusy = false;
            p.flags.LoadingControls = false;
            w.window->Timer1Timer();
            QVERIFY2(seen(w.centre()) == Red, name);
            QCOMPARE(w.timer->interval(), kPreviewStepInterval);
            w.window->Timer1Timer();
            QVERIFY2(seen(w.centre()) == Red, name);
        }
    }

    // A change of the timer setting while a step shows a picture asks for one more after it.
    void aTimerChangeDuringAStepShowsOneMoreAfterIt() {
        Process p;
        p.addPicture(Qt::red);
        p.addPicture(Qt::blue);
        p.addPicture(Qt::green);
        Window w(p);
        w.window->Timer1Timer();
        QCOMPARE(seen(w.centre()), Red);
        auto* fixed = w.window->findChild<QRadioButton*>("option71");
        FakeEventPump& pump = p.platform.fakeEventPump;
        // The count starts from the pump calls already made, so the click lands inside the next
        // step and not before it. The checked button after that step confirms that it ran there.
        pump.scriptAt(pump.processCalls + 2, [fixed] { fixed->click(); });
        w.window->Timer1Timer();
        QVERIFY(fixed->isChecked());
        QCOMPARE(seen(w.centre()), Blue);
        // Blue was already being shown when the setting changed, so it does not count as the one
        // more picture. Green does, and the tick after it holds green where a running preview
        // would have moved on.
        w.window->Timer1Timer();
        QCOMPARE(seen(w.centre()), Green);
        w.window->Timer1Timer();
        QCOMPARE(seen(w.centre()), Green);
    }

    // The screen's device size changes with the display's pixel ratio (the window moved to
    // another monitor): the fixed picture, which no step composes again, follows it.
    void aFixedImageFollowsTheScreensDeviceSize() {
        Process p;
        p.addPicture(Qt::red);
        p.store.WriteSetting(setting::EnterTimer, "Off");
        Window w(p);
        auto* screen = w.window->findChild<PictureSurface*>("picture1");
        w.window->Timer1Timer();
        QCOMPARE(seen(w.centre()), Red);
        // Doubling the widget's size changes its device size just as a new pixel ratio would.
        screen->resize(screen->size() * 2);
        w.window->Timer1Timer();
        const QSize device = screen->deviceSize();
        QCOMPARE(screen->image().size(), device);
        // On a 304x228 screen this is (300, 224), well outside an image left at 152x114, so red
        // here means the picture was drawn again at the new size.
        const QPoint corner(device.width() - 4, device.height() - 4);
        QCOMPARE(seen(screen->image().pixel(corner)), Red);
    }

    void aDisplayChangeToPaletteColoursDisablesDissolve() {
        Process p;
        p.platform.fakeScreens.bits = 16;
        Window w(p);
        auto* dissolve = w.window->findChild<QCheckBox*>("Check38");
        auto* notice = w.window->findChild<QLabel*>("Label4");
        QVERIFY(dissolve->isEnabled());
        p.platform.fakeScreens.bits = 8;
        // FormShow is called by hand to make the window read the colour depth again; changing the
        // fake's value alone sends it no signal.
        w.window->FormShow();
        QVERIFY(!dissolve->isEnabled());
        QVERIFY(notice->isVisible());
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ConfigPreviewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "config_preview_test.moc"
