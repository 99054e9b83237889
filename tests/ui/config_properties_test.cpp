// The image properties panel on the offscreen platform, driven as a user drives it: clicks
// and keys on the queue list, the tiling buttons and menu items. The queue file is checked in
// its bytes at the format's offsets (record of slot s at 25600 + s * 5120; Tiled at 260 of a
// record, DefaultTiled at 273 of the header).

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "config/configunit.h"
#include "config/delform.h"
#include "config/queue_list_model.h"
#include "config_fixture.h"
#include "imaging/file_age.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "settings/settings_catalogue.h"

using namespace moravin;

namespace {

using namespace moravin::uitest;

// The format is forced to JPEG whatever the name says, and an existing file is replaced. JPEG
// shifts colours slightly, so tests compare them with near().
void writePicture(const std::string& path, int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(QString::fromStdString(path), "JPG", 95));
}

// The picture's modification time set back to `seconds`, so that its stamp is what it was.
void setModified(const std::string& path, time_t seconds) {
    const utimbuf times{seconds, seconds};
    QCOMPARE(::utime(path.c_str(), &times), 0);
}
time_t modified(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

// Builds the queue file that a test's window will open. The making state lives as long as the
// process, so successive add() calls extend one queue, and entrySlots[k] is the file slot of the
// entry added as number k, which is also its line in the list.
struct Process : ConfigProcess {
    QueueState making;
    std::vector<int> entrySlots;

    Process() : ConfigProcess("panel.qu3") {
        platform.fakeTempFolder.folder = dir;
        // With the preview off no picture step changes the screen under the panel; the test of the
        // waiting preview switches it on again.
        store.WriteSetting(setting::ShowPreview, "False");
        LoadQueueFile(ctx, making);
    }
    std::string path(const std::string& name) { return dir + "/" + name; }
    // Appends an entry for the picture; with a thumbnail made as the show makes it when
    // `thumbnail` is set. `tweak` changes the record before it is written.
    int add(const std::string& picture, bool thumbnail = false,
            const std::function<void(ImageRecord&)>& tweak = {}) {
        making.Header.SetEntryCount(making.Header.EntryCount() + 1);
        making.Record.InitNewRecord(picture, making.Header, 1024, 768);
        // The thumbnail is captured before the tweak runs, so a test can overwrite what the new
        // record or the capture has put in, and the record is written once with both in it.
        if (thumbnail) {
            PictureBuffer source, work;
            LoadPictureChecked(ctx, source, picture);
            CaptureThumbnail(ctx, making, loading, source, work);
        }
        if (tweak) tweak(making.Record);
        const int slot = AllocateSlot(making);
        WriteImageRecord(ctx, making, slot);
        entrySlots.push_back(slot);
        return slot;
    }
    // add() writes records alone. The entry count and the defaults a test sets on making.Header
    // reach the file here, so this comes after the last add() and before the window opens.
    void save() { WriteQueueHeader(ctx, making); }
    Bytes record(int slot) { return recordBytes(startup.QueueFileName, slot); }
    Bytes header() {
        Bytes b = readBytes(startup.QueueFileName);
        // Keeps the bytes in front of slot 0. Records follow from there: slot 2 starts at 25600 +
        // 2 * 5120 = 35840, and its Tiled byte is at 36100.
        b.resize(25600);
        return b;
    }
};

// Opens the window on a saved queue and offers the user's actions and the panel's contents by
// object name. The lookups are used without a null check, so a name has to exist in the window.
struct Window {
    explicit Window(Process& p) : window(new TConfig(p.ctx, p.queue, p.loading)) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        list = window->findChild<QTreeView*>("lstqueue");
        QTRY_VERIFY(window->findChild<QTimer*>("Timer1")->isActive());
    }
    ~Window() {
        if (window) window->close();
    }
    QString text(const char* label) { return window->findChild<QLabel*>(label)->text(); }
    // The path line shows the picture's path, whole or shortened to the line with "...".
    bool showsPath(const std::string& path) {
        // The tooltip must hold the whole path even when the line is shortened. For a shortened
        // line the part after the last "..." has to end the path: "/tmp/.../photo.jpg" is compared
        // by "/photo.jpg".
        const QString shown = text("label16"), whole = QString::fromStdString(path);
        if (label("label16")->toolTip() != whole) return false;
        if (shown == whole) return true;
        return shown.contains("...") && whole.endsWith(shown.section("...", -1));
    }
    QString title() { return window->findChild<QGroupBox*>("Frame1")->title(); }
    QRadioButton* radio(const char* name) { return window->findChild<QRadioButton*>(name); }
    QAction* action(const char* name) { return window->findChild<QAction*>(name); }
    QWidget* widget(const char* name) { return window->findChild<QWidget*>(name); }
    QLabel* label(const char* name) { return window->findChild<QLabel*>(name); }
    // A click on a line, with the modifiers held; the panel follows the release.
    void click(int row, Qt::KeyboardModifiers modifiers = {}) {
        // visualRect answers in the viewport's coordinates, so the click is sent to the viewport,
        // while keys go to the list itself. The line has to be scrolled into view.
        const QRect line = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, line.center());
        settle();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key(key), modifiers);
        settle();
    }
    static void settle() {
        // Handling one event can post others, so a few rounds are run. The number is fixed, which
        // lets a test go on when nothing happens; slower results are awaited with QTRY checks.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // Drawn at 16x16 just as listIcon() draws the reference, so two icons can be compared pixel by
    // pixel.
    QImage iconOf(int row) {
        return list->model()
            ->index(row, 0)
            .data(Qt::DecorationRole)
            .value<QIcon>()
            .pixmap(16, 16)
            .toImage();
    }
    static QImage listIcon(int kind) {
        return QueueListIcons()[std::size_t(kind)].pixmap(16, 16).toImage();
    }
    bool statusIconEmpty() {
        // A label without a pixmap gives an image of 0x0, the loops do not run and the icon counts
        // as empty, as does one whose pixels are fully transparent.
        const QImage icon = label("Image3")->pixmap().toImage();
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (qAlpha(icon.pixel(x, y)) != 0) return false;
        return true;
    }
    // The thumbnail's colour where it lies over the preview screen.
    QColor thumbnailColour() {
        const QImage shown = label("picture3")->pixmap().toImage();
        // The image is measured in its own pixels, so the middle is right at a device pixel ratio
        // of 2 as well, and it keeps clear of the edges.
        return shown.pixelColor(shown.width() / 2, shown.height() / 2);
    }
    QPointer<TConfig> window;
    QTreeView* list = nullptr;
};

