// The preview window on the offscreen platform, its box a fake foreign window: the desktop
// thumbnail, the first step at once and then one every 5 seconds, the fixed picture, the wait
// for a box that is not yet shown, and the ways the preview ends (its box gone, a close
// request during set-up or in a step), always through the event loop's end.

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "saver/picture_surface.h"
#include "saver/scrform.h"

using namespace moravin;

namespace {

constexpr WindowHandle kBox = 4711;

struct Process : FakeProcess {
    QueueState queue;
    LoadingState loading;
    QTemporaryDir folder;

    // A sequential queue of solid-colour pictures, a green desktop and a shown box.
    explicit Process(const std::vector<QColor>& colours, ScreenSize box = {152, 114}) {
        startup.RunMode = ModePreview;
        startup.ParentWindow = kBox;
        startup.InstallFolder = folder.path().toStdString();
        startup.TempFolder = startup.InstallFolder;
        startup.QueueFileName = startup.InstallFolder + "/preview.qu3";
        platform.fakeTempFolder.folder = startup.InstallFolder;
        platform.fakeForeignWindows.windows[kBox] = {box, true};
        QImage desktop(1024, 768, QImage::Format_RGB32);
        desktop.fill(Qt::green);
        platform.fakeDesktop.desktop = desktop;

        QueueState making;
        LoadQueueFile(ctx, making);
        making.Header.SetDisplayOrder(1);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const std::string path =
                startup.InstallFolder + "/picture" + std::to_string(i) + ".png";
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(colours[i]);
            picture.save(QString::fromStdString(path));
            making.Header.SetEntryCount(int(i) + 1);
            making.Record.InitNewRecord(path, making.Header, 1024, 768);
            WriteImageRecord(ctx, making, AllocateSlot(making));
        }
        WriteQueueHeader(ctx, making);
    }
};

// Runs the event loop as main does, until the preview ends it (0) or ms pass (-1).
int runUntilEnd(int ms, const std::function<void()>& meanwhile = {}) {
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    limit.start(ms);
    if (meanwhile) QTimer::singleShot(0, &limit, meanwhile);
    return QCoreApplication::exec();
}

// The colour at the centre of what the preview shows, by its strongest channel.
QString centreColour(TLumoScrForm& form) {
    const QImage& shown = form.findChild<PictureSurface*>("picture1")->image();
    if (shown.isNull()) return "none";
    const QColor c = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    if (c.red() > 160 && c.green() < 90 && c.blue() < 90) return "red";
    if (c.green() > 160 && c.red() < 90 && c.blue() < 90) return "green";
    if (c.blue() > 160 && c.red() < 90 && c.green() < 90) return "blue";
    return c.name();
}

