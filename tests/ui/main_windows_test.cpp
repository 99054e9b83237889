// The main windows on the offscreen platform: class names and titles that the
// running-instance checks find, no task-bar entry, settings loaded on creation, errors that
// escape an event handler shown as a message box.

#include <QCloseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <QTemporaryDir>

#include <stdexcept>

#include "app/guarded_application.h"
#include "app/main_window.h"
#include "app/startup_checks.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "saver/monitor_show_window.h"
#include "saver/ssaver.h"

#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

using namespace moravin;

namespace {

// What one test needs to run a main window: the fake process with a queue and loading state of its
// own, so nothing carries over between tests. The temporary folder holds the queue file and its
// pictures and goes with the struct.
struct Process : FakeProcess {
    QueueState queue;
    LoadingState loading;
    QTemporaryDir queueFolder;

    // A queue file holding one picture that exists, or none.
    void useQueueWithOnePicture(bool withPicture = true) {
        // The paths are set before the queue file is first loaded, so that it is made in the
        // temporary folder.
        startup.InstallFolder = queueFolder.path().toStdString();
        startup.TempFolder = startup.InstallFolder;
        startup.QueueFileName = startup.InstallFolder + "/one.qu3";
        const std::string picture = startup.InstallFolder + "/red.png";
        QImage red(64, 48, QImage::Format_RGB32);
        red.fill(Qt::red);
        red.save(QString::fromStdString(picture));
        // A separate state is used for writing, so the process's own queue stays untouched until
        // the window under test loads the file.
        QueueState making;
        LoadQueueFile(ctx, making);
        // Leaves the picture on disk but no entry in the queue, which is the case of the empty
        // queue.
        if (!withPicture) return;
        // The count is raised in memory before the record is made and given its slot; the header
        // goes to the file last, once the record it counts has been written.
        making.Header.SetEntryCount(1);
        making.Record.InitNewRecord(picture, making.Header, 1024, 768);
        WriteImageRecord(ctx, making, AllocateSlot(making));
        WriteQueueHeader(ctx, making);
    }

    // Adds a picture of this colour to the queue file.
    void addPicture(QColor colour) {
        QueueState making;
        // Loads what is already in the file, so the new picture is added to the entries instead of
        // replacing them.
        LoadQueueFile(ctx, making);
        // name() gives "#00ff00" for green and mid(1) drops the hash, so the file is 00ff00.png. A
        // colour used twice would write the same file again but still add an entry.
        const std::string picture =
            startup.InstallFolder + "/" + colour.name().mid(1).toStdString() + ".png";
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        image.save(QString::fromStdString(picture));
        making.Header.SetEntryCount(making.Header.EntryCount() + 1);
        making.Record.InitNewRecord(picture, making.Header, 1024, 768);
        WriteImageRecord(ctx, making, AllocateSlot(making));
        WriteQueueHeader(ctx, making);
    }
};

// A monitor plugged in beside the offscreen platform's own.
class PluggedScreen : public QPlatformScreen {
public:
    explicit PluggedScreen(QRect geometry) : geometry_(geometry) {}
    // Geometry, depth and format are the functions that QPlatformScreen leaves for a subclass to
    // supply.
    QRect geometry() const override { return geometry_; }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_RGB32; }

private:
    QRect geometry_;
};

// Stands for a handler that fails: a User event makes it throw, while other events go on to
// QObject as usual.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw RegistryWriteError("Failed to set data for 'SCTime'");
        return QObject::event(e);
    }
};

}  // namespace

class MainWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void eachModeCreatesItsWindowWithClassAndTitle_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("title");
        QTest::newRow("configuration") << int(ModeConfigure) << "TConfig"
                                       << "Moravin Image Screen Saver";
        QTest::newRow("saver") << int(ModeSaver) << "TLumoSaverForm"
                               << "LumoSaverForm";
    }
    void eachModeCreatesItsWindowWithClassAndTitle() {
        QFETCH(int, mode);
        QFETCH(QString, className);
        QFETCH(QString, title);
        Process p;
        p.startup.RunMode = mode;
        // Stored as text before the window is created; the number 33 in PictureSeconds afterwards
        // shows that creation read it.
        p.store.WriteSetting("SCTime", "33");
        p.useQueueWithOnePicture();
        // QPointer turns null when the window is deleted, which is how these tests see that
        // closing has freed it.
        QPointer<QWidget> window = CreateMainWindow(p.ctx, p.queue, p.loading);
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        // Looked up by class and title among the fake's windows, apart from Qt's own title: the
        // saver is found as "LumoSaverForm" while its windowTitle() starts with "Moravin".
        QVERIFY(p.platform.fakeWindows.windowExists(className.toStdString(), title.toStdString()));
        // What a task list or a compositor shows is the program's name, never a class name.
        QVERIFY(window->windowTitle().startsWith("Moravin"));
        QCOMPARE(p.settings.PictureSeconds, 33);  // the saver settings are loaded on creation
        QVERIFY(p.platform.fakeWindows.isHiddenFromTaskbar(*window->windowHandle()));
        window->close();
        QTRY_VERIFY(!window);  // closing frees the window, which ends the process's loop
        QVERIFY(!p.platform.fakeWindows.windowExists(className.toStdString(), title.toStdString()));
    }

    void closingSaverNoLongerCountsAsRunningAndRestoresTheCursor() {
        Process p;
        p.startup.RunMode = ModeSaver;
        p.useQueueWithOnePicture();
        QPointer<QWidget> window = CreateMainWindow(p.ctx, p.queue, p.loading);
        // The show starts from the event loop some time after creation, so the flag is waited for
        // before anything else is checked.
        QTRY_VERIFY(p.flags.SaverActive);
        QVERIFY(p.platform.fakeWindows.windowExists(kSaverClass, kSaverTitle));
        QVERIFY(p.platform.fakeCursor.blank());
        QCOMPARE(p.platform.fakeDesktop.runningHistory, std::vector<bool>{true});
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(p.flags.Closing);
        // The key may already have led to the window being freed. If it is still there, it must be
        // known by the closing title alone, so that a search for a running saver no longer finds
        // it.
        if (window) {
            QVERIFY(p.platform.fakeWindows.windowExists(kSaverClass, kSaverClosingTitle));
            QVERIFY(!p.platform.fakeWindows.windowExists(kSaverClass, kSaverTitle));
        }
        QTRY_VERIFY(!window);
        QVERIFY(!p.platform.fakeCursor.blank());
        // The desktop is told exactly once that the saver runs and once that it has ended; a
        // repeated call would lengthen the history.
        QCOMPARE(p.platform.fakeDesktop.runningHistory, (std::vector<bool>{true, false}));
    }

    // Unmanaged and on top on a bare X server; where a manager or compositor runs, a request
    // for full screen, which also puts the window above that desktop's panels.
    void saverCoversItsScreenInThePlatformsStyle_data() {
        QTest::addColumn<bool>("bypass");
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("bare X server") << true << false;
        QTest::newRow("managed or Wayland") << false << true;
    }
    void saverCoversItsScreenInThePlatformsStyle() {
        QFETCH(bool, bypass);
        QFETCH(bool, fullScreen);
        Process p;
        p.startup.RunMode = ModeSaver;
        p.useQueueWithOnePicture();
        // Set before the window is created, because the style decides the flags and state it is
        // shown with.
        p.platform.fakeWindows.cover = ScreenCoverStyle{bypass, fullScreen};
        QPointer<QWidget> window = CreateMainWindow(p.ctx, p.queue, p.loading);
        QTRY_VERIFY(p.flags.SaverActive);
        QCOMPARE(window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint), bypass);
        QCOMPARE(window->windowState().testFlag(Qt::WindowFullScreen), fullScreen);
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        // Holds for both styles: without a window manager nobody else would place the window, so
        // it has to take the screen's geometry itself.
        QCOMPARE(window->geometry(), QGuiApplication::primaryScreen()->geometry());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(!window);
    }

    // Where the compositor offers an overlay, the saver's window is drawn into it, output by
    // output, and the overlay's input ends the saver as the window's own would.
    void saverDrawsIntoTheOverlayAndTakesItsInput() {
        Process p;
        p.startup.RunMode = ModeSaver;
        p.store.WriteSetting("EffectDelay", "0");
        p.useQueueWithOnePicture();
        // The offer must be in place before creation, since the overlay is expected to be running
        // once the saver is active.
        p.platform.fakeOverlay.offered = true;
        QPointer<QWidget> window = CreateMainWindow(p.ctx, p.queue, p.loading);
        QTRY_VERIFY(p.flags.SaverActive);
        QVERIFY(p.platform.fakeOverlay.running);
        QTRY_VERIFY(p.platform.fakeOverlay.changes > 0);  // the first picture was drawn
        const std::string primary = QGuiApplication::primaryScreen()->name().toStdString();
        const QSize size = QGuiApplication::primaryScreen()->geometry().size();
        // The output is asked for by its screen's name, which is how the overlay finds the window
        // to draw from.
        const QImage shown = p.platform.fakeOverlay.paintOutput(primary, size);
        QCOMPARE(shown.pixelColor(size.width() / 2, size.height() / 2), QColor(Qt::red));
        // The corner may lie outside the picture, so it is compared with the window's own pixel
        // and not with a fixed colour.
        QCOMPARE(shown.pixelColor(0, 0), window->grab().toImage().pixelColor(0, 0));
        // An output the program has no window on yet is black, never left showing anything.
        QCOMPARE(p.platform.fakeOverlay.paintOutput("elsewhere", QSize(8, 8)).pixelColor(4, 4),
                 QColor(Qt::black));
        // The input arrives through the overlay and not as a Qt key event. The overlay must stop
        // within this call, while the window may take some turns of the event loop to go.
        p.platform.fakeOverlay.input.keyDown();
        QVERIFY(!p.platform.fakeOverlay.running);  // gone the moment the saver starts to close
        QTRY_VERIFY(!window);
    }

    // A monitor plugged in during the show is covered (black, or a show of its own with
    // "AllMonitors"); unplugged, its window goes and the show goes on.
    void monitorsPluggedInAndOutDuringTheShow_data() {
        QTest::addColumn<bool>("allMonitors");
        QTest::newRow("black cover") << false;
        QTest::newRow("a show of its own") << true;
    }
    void monitorsPluggedInAndOutDuringTheShow() {
        QFETCH(bool, allMonitors);
        Process p;
        p.startup.RunMode = ModeSaver;
        p.store.WriteSetting("AllMonitors", allMonitors ? "True" : "False");
        p.useQueueWithOnePicture();
        QPointer<QWidget> window = CreateMainWindow(p.ctx, p.queue, p.loading);
        QTRY_VERIFY(p.flags.SaverActive);
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        // right() is the last column inside the rectangle, so one is added to avoid an overlap: a
        // screen 800 wide at 0 ends at 799 and the new one starts at 800. The pointer passes to Qt
        // in the next call.
        auto* plugged = new PluggedScreen(QRect(primary.right() + 1, 0, 640, 480));
        QWindowSystemInterface::handleScreenAdded(plugged);
        // Searches the saver window's children for a visible cover on the new screen. The platform
        // handle is compared because the test holds the platform screen and not the QScreen made
        // for it.
        auto coverOf = [&]() -> QPointer<MonitorCover> {
            for (MonitorCover* cover : window->findChildren<MonitorCover*>())
                if (cover->coveredScreen() && cover->coveredScreen()->handle() == plugged &&
                    cover->isVisible())
                    return cover;
            return nullptr;
        };
        QPointer<MonitorCover> cover = coverOf();
        // Checked without waiting, so the cover has to be up by the time the screen has been
        // announced.
        QVERIFY(cover);
        QCOMPARE(cover->geometry(), plugged->geometry());
        // The cast succeeds just for a cover that runs a show; with the setting off, a plain cover
        // is expected.
        QCOMPARE(bool(qobject_cast<MonitorShowWindow*>(cover)), allMonitors);
        QWindowSystemInterface::handleScreenRemoved(plugged);  // frees it
        // Deleted or hidden will both do. The plugged screen is freed by now, so its pointer must
        // not be followed from here on.
        QTRY_VERIFY(!cover || cover->isHidden());
        // Gives a delayed reaction to the removal time to happen, so that a saver closing by
        // mistake would be noticed.
        QTest::qWait(100);
        QVERIFY(window);
        QVERIFY(p.flags.SaverActive && !p.flags.Closing);
        window->close();
        QTRY_VERIFY(!window);
    }

    void saverWithAnEmptyQueueSaysSoAndCloses() {
        Process p;
        p.startup.RunMode = ModeSaver;
        p.useQueueWithOnePicture(false);
        QPointer<QWidget> window = CreateMainWindow(p.ctx, p.queue, p.loading);
        // Nothing closes the window from outside here: the saver has to end by itself after its
        // message.
        QTRY_VERIFY(!window);
        QCOMPARE(p.platform.fakeDialogs.texts(),
                 std::vector<std::string>{
                     "There are no files in the Moravin queue. Configure the screen saver first."});
        QVERIFY(!p.platform.fakeCursor.blank());
    }

    void greenTimeKeepsThePictureShownAfterItsMinutes() {
        Process p;
        p.startup.RunMode = ModeSaver;
        p.useQueueWithOnePicture();
        // A second picture is needed, since a queue of one would give the show no other position
        // to move to.
        p.addPicture(Qt::green);
        p.store.WriteSetting("SCTime", "1");
        p.store.WriteSetting("EffectDelay", "0");
        p.store.WriteSetting("UseGreenTime", "True");
        p.store.WriteSetting("GreenTime", "1");
        // Built directly instead of through CreateMainWindow, so that the test can pass the last
        // arguments itself and reach controller() through the form's own type.
        QPointer<TLumoSaverForm> saver =
            new TLumoSaverForm(p.ctx, p.queue, p.loading, nullptr, 300);
        QTRY_VERIFY(saver->controller().state().ChangingStopped);
        // Read after the changing has stopped, so that a picture change before that moment does
        // not count.
        const int shownWhenStopped = p.queue.CurrentPosition;
        // With SCTime at 1 second, 2.5 seconds cover two changes that would have happened had the
        // show gone on.
        QTest::qWait(2500);  // two picture periods
        QCOMPARE(p.queue.CurrentPosition, shownWhenStopped);
        QVERIFY(shownWhenStopped >= 1);
        saver->close();
        QTRY_VERIFY(!saver);
    }

    void errorsEscapingAnEventHandlerAreShown() {
        // The cast is valid only because main() below creates a GuardedApplication.
        auto* app = static_cast<GuardedApplication*>(QCoreApplication::instance());
        FakeDialogs dialogs;
        // The application keeps a pointer to this local object, so it is set back to null further
        // down, before the object goes out of scope.
        app->setDialogs(&dialogs);
        Thrower thrower;
        QEvent event(QEvent::User);
        // sendEvent() passes through the application's notify(), where the exception is caught.
        // The event then counts as not handled, hence false, and the test runs on.
        QCOMPARE(QCoreApplication::sendEvent(&thrower, &event), false);
        app->setDialogs(nullptr);
        QCOMPARE(dialogs.messages.size(), std::size_t(1));
        // The box shows the exception's own text, with the program's name as its caption.
        QCOMPARE(dialogs.messages[0].text, std::string("Failed to set data for 'SCTime'"));
        QCOMPARE(dialogs.messages[0].caption, std::string("Moravin Image Screen Saver"));
    }
};

// Written out instead of using QTEST_MAIN, which would create a plain QApplication that does not
// catch exceptions from event handlers. The result of qExec() becomes the exit code, zero when all
// tests pass.
int main(int argc, char** argv) {
    GuardedApplication app(argc, argv);
    MainWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_windows_test.moc"