// Allows for JPEG and scaling. Each channel may differ by up to 23: (254, 0, 0) is near red, while
// (231, 0, 0) is 24 away and is not.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

// Answers the next modal dialog of type T once it shows, looking for it every few
// milliseconds without a loop of its own (the dialog's own loop runs meanwhile).
template <typename T>
void whenShown(std::function<void(T*)> answer) {
    // Call this before the action that opens the dialog, because that action does not return until
    // the dialog closes; the timer fires inside the dialog's loop.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        // A modal widget of another type is passed over and the polling goes on.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before the answer runs, so events handled by the answer cannot trigger it a
            // second time. The timer is inside its own signal here, hence deleteLater and not
            // delete.
            poll->stop();
            poll->deleteLater();
            answer(dialog);
        }
    });
    poll->start();
}

}  // namespace

// Each test writes a queue with Process, calls save(), opens a Window and acts through it, then
// checks the labels and the file's bytes. The file is compared whole or by record, so a write to a
// field that should have stayed alone fails too.
class ConfigPropertiesTest : public QObject {
    Q_OBJECT
private slots:
    void everyControlOfTheGroupExistsWithItsText() {
        Process p;
        p.save();
        Window w(p);
        for (const char* n :
             {"label16", "lblImageSize", "StaticText12", "StaticText13", "Image3", "label18",
              "label19", "StaticText17", "label22", "Label4", "picture3"})
            QVERIFY2(w.label(n), n);
        QCOMPARE(w.text("StaticText12"), QString("Resizing:"));
        QCOMPARE(w.text("StaticText13"), QString("Tiling:"));
        QCOMPARE(w.text("StaticText17"), QString("Sound:"));
        QCOMPARE(w.window->findChild<QPushButton*>("Button2")->text(), QString("Change..."));
        QCOMPARE(w.window->findChild<QPushButton*>("Button3")->text(), QString("Change..."));
        QCOMPARE(w.radio("option10")->text(), QString("Tiled"));
        QCOMPARE(w.radio("option11")->text(), QString("Single Image"));
        // The alignment also carries a vertical flag, so the right-hand bit is tested and not the
        // whole value.
        QVERIFY(w.label("label22")->alignment() & Qt::AlignRight);
        QVERIFY(w.label("Label4")->isHidden());
    }