QTimer& timer1(TLumoScrForm& form) {
    return *form.findChild<QTimer*>("Timer1");
}

}  // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QCoreApplication::processEvents(); }

    void showsTheDesktopThenTheQueueStepAtOnceThenEveryFiveSeconds() {
        Process p({Qt::red, Qt::blue}, {200, 150});
        TLumoScrForm form(p.ctx, p.queue, p.loading);
        QCOMPARE(form.size(), QSize(200, 150));
        QVERIFY(!form.isVisible());  // set up from the event loop
        QTRY_VERIFY(form.isVisible());
        QVERIFY(p.platform.fakeWindows.windowExists("TLumoScrForm", "LumoScrForm"));
        // The desktop thumbnail, 152 x 114 at the top-left corner, before any picture.
        const QImage& shown = form.findChild<PictureSurface*>("picture1")->image();
        QCOMPARE(shown.size(), QSize(200, 150));
        QCOMPARE(shown.pixelColor(70, 50), QColor(Qt::green));
        QCOMPARE(shown.pixelColor(151, 113), QColor(Qt::green));
        QVERIFY(shown.pixelColor(180, 130) != QColor(Qt::green));
        QVERIFY(timer1(form).isActive());
        QCOMPARE(timer1(form).interval(), kFirstStepInterval);

        QTRY_COMPARE(centreColour(form), QString("red"));
        QCOMPARE(timer1(form).interval(), kStepInterval);
        QVERIFY(timer1(form).isActive());
        form.Timer1Timer();
        QCOMPARE(centreColour(form), QString("blue"));
        form.Timer1Timer();
        QCOMPARE(centreColour(form), QString("red"));
        QCOMPARE(p.queue.CurrentPosition, 1);
        QVERIFY(p.platform.fakeSound.log.empty());  // the preview plays no sound
    }

    void aFixedPictureIsShownOnceAndKept() {
        Process p({Qt::red, Qt::blue});
        p.store.WriteSetting("EnterTimer", "Off");
        TLumoScrForm form(p.ctx, p.queue, p.loading);
        QTRY_COMPARE(centreColour(form), QString("red"));
        for (int step = 0; step < 3; ++step) form.Timer1Timer();
        QCOMPARE(centreColour(form), QString("red"));
        QCOMPARE(p.queue.CurrentPosition, 1);
    }

    void anEmptyQueueLeavesTheDesktopThumbnailAndStopsStepping() {
        Process p({});
        TLumoScrForm form(p.ctx, p.queue, p.loading);
        QTRY_VERIFY(form.isVisible());
        QTRY_VERIFY(!timer1(form).isActive());
        QCOMPARE(centreColour(form), QString("green"));
    }

    void aBoxNotYetShownIsWaitedFor() {
        Process p({Qt::red});
        p.platform.fakeForeignWindows.windows[kBox].visible = false;
        TLumoScrForm form(p.ctx, p.queue, p.loading);
        QTest::qWait(150);
        QVERIFY(!form.isVisible());
        QVERIFY(!timer1(form).isActive());
        QCOMPARE(p.queue.Header.EntryCount(), 0);  // the queue is not loaded yet
        p.platform.fakeForeignWindows.windows[kBox].visible = true;
        QTRY_COMPARE(centreColour(form), QString("red"));
        QVERIFY(form.isVisible());
    }

    void aStepThatFailsIsForgottenAndTheNextOneShows() {
        Process p({Qt::red, Qt::blue});
        // The thumbnail cannot be handed over: the engine throws in the middle of the step,
        // with the full picture already in the main buffer.
        p.platform.fakeTempFolder.folder = p.startup.InstallFolder + "/gone";
        p.startup.TempFolder = p.platform.fakeTempFolder.folder;
        TLumoScrForm form(p.ctx, p.queue, p.loading);
        QTRY_COMPARE(timer1(form).interval(), kStepInterval);  // the first step ran
        timer1(form).stop();
        QCOMPARE(centreColour(form), QString("green"));
        QVERIFY(!p.flags.ChoosingPicture && !p.flags.LoadingControls && !p.flags.Presenting &&
                !p.queue.QueueFileBusy);
        p.platform.fakeTempFolder.folder = p.startup.InstallFolder;
        p.startup.TempFolder = p.startup.InstallFolder;
        form.Timer1Timer();
        QCOMPARE(centreColour(form), QString("blue"));  // the next picture, not the failed one
    }

    // Every end of the preview: the event loop ends with 0 and Closing is set.
    void endsWhenToldOrWhenTheBoxGoes_data() {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("pictureShown");
        QTest::newRow("box gone before creation") << "before" << false;
        QTest::newRow("box gone while waiting for it") << "waiting" << false;
        QTest::newRow("close request while the queue loads") << "loading" << false;
        QTest::newRow("box gone while the queue loads") << "loading-box" << false;
        QTest::newRow("box gone during the show") << "show" << true;
        QTest::newRow("queue file unusable") << "unusable" << false;
    }
    void endsWhenToldOrWhenTheBoxGoes() {
        QFETCH(QString, when);
        QFETCH(bool, pictureShown);
        Process p({Qt::red, Qt::blue});
        auto& boxes = p.platform.fakeForeignWindows.windows;
        auto& pump = p.platform.fakeEventPump;
        if (when == "before") boxes.clear();
        if (when == "waiting") boxes[kBox].visible = false;
        // The list fill lets messages run after its first record: a close arrives there.
        if (when == "loading") pump.scriptAt(1, [&] { p.flags.Closing = true; });
        if (when == "loading-box") pump.scriptAt(1, [&] { boxes.clear(); });
        if (when == "unusable")
            p.startup.QueueFileName = p.startup.InstallFolder + "/no/such/folder/q.qu3";

        TLumoScrForm form(p.ctx, p.queue, p.loading);
        const int result = runUntilEnd(3000, [&] {
            if (when == "waiting") boxes.clear();
            if (when == "show") QTimer::singleShot(300, [&] { boxes.clear(); });
        });
        QCOMPARE(result, 0);
        QVERIFY(p.flags.Closing);
        QVERIFY(!timer1(form).isActive());
        QCOMPARE(centreColour(form) == "red", pictureShown);
    }

    void aCloseDuringAStepEndsTheLoopWithoutFreeingTheWindowUnderIt() {
        Process p({Qt::red, Qt::blue});
        auto* form = new TLumoScrForm(p.ctx, p.queue, p.loading);
        QPointer<TLumoScrForm> alive(form);
        QTRY_COMPARE(centreColour(*form), QString("red"));
        timer1(*form).stop();
        p.platform.fakeEventPump.script([&] { form->close(); });
        const int result = runUntilEnd(3000, [&] { form->Timer1Timer(); });
        QCOMPARE(result, 0);
        QVERIFY(alive);
        QVERIFY(p.flags.Closing && p.flags.StopShow);
        QCOMPARE(centreColour(*form), QString("red"));  // the step stopped before presenting
        // Outside a step a close frees it, as closing frees every main window.
        form->close();
        QTRY_VERIFY(!alive);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    PreviewWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "preview_window_test.moc"