    void nothingSelectedShowsTheQueueDefaultsAndADeletedDefaultSoundAsNone() {
        Process p;
        const std::string chime = p.path("chime.wav");
        // The panel only has to name the sound, so four bytes are enough for the file.
        std::ofstream(chime) << "RIFF";
        p.making.Header.SetSmallResizeMode(1);
        p.making.Header.SetLargeResizeMode(2);
        p.making.Header.SetDefaultTiled(1);
        p.making.Header.SetDefaultSoundOff(0);
        p.making.Header.SetDefaultSoundFile(chime);
        const std::string red = p.path("red.jpg");
        writePicture(red, 64, 48, Qt::red);
        // Sound choice 0 takes the queue's default, which is why the panel later shows "Default"
        // in front of the header's file name.
        p.add(red, true, [](ImageRecord& r) { r.SetSoundChoice(0); });
        p.save();
        Window w(p);
        QCOMPARE(w.title(), QString("Queue Defaults"));
        QCOMPARE(w.text("label16"), QString("Default values are used for new image additions"));
        QCOMPARE(w.text("lblImageSize"), QString("and when image-specific values are not set."));
        QCOMPARE(w.text("label18"), QString("Small img: stretch"));
        QCOMPARE(w.text("label19"), QString("Large img: no resize"));
        QCOMPARE(w.text("label22"), QString("chime.wav"));
        QVERIFY(w.radio("option10")->isChecked() && !w.radio("option11")->isChecked());
        QVERIFY(w.action("mnuTileOn")->isChecked() && !w.action("MnuTileOff")->isChecked());
        QVERIFY(w.statusIconEmpty());
        w.click(0);
        QCOMPARE(w.text("label22"), QString("Default chime.wav"));

        std::filesystem::remove(chime);
        // The deletion sends the window nothing; clicking the line again makes the panel look at
        // the sound file anew. The header still names chime.wav, yet both the picture and the
        // queue defaults now show no sound.
        w.click(0);
        QCOMPARE(w.text("label22"), QString("Default (None)"));
        w.action("mnuSelectNone")->trigger();
        QCOMPARE(w.title(), QString("Queue Defaults"));
        QCOMPARE(w.text("label22"), QString("(None)"));
        QVERIFY(!w.widget("picture3")->isVisible());
        QVERIFY(w.widget("picture1")->isVisible());
    }

    // The thumbnail in the record is shown without opening the picture: the file is replaced
    // by another picture with the same time stamp, and the panel still shows the first one and
    // leaves the record alone. A changed stamp makes it load the new picture and store it.
    void aCurrentThumbnailIsShownWithoutOpeningThePictureAndAChangedFileIsLoadedAgain() {
        Process p;
        const std::string picture = p.path("photo.jpg");
        writePicture(picture, 200, 100, Qt::red);
        const std::string other = p.path("other.jpg");
        writePicture(other, 64, 64, Qt::blue);
        // Without a thumbnail the first click has to open the picture, and it stores what it made
        // in the record.
        const int slot = p.add(picture);  // no thumbnail yet
        p.add(other, true);
        p.save();
        Window w(p);

        w.click(0);
        QTRY_COMPARE(w.text("lblImageSize"), QString("200x100x16777216 Colors"));
        QCOMPARE(w.title(), QString("Image Properties"));
        QVERIFY(w.showsPath(picture));
        QCOMPARE(w.text("label18"), QString("Default (Will Resize)"));
        // 200x100 grows by 1024 / 200 = 5.12 to 1024x512, which fits the screen's height of 768.
        QCOMPARE(w.text("label19"), QString("Resizes to 1024x512"));
        QCOMPARE(w.text("label22"), QString("Default (None)"));
        QVERIFY(w.radio("option11")->isChecked());
        QVERIFY(w.action("MnuTileOff")->isChecked());
        const Bytes made = p.record(slot);
        QCOMPARE(int(made[268]), 1);  // HasThumbnail, written back
        // Offset 264 of a record holds the picture's width in 16 bits.
        QCOMPARE(i16(made, 264), 200);
        // The thumbnail lies centred over the preview screen, which it hides.
        QLabel* thumbnail = w.label("picture3");
        QWidget* screen = w.widget("picture1");
        QVERIFY(thumbnail->isVisible() && screen->isHidden());
        // On the 152x114 screen the width limits 200x100: the factor 0.76 gives 152x76. The 38
        // rows left over are split evenly, which puts the thumbnail 19 below the screen's top.
        QCOMPARE(thumbnail->size(), QSize(152, 76));
        QCOMPARE(thumbnail->pos(), screen->pos() + QPoint(0, 19));
        QVERIFY(near(w.thumbnailColour(), Qt::red));
        QVERIFY(!w.statusIconEmpty());

        w.click(1);
        QCOMPARE(w.text("lblImageSize"), QString("64x64x16777216 Colors"));
        // The stamp is read before the file is overwritten, then put back. The new picture differs
        // in size and colour, so either would give away that it had been opened.
        const time_t stamp = modified(picture);
        writePicture(picture, 300, 300, Qt::green);
        setModified(picture, stamp);
        w.click(0);
        QCOMPARE(w.text("lblImageSize"), QString("200x100x16777216 Colors"));
        QVERIFY(near(w.thumbnailColour(), Qt::red));
        QCOMPARE(p.record(slot), made);
        QVERIFY(p.platform.fakeDialogs.messages.empty());

        w.click(1);
        // An hour later is a different stamp, so the stored thumbnail no longer counts as current.
        setModified(picture, stamp + 3600);
        w.click(0);
        QCOMPARE(w.text("lblImageSize"), QString("300x300x16777216 Colors"));
        QVERIFY(near(w.thumbnailColour(), Qt::green));
        const Bytes reloaded = p.record(slot);
        QCOMPARE(i16(reloaded, 264), 300);
        // Offsets 256 to 259 hold the file's age, low byte first: bytes 1, 2, 0, 0 would read as 1
        // + 2 * 256 = 513. Storing the new age together with the new thumbnail makes the thumbnail
        // current again.
        QCOMPARE(reloaded[256] | reloaded[257] << 8 | reloaded[258] << 16 | reloaded[259] << 24,
                 FileAge(picture));
    }

    // A picture that cannot be loaded updates the path and resize lines only; the size line,
    // the sound line and the thumbnail of the picture shown before stay.
    void aPictureThatCannotBeLoadedKeepsTheSizeSoundAndPreview() {
        Process p;
        const std::string good = p.path("good.jpg");
        writePicture(good, 100, 100, Qt::blue);
        const std::string broken = p.path("broken.jpg");
        std::ofstream(broken) << "not a picture at all";
        // Sound choice 1 shows "None", which differs from the "Default (None)" of an untouched
        // record. The sound line can therefore show whether it was kept from this picture or
        // filled from the broken one.
        p.add(good, true, [](ImageRecord& r) { r.SetSoundChoice(1); });
        // Added without a thumbnail, so selecting it has to open the file.
        const int slot = p.add(broken);
        p.save();
        Window w(p);
        w.click(0);
        QCOMPARE(w.text("label22"), QString("None"));
        const Bytes before = p.record(slot);
        w.click(1);
        QCOMPARE(p.platform.fakeDialogs.messages.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(p.platform.fakeDialogs.messages[0].text)
                    .startsWith("There was a problem reading broken.jpg"));
        QVERIFY(w.showsPath(broken));
        QCOMPARE(w.text("label18"), QString("Could not be determined"));
        QCOMPARE(w.text("lblImageSize"), QString("100x100x16777216 Colors"));
        QCOMPARE(w.text("label22"), QString("None"));
        QVERIFY(near(w.thumbnailColour(), Qt::blue));
        // A failed load writes nothing: the record is neither given a thumbnail nor a new stamp.
        QCOMPARE(p.record(slot), before);
    }

    void twoSelectedInviteToSetThemTogetherAndTiledSetsBothRecords() {
        Process p;
        std::vector<std::string> pictures;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            pictures.push_back(p.path(name));
            writePicture(pictures.back(), 120, 90, Qt::gray);
            p.add(pictures.back(), true, [](ImageRecord& r) { r.SetResizeMode(ResizeNone); });
        }
        p.save();
        // Read before the window opens, so the later comparison also covers anything that opening
        // the window or selecting the line might write.
        const Bytes c = p.record(p.entrySlots[2]);
        Window w(p);
        w.click(0);
        QVERIFY(!w.statusIconEmpty());
        w.click(2, Qt::ControlModifier);
        QCOMPARE(w.title(), QString("Image Properties"));
        QCOMPARE(w.text("label16"), QString("Set Properties for all selected images"));
        for (const char* n : {"lblImageSize", "label18", "label19", "label22"})
            QVERIFY2(w.text(n).isEmpty(), n);
        QVERIFY(!w.radio("option10")->isChecked() && !w.radio("option11")->isChecked());
        QVERIFY(!w.action("mnuTileOn")->isChecked() && !w.action("MnuTileOff")->isChecked());
        QVERIFY(w.statusIconEmpty());
        QVERIFY(w.widget("picture1")->isVisible() && !w.widget("picture3")->isVisible());
        QCOMPARE(w.iconOf(0), Window::listIcon(IconSingleNotResized));

        const Bytes a = p.record(p.entrySlots[0]);
        // The click goes 6 pixels in from the left edge at half the height, onto the round
        // indicator; the button may be much wider than its text.
        QTest::mouseClick(w.radio("option10"), Qt::LeftButton, {},
                          QPoint(6, w.radio("option10")->height() / 2));
        Window::settle();
        for (int k : {0, 2}) {
            // The expected record is the old one with the single byte 260 set, so a change to
            // another field of either selected picture fails here.
            Bytes expected = k == 0 ? a : c;
            expected[260] = 1;
            QCOMPARE(p.record(p.entrySlots[std::size_t(k)]), expected);
            QCOMPARE(w.iconOf(k), Window::listIcon(IconTiledNotResized));
        }
        QCOMPARE(int(p.record(p.entrySlots[1])[260]), 0);
        QCOMPARE(w.iconOf(1), Window::listIcon(IconSingleNotResized));
        // With several pictures selected the buttons give an order and do not show a state, so
        // both are clear again even though both records are now tiled.
        QVERIFY(!w.radio("option10")->isChecked() && !w.radio("option11")->isChecked());

        // "Single Image" from the menu, for both again; then one picture shows its icon.
        w.action("MnuTileOff")->trigger();
        // The records started out untiled, so the menu's "Single Image" brings back exactly the
        // bytes from before.
        QCOMPARE(p.record(p.entrySlots[0]), a);
        w.click(2);
        QVERIFY(w.showsPath(pictures[2]));
        QCOMPARE(w.text("label18"), QString("Not resized"));
        QVERIFY(!w.statusIconEmpty());
        QVERIFY(w.radio("option11")->isChecked());
    }

    void withNothingSelectedTheTilingChoiceIsTheHeadersDefaultAlone() {
        Process p;
        const std::string picture = p.path("a.jpg");
        writePicture(picture, 50, 50, Qt::gray);
        p.add(picture, true);
        p.making.Header.SetDefaultTiled(1);
        p.save();
        const Bytes record = p.record(p.entrySlots[0]);
        // A copy of the whole header: changing its byte 273 from 1 to 0 must account for the
        // entire difference after the click.
        Bytes header = p.header();
        Window w(p);
        QVERIFY(w.radio("option10")->isChecked());
        QTest::mouseClick(w.radio("option11"), Qt::LeftButton, {},
                          QPoint(6, w.radio("option11")->height() / 2));
        header[273] = 0;
        QCOMPARE(p.header(), header);
        // The picture's own tiling belongs to its record and does not follow the queue's default.
        QCOMPARE(p.record(p.entrySlots[0]), record);
        QVERIFY(w.action("MnuTileOff")->isChecked() && !w.action("mnuTileOn")->isChecked());
        // The menu takes the same path the other way, and the button has to follow it.
        w.action("mnuTileOn")->trigger();
        QCOMPARE(int(p.header()[273]), 1);
        QVERIFY(w.radio("option10")->isChecked());
        QCOMPARE(p.record(p.entrySlots[0]), record);
    }

    void keysMoveTheSelectionAndTheDeleteKeyDeletesThroughThePopUp() {
        Process p;
        std::vector<std::string> pictures;
        // The sides are 40, 50 and 60, so the size line tells which picture is selected.
        int side = 40;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            pictures.push_back(p.path(name));
            writePicture(pictures.back(), side, side, Qt::gray);
            side += 10;
            p.add(pictures.back(), true);
        }
        p.save();
        Window w(p);
        w.click(0);
        w.key(Qt::Key_Down);
        QCOMPARE(w.text("lblImageSize"), QString("50x50x16777216 Colors"));
        w.key(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(w.text("label16"), QString("Set Properties for all selected images"));
        w.key(Qt::Key_Home);
        QCOMPARE(w.text("lblImageSize"), QString("40x40x16777216 Colors"));
        // Ctrl+click takes a line out again: the one left is shown, not the one taken out.
        w.click(2, Qt::ControlModifier);
        QCOMPARE(w.text("label16"), QString("Set Properties for all selected images"));
        w.click(2, Qt::ControlModifier);
        QCOMPARE(w.text("lblImageSize"), QString("40x40x16777216 Colors"));
        QVERIFY(w.showsPath(pictures[0]));
        // "Select All" from the pop-up: no release over the list follows it.
        w.action("mnuSelectAll")->trigger();
        QCOMPARE(w.text("label16"), QString("Set Properties for all selected images"));
        w.click(1);
        QCOMPARE(w.text("lblImageSize"), QString("50x50x16777216 Colors"));

        // Set up before the key is pressed, because the key opens a modal dialog and the test
        // would otherwise wait in it.
        whenShown<Tdeleteform>(
            [](Tdeleteform* form) { form->findChild<QPushButton*>("Button1")->click(); });
        w.key(Qt::Key_Delete);
        QTRY_COMPARE(w.list->model()->rowCount(), 2);
        // Offset 268 of the header is the 16-bit entry count; the same offset in a record is
        // HasThumbnail.
        QCOMPARE(i16(p.header(), 268), 2);
        // The deleted line leaves nothing selected behind it, so the panel goes back to the
        // defaults and the menu's delete item is disabled.
        QCOMPARE(w.title(), QString("Queue Defaults"));
        QVERIFY(!w.action("MenuDelt")->isEnabled());
        QVERIFY(std::filesystem::exists(pictures[1]));  // from the queue only
    }

    void aFolderQueueIgnoresTheListsSelection() {
        Process p;
        std::filesystem::create_directory(p.path("show"));
        writePicture(p.path("show/a.jpg"), 40, 40, Qt::gray);
        // In a folder queue the pictures come from the folder, so the lines have no records of
        // their own whose properties could be set or which could be deleted.
        p.making.Header.SetFolderQueue(1);
        p.making.Header.SetImageFolder(p.path("show/"));
        p.save();
        const Bytes before = readBytes(p.startup.QueueFileName);
        Window w(p);
        QCOMPARE(w.list->model()->rowCount(), 2);
        w.click(0);
        w.key(Qt::Key_Delete);
        // Leaves a delete dialog time to appear, so that finding no modal widget below means
        // something.
        QTest::qWait(50);
        QCOMPARE(w.title(), QString("Queue Defaults"));
        QCOMPARE(w.text("label16"), QString("Default values are used for new image additions"));
        QVERIFY(!w.action("MenuDelt")->isEnabled());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(readBytes(p.startup.QueueFileName), before);
    }

    // Values out of their ranges show the fall-back texts and are never written back.
    void outOfRangeRecordsShowFallBacksAndStayAsTheyAre() {
        Process p;
        // A folder with a sound's name: the path exists but is not a file, which a mere test for
        // existence would accept.
        const std::string folderSound = p.path("sounds.wav");
        std::filesystem::create_directory(folderSound);
        const std::string picture = p.path("a.jpg");
        writePicture(picture, 300, 200, Qt::gray);
        const std::string future = p.path("future.jpg");
        writePicture(future, 300, 200, Qt::gray);
        // About three years ahead, set before the entry is added so that the stored stamp matches
        // the file. The picture then has a current thumbnail, and the date alone must not upset
        // the panel.
        setModified(future, time(nullptr) + 3L * 365 * 24 * 3600);
        // One record with a value the panel has to cope with, and the texts expected on the resize
        // and sound lines. An empty tweak leaves the record as add() made it.
        struct Case {
            const char* name;
            std::string path;
            std::function<void(ImageRecord&)> tweak;
            QString line18, line22;
        };
        const std::vector<Case> cases{
            {"resize mode 7", picture, [](ImageRecord& r) { r.SetResizeMode(7); },
             "Could not be determined", "Default (None)"},
            {"fixed width 0", picture,
             [](ImageRecord& r) {
                 // The resize mode itself is valid here, so the fall-back text comes from the
                 // width alone; the same holds for the width of 99999.
                 r.SetResizeMode(ResizeProportional);
                 r.SetFixedSize(1);
                 r.SetFixedWidth(0);
             },
             "Could not be determined", "Default (None)"},
            {"fixed width 99999", picture,
             [](ImageRecord& r) {
                 r.SetResizeMode(ResizeStretch);
                 r.SetFixedSize(1);
                 r.SetFixedWidth(99999);
             },
             "Could not be determined", "Default (None)"},
            {"sound choice 5", picture, [](ImageRecord& r) { r.SetSoundChoice(5); },
             "Default (Will Resize)", "(None)"},
            {"sound path a folder", picture,
             [&](ImageRecord& r) {
                 r.SetSoundChoice(SoundOwn);
                 r.SetSoundFile(folderSound);
             },
             "Default (Will Resize)", "(None)"},
            {"sound path missing", picture,
             [&](ImageRecord& r) {
                 r.SetSoundChoice(SoundOwn);
                 r.SetSoundFile(p.path("gone.wav"));
             },
             "Default (Will Resize)", "(None)"},
            {"stamp in the future", future, {}, "Default (Will Resize)", "Default (None)"},
        };
        // Several cases share one picture file, but each gets its own entry and slot, so the
        // damage in one record does not reach another.
        for (const Case& c : cases) p.add(c.path, true, c.tweak);
        p.save();
        std::vector<Bytes> stored;
        for (int slot : p.entrySlots) stored.push_back(p.record(slot));
        Window w(p);
        for (std::size_t k = 0; k < cases.size(); ++k) {
            w.click(int(k));
            QVERIFY2(w.text("label18") == cases[k].line18, cases[k].name);
            QVERIFY2(w.text("label22") == cases[k].line22, cases[k].name);
            QVERIFY2(w.text("lblImageSize") == "300x200x16777216 Colors", cases[k].name);
        }
        // Clearing the selection leaves the last line as well, so a write made on leaving a line
        // would show up in the comparison that follows.
        w.action("mnuSelectNone")->trigger();
        for (std::size_t k = 0; k < cases.size(); ++k)
            QVERIFY2(p.record(p.entrySlots[k]) == stored[k], cases[k].name);
        QVERIFY(p.platform.fakeDialogs.messages.empty());
    }

    // Every text of the group fits in each mode at a large font; the test command runs this
    // once more at a device pixel ratio of 2.
    void nothingIsCutInTheThreeModes() {
        // The application's font is shared by the tests in this program. The block below closes
        // its window before the original is put back.
        const QFont original = QApplication::font();
        QFont large = original;
        large.setPointSizeF(original.pointSizeF() * 1.5);
        QApplication::setFont(large);
        {
            Process p;
            // Sixty letters of folder name make the path longer than its line, which forces the
            // shortened form with "...".
            const std::string deep = p.path(std::string(60, 'f'));
            std::filesystem::create_directory(deep);
            for (const char* name : {"/a picture with a long name.jpg", "/b.jpg"}) {
                // A width of 3000 makes the size line and the resize texts long, while a height of
                // 20 keeps the picture quick to write.
                writePicture(deep + name, 3000, 20, Qt::gray);
                p.add(deep + name, true, [](ImageRecord& r) { r.SetSoundChoice(1); });
            }
            p.save();
            Window w(p);
            // Compares the room a widget asks for with the room it has. Hidden widgets are skipped
            // because they take no space in the current mode, and widgets other than labels and
            // buttons carry none of the texts.
            const auto fits = [&](const char* mode) {
                for (QWidget* widget : w.widget("Frame1")->findChildren<QWidget*>()) {
                    if (!widget->isVisible()) continue;
                    if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QAbstractButton*>(widget))
                        continue;
                    const QSize hint = widget->sizeHint(), have = widget->size();
                    QVERIFY2(hint.width() <= have.width() && hint.height() <= have.height(),
                             qPrintable(QStringLiteral("%1 in %2: needs %3x%4, has %5x%6")
                                            .arg(widget->objectName(), mode)
                                            .arg(hint.width())
                                            .arg(hint.height())
                                            .arg(have.width())
                                            .arg(have.height())));
                }
            };
            fits("the defaults");
            w.click(0);
            QCOMPARE(w.text("lblImageSize"), QString("3000x20x16777216 Colors"));
            QVERIFY(w.text("label16").contains("..."));
            fits("one picture");
            // Adding the second line with Ctrl switches the panel to its several-pictures mode,
            // which has texts of its own.
            w.click(1, Qt::ControlModifier);
            fits("several pictures");
        }
        QApplication::setFont(original);
    }

    // Selecting another picture of the same size repaints its path line, its thumbnail and the
    // list's lines alone: the lines that keep their texts, the status icon and the list's
    // header are not painted again, and the window is not laid out again.
    void anotherPictureRepaintsOnlyWhatChanged() {
        Process p;
        for (const char* name : {"a.jpg", "b.jpg"}) {
            // The two pictures have the same size and colour, so of the panel's texts only the
            // path differs.
            writePicture(p.path(name), 64, 48, Qt::gray);
            p.add(p.path(name), true);
        }
        p.save();
        Window w(p);
        w.click(0);
        QTRY_VERIFY(w.label("picture3")->isVisible());
        QTest::qWait(50);  // every first paint is done

        // Notes the names of widgets that were painted or laid out. A set keeps a name once, so a
        // count of 1 means painted at least once and 0 means not at all.
        struct Watch : QObject {
            std::set<QString> painted;
            std::set<QString> laidOut;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint) painted.insert(watched->objectName());
                // A widget without a layout of its own has nothing to lay out.
                auto* widget = qobject_cast<QWidget*>(watched);
                if (event->type() == QEvent::LayoutRequest && widget && widget->layout())
                    laidOut.insert(watched->objectName());
                // The event is passed on, so watching does not alter what the window does.
                return false;
            }
        } watch;
        // Qt gives the viewport of every scroll area the same name. Renaming the header's keeps
        // its paints apart from those of the list's lines, one of which is expected and the other
        // not.
        w.list->header()->viewport()->setObjectName("header");
        for (QWidget* widget : w.window->findChildren<QWidget*>())
            widget->installEventFilter(&watch);
        // findChildren leaves out the window itself, so it gets the filter separately.
        w.window->installEventFilter(&watch);
        w.click(1);
        QTRY_VERIFY(watch.painted.count("picture3") == 1);
        // The expected paint has arrived; the extra time lets any unwanted one arrive too before
        // the names are checked.
        QTest::qWait(50);
        QVERIFY(w.showsPath(p.path("b.jpg")));
        for (const char* changed : {"label16", "picture3", "qt_scrollarea_viewport"})
            QVERIFY2(watch.painted.count(changed) == 1, changed);
        for (const char* kept : {"lblImageSize", "label18", "label19", "label22", "Image3",
                                 "header", "Button2", "Button3", "option10", "option11"})
            QVERIFY2(watch.painted.count(kept) == 0, kept);
        QCOMPARE(watch.laidOut, std::set<QString>());
    }

    // The preview shows no picture step while the thumbnail covers its screen.
    void thePreviewWaitsWhileTheThumbnailCoversItsScreen() {
        Process p;
        p.store.WriteSetting(setting::ShowPreview, "True");
        for (const char* name : {"a.jpg", "b.jpg"}) {
            writePicture(p.path(name), 80, 60, Qt::gray);
            p.add(p.path(name), true);
        }
        p.save();
        Window w(p);
        // The real timer is stopped, so the direct calls below are the only steps that can move
        // the position.
        w.window->findChild<QTimer*>("Timer1")->stop();
        w.click(1);
        QVERIFY(w.widget("picture1")->isHidden());
        // The position in the queue tells whether a step was taken, which the hidden screen could
        // not show.
        const int position = p.queue.CurrentPosition;
        w.window->Timer1Timer();
        QCOMPARE(p.queue.CurrentPosition, position);
        // Another page clears the selection: the defaults, and the preview moves on.
        w.window->findChild<QTabWidget*>("Tab1")->setCurrentIndex(1);
        QCOMPARE(w.title(), QString("Queue Defaults"));
        QVERIFY(!w.widget("picture1")->isHidden());
        w.window->Timer1Timer();
        // The held step was not lost for good: once the screen is uncovered, the next call moves
        // on from the same position.
        QVERIFY(p.queue.CurrentPosition != position);
    }
};

// The result of qExec becomes the exit code, so a failed check makes the program end with a value
// other than zero.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ConfigPropertiesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "config_properties_test.moc"
