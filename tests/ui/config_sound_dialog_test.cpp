// The sound options dialog on the offscreen platform, opened from the configuration window's
// menu as a user opens it: its controls in both modes, the sound chooser through the fake's
// file dialog, and what reaches the queue file, checked in its bytes at the format's offsets.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "config/configunit.h"
#include "config/help.h"
#include "config/soundunit.h"
#include "config_fixture.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "settings/settings_catalogue.h"

using namespace moravin;

namespace {

using namespace moravin::uitest;

// Header: DefaultSoundOff at 271, DefaultSoundFile at 293. Record of slot s at 25600 + 5120 s:
// SoundChoice at 276, SoundFile at 277.
constexpr std::size_t kDefaultSoundOff = 271;
constexpr std::size_t kDefaultSoundFile = 293;
// Entries are in queue order while records sit in slots, so the slot number is looked up first.
// For entry 2 the index is read at 13604; if it holds 3, the record starts at 25600 + 3 * 5120 =
// 40960 and its SoundChoice is the byte at 41236.
std::size_t recordAt(const Bytes& b, int entry) {
    return 25600 + std::size_t(i16(b, 13600 + 2 * std::size_t(entry))) * 5120;
}
// An aggregate, so expected values can be written as {2, ""}. The defaulted comparison is what
// lets QCOMPARE check whole vectors of them.
struct StoredSound {
    int choice;
    std::string file;
    bool operator==(const StoredSound&) const = default;
};
// The sound fields of every entry, in queue order.
std::vector<StoredSound> storedSounds(const std::string& queue) {
    const Bytes b = readBytes(queue);
    std::vector<StoredSound> sounds;
    // The entry count is the 16-bit value at 268; a count of zero gives an empty vector. Slots
    // that no entry points to are not looked at.
    for (int k = 0; k < i16(b, 268); ++k)
        sounds.push_back({b[recordAt(b, k) + 276], text(b, recordAt(b, k) + 277)});
    return sounds;
}

struct Process : ConfigProcess {
    // An ofstream creates no directories, so the folder must be there before file("sounds/...") is
    // called.
    Process() { std::filesystem::create_directories(dir + "/sounds"); }
    // Returns the full path. The stream is a temporary that closes at the end of its statement, so
    // the content is on disk before the path is handed out.
    std::string file(const std::string& name, const char* content = "RIFF") {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << content;
        return path;
    }
    // Queues one answer for the fake file dialog. Call it before the click on Command1 that is to
    // receive it, once for each such click.
    void choose(std::vector<std::string> files, bool accept = true) {
        dialogs().fileChoices.push_back(FileDialogChoice{accept, std::move(files)});
    }
    // Reads the file afresh at each call, so it shows what is stored at that moment. The bytes
    // come from the same reader that storedSounds uses for the records, so a comparison of two
    // results covers more than the header.
    Bytes header() { return readBytes(startup.QueueFileName); }
};

struct Window : ConfigWindow {
    using ConfigWindow::ConfigWindow;
    // Pictures dropped on the window, as a file manager drops them.
    void add(Process& p, const std::vector<std::string>& names) {
        // Each name becomes a real file first, and all of them go into a single drop, so one call
        // adds the pictures together.
        QList<QUrl> urls;
        for (const std::string& name : names) urls << localUrl(p.file(name, "picture"));
        drop(urls);
    }
    // Replaces the selection by exactly these rows. The old selection is cleared once and each row
    // is then added with Select; clearing inside the loop would leave only the last row selected.
    void select(std::initializer_list<int> rows) {
        list()->clearSelection();
        for (int row : rows)
            list()->selectionModel()->select(
                list()->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// Works the sound dialog once it shows; what was seen is checked after the dialog closed.
void whenSoundFormShown(std::function<void(TSoundForm*)> work) {
    // Call this before the action that opens the dialog. That action returns only when the dialog
    // has closed, so the zero timer fires inside the dialog's own event loop. The work is copied
    // because the parameter is gone by then, and it must end with a click that closes the form, or
    // the action never returns.
    QTimer::singleShot(0, [work] {
        // On failure this macro returns from the lambda only, so the work never receives a null
        // form. For the same reason the callers record values here and compare them in the test
        // function itself.
        QTRY_VERIFY(qobject_cast<TSoundForm*>(QApplication::activeModalWidget()));
        work(qobject_cast<TSoundForm*>(QApplication::activeModalWidget()));
    });
}
// Searches the children at all depths by type and object name. A base type such as QAbstractButton
// matches radio buttons as well as push buttons. A wrong name ends the whole run through qFatal,
// so callers can use the result without a null check.
template <typename T>
T* get(QWidget* form, const char* name) {
    T* found = form->findChild<T*>(name);
    if (!found) qFatal("no control %s", name);
    return found;
}
// The click is delivered before this returns, so whatever the control does in answer, such as
// running the file chooser, is finished when the next line runs.
void click(QWidget* form, const char* name) {
    QTest::mouseClick(get<QAbstractButton>(form, name), Qt::LeftButton);
}
// Holds copies rather than pointers to controls, so the values can still be compared after the
// dialog has closed.
struct Seen {
    bool timerRunning = false;
    QString label20, label21;
    // Stays -1 if none of the three radio buttons is checked; otherwise it is the last digit of
    // the checked one's name.
    int checked = -1;
    bool chooserShown = false;
};
// Must run while the form is still open: isVisible is false for a control of a closed form,
// whatever the mode.
Seen look(TSoundForm* form, QTimer* timer) {
    Seen seen;
    seen.timerRunning = timer->isActive();
    seen.label20 = get<QLabel>(form, "Label20")->text();
    seen.label21 = get<QLabel>(form, "Label21")->text();
    // The names are built from the number, so tag 2 looks at "option12".
    for (int tag = 0; tag < 3; ++tag)
        if (get<QRadioButton>(form, ("option1" + std::to_string(tag)).c_str())->isChecked())
            seen.checked = tag;
    seen.chooserShown = get<QPushButton>(form, "Command1")->isVisible();
    return seen;
}

// Records the requested topics in order and opens nothing; the other calls are ignored.
struct Help : HelpService {
    void showTopics(bool) override {}
    void showContext(int) override {}
    void showTopic(const std::string& topic) override { topics.push_back(topic); }
    void quit() override {}
    std::vector<std::string> topics;
};

}  // namespace

// Each private slot is a test of its own and builds its own Process, so no test relies on the
// queue or settings of another.
class ConfigSoundDialogTest : public QObject {
    Q_OBJECT
private slots:
    void bothModesNameTheirControlsShowTheirTextsAndOpenTheirHelp() {
        Process p;
        // The forms are built directly here, without the configuration window, so the test loads
        // the queue itself.
        LoadQueueFile(p.ctx, p.queue);
        Help help;
        TSoundForm defaults(kSoundDialogDefault, {}, p.ctx, p.queue, help);
        defaults.show();
        // The isVisible checks below hold only once the form is shown, and the positions compared
        // later come from its finished layout.
        QVERIFY(QTest::qWaitForWindowExposed(&defaults));
        QCOMPARE(defaults.windowTitle(), QStringLiteral("Sound Options"));
        const std::pair<const char*, const char*> texts[] = {
            {"option10", "Use the default sound"},
            {"option11", "Don't use a sound"},
            {"option12", "Use a different sound..."},
            {"Command1", "Choose a sound"},
            {"Command2", "OK"},
            {"Button2", "Cancel"},
            {"Button1", "Help"},
        };
        for (const auto& [name, caption] : texts)
            QCOMPARE(get<QAbstractButton>(&defaults, name)->text(), QString::fromUtf8(caption));
        QCOMPARE(get<QLabel>(&defaults, "Label10")->text(),
                 QStringLiteral("Choose a sound file, and the sound will play with each wallpaper "
                                "change.  You may also select individual images in the queue and "
                                "associate a different sound with one or more, or turn off this "
                                "default for those files.  Sounds must be .WAV or MIDI files."));
        QCOMPARE(
            get<QLabel>(&defaults, "label11")->text(),
            QStringLiteral("Choose a sound option for the selected images.  Sound files chosen "
                           "with this dialog will only be used for the selected images.    "
                           "Sounds must be .WAV or MIDI files."));
        // The default button is the one that Enter presses, so Enter means OK.
        QVERIFY(get<QPushButton>(&defaults, "Command2")->isDefault());
        QCOMPARE(get<QLabel>(&defaults, "Label20")->text(), QStringLiteral("(None)"));
        for (const char* hidden : {"label11", "option12", "Label21"})
            QVERIFY2(get<QWidget>(&defaults, hidden)->isHidden(), hidden);
        QVERIFY(get<QWidget>(&defaults, "Label10")->isVisible());
        QVERIFY(get<QRadioButton>(&defaults, "option10")->isChecked());
        QVERIFY(get<QWidget>(&defaults, "Command1")->isVisible());
        // Button and F1 must both lead to the same topic, which is why "infdefsounds" is expected
        // twice in the list below.
        click(&defaults, "Button1");
        QTest::keyClick(&defaults, Qt::Key_F1);

        // Shown while the first form is still open. Neither is run with exec, so both stay usable
        // and can be compared side by side.
        TSoundForm pictures(kSoundDialogPictures, {1, 2}, p.ctx, p.queue, help);
        pictures.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pictures));
        QVERIFY(get<QWidget>(&pictures, "Label10")->isHidden());
        QVERIFY(get<QWidget>(&pictures, "label11")->isVisible());
        // The two explanations take the same place.
        QCOMPARE(get<QWidget>(&pictures, "label11")->geometry().topLeft(),
                 get<QWidget>(&defaults, "Label10")->geometry().topLeft());
        click(&pictures, "Button1");
        // The order is that of the requests: button and F1 on the default form, then the button on
        // the pictures form.
        QCOMPARE(help.topics,
                 (std::vector<std::string>{"infdefsounds", "infdefsounds", "infimgsounds"}));

        // The radio rule: the default shows the chooser only in mode 1, "Don't use a sound"
        // hides it, "Use a different sound..." shows it.
        click(&pictures, "option12");
        QVERIFY(get<QWidget>(&pictures, "Command1")->isVisible());
        click(&pictures, "option10");
        QVERIFY(get<QWidget>(&pictures, "Command1")->isHidden());
        click(&defaults, "option11");
        QVERIFY(get<QWidget>(&defaults, "Command1")->isHidden());
        click(&defaults, "option10");
        QVERIFY(get<QWidget>(&defaults, "Command1")->isVisible());
        // Nothing was stored by opening, clicking and asking for help.
        QCOMPARE(p.store.ReadSetting(setting::SoundPath, "<none>"), std::string("<none>"));
    }

    void aDefaultSoundChosenIsInTheHeaderAtOnceEvenWhenCancelled() {
        Process p;
        const std::string bell = p.file("sounds/bell.wav");
        p.store.WriteSetting(setting::SoundPath, p.dir + "/sounds/");
        Window w(p);
        p.choose({bell});
        Seen during, after;
        whenSoundFormShown([&](TSoundForm* form) {
            // This takes the file queued above. The labels are read next, before Cancel closes the
            // form.
            click(form, "Command1");
            during = look(form, w.timer());
            click(form, "Button2");
        });
        // Returns after the dialog has closed, so everything the lambda recorded can be checked
        // from here on.
        w.action("mnuDefSound")->trigger();
        QVERIFY(!during.timerRunning);  // the preview waits while the dialog is open
        QCOMPARE(during.label20, QStringLiteral("bell.wav"));
        QVERIFY(w.timer()->isActive());

        // Refers to an entry inside the fake's list, so it is used up before the second dialog
        // below adds another request.
        const FileDialogRequest& request = p.dialogs().fileDialogs.back().request;
        QCOMPARE(request.fileAction, int(FileActionSounds));
        QCOMPARE(request.title, std::string("Choose a Sound File"));
        QCOMPARE(
            request.filter,
            std::string(
                "Sound Files|*WAV;*.MID;*.MIDI;*.RMI|Windows WAV|*.WAV|MIDI|*.MID;*.MIDI;*.RMI"));
        QVERIFY(!request.autoPreview);
        QVERIFY(request.allowMultiSelect && request.fileMustExist);
        QCOMPARE(request.initialFolder, p.dir + "/sounds/");

        const Bytes b = p.header();
        QCOMPARE(text(b, kDefaultSoundFile), bell);
        QCOMPARE(int(b[kDefaultSoundOff]), 0);
        QCOMPARE(p.queue.DefaultSound, bell);
        // The folder is stored with its trailing slash, in the same form in which it was given at
        // the start.
        QCOMPARE(p.store.ReadSetting(setting::SoundPath, ""), p.dir + "/sounds/");

        // A stored sound folder that is gone: the chooser opens in the installation folder.
        std::filesystem::remove_all(p.dir + "/sounds");
        p.settings.SoundFolder = p.dir + "/sounds/";
        // No answer is queued for this chooser; only the folder it was asked to open in is
        // checked.
        whenSoundFormShown([&](TSoundForm* form) {
            click(form, "Command1");
            click(form, "Button2");
        });
        w.action("mnuDefSound")->trigger();
        QCOMPARE(p.dialogs().fileDialogs.back().request.initialFolder, p.dir);
    }

    void dontUseASoundEmptiesTheDefaultAndIsCheckedWhenReopened() {
        Process p;
        const std::string bell = p.file("sounds/bell.wav");
        Window w(p);
        p.choose({bell});
        whenSoundFormShown([&](TSoundForm* form) {
            click(form, "Command1");
            click(form, "Command2");
        });
        w.action("mnuDefSound")->trigger();
        QCOMPARE(p.queue.DefaultSound, bell);

        whenSoundFormShown([&](TSoundForm* form) {
            click(form, "option11");
            click(form, "Command2");
        });
        w.action("mnuDefSound")->trigger();
        // The queue in memory has an empty default, while the header keeps the switch and the file
        // name apart: byte 271 becomes 1 and the name at 293 stays.
        QCOMPARE(p.queue.DefaultSound, std::string());
        Bytes b = p.header();
        QCOMPARE(int(b[kDefaultSoundOff]), 1);
        QCOMPARE(text(b, kDefaultSoundFile), bell);  // the file stays for a later switch back

        Seen reopened;
        // Looks at the form before touching it, so the recorded values are what the dialog loaded
        // from the switched-off state.
        whenSoundFormShown([&](TSoundForm* form) {
            reopened = look(form, w.timer());
            click(form, "option10");
            click(form, "Command2");
        });
        w.action("mnuDefSound")->trigger();
        QCOMPARE(reopened.checked, 1);
        QVERIFY(!reopened.chooserShown);
        QCOMPARE(reopened.label20, QStringLiteral("bell.wav"));
        // Back on: the stored file is the default again.
        QCOMPARE(p.queue.DefaultSound, bell);
        // The switch byte has now gone from 0 to 1 and back to 0, without the file being chosen a
        // second time.
        QCOMPARE(int(p.header()[kDefaultSoundOff]), 0);
    }

    void chosenFilesThatCannotBePlayedOrStoredChangeNothing() {
        Process p;
        // A directory with a sound's extension: the path exists and its name fits, but it is not a
        // file.
        std::filesystem::create_directories(p.dir + "/sounds/folder.wav");
        const std::string fifo = p.dir + "/sounds/pipe.wav";
        // Opening a pipe for reading waits until something writes to it. Nothing does here, so
        // code that opened the chosen path without looking at its type would hang the test.
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        // A real file whose path is longer than the 255 bytes of the field.
        std::string deep = p.dir + "/sounds";
        while (deep.size() < 250) deep += "/" + std::string(40, 'd');
        // The loop adds 41 characters at a time until the path has at least 250. The length is
        // spread over short folder names because a file system also limits each single name.
        std::filesystem::create_directories(deep);
        // Adds 1 + 30 + 4 = 35 characters, so the path has at least 285 and is over the limit
        // wherever the test folder lies.
        const std::string longPath = deep + "/" + std::string(30, 'x') + ".wav";
        std::ofstream(longPath) << "RIFF";
        Window w(p);
        // Taken after the window has opened, so the comparison below covers only what the dialog
        // does.
        const Bytes before = p.header();
        for (const std::string& chosen :
             {p.dir + "/sounds/folder.wav", fifo, p.dir + "/sounds/gone.wav", longPath})
            p.choose({chosen});
        Seen seen;
        whenSoundFormShown([&](TSoundForm* form) {
            // One click for each of the four queued answers, all in the same dialog, so a refused
            // file must also leave the form usable for the next choice.
            for (int i = 0; i < 4; ++i) click(form, "Command1");
            seen = look(form, w.timer());
            click(form, "Button2");
        });
        w.action("mnuDefSound")->trigger();
        QCOMPARE(seen.label20, QStringLiteral("(None)"));
        // Compares the bytes as a whole, so a change outside the sound fields would show up too.
        QCOMPARE(p.header(), before);
        QCOMPARE(p.queue.DefaultSound, std::string());
        // Only the long path is named in a message; the others are silent.
        QCOMPARE(p.dialogs().messages.size(), std::size_t(1));
        // The message begins with the full path, which ties it to the last of the four choices.
        QCOMPARE(p.dialogs().messages.back().text, longPath + kSoundPathTooLongTail);
    }

    void severalPicturesGetTheChoiceAndTheOthersKeepTheirs() {
        Process p;
        Window w(p);
        w.add(p, {"a.jpg", "b.jpg", "c.jpg"});
        // Makes sure all three pictures were taken in, since the rows and records used below count
        // on it.
        QCOMPARE(w.list()->model()->rowCount(), 3);
        // Leaves out the middle row, so the expected result can show that an unselected entry
        // between two selected ones is not changed.
        w.select({0, 2});
        Seen seen;
        whenSoundFormShown([&](TSoundForm* form) {
            // Read before option12 is clicked, so this is the state for two pictures that still
            // have choice 0.
            seen = look(form, w.timer());
            click(form, "option12");
            click(form, "Command2");
        });
        w.action("mnuSound")->trigger();
        QVERIFY(seen.timerRunning);  // this command leaves the preview running
        QCOMPARE(seen.checked, 0);
        // With several pictures selected no file name is shown, not even "(None)", which appears
        // below for a single picture without a file.
        QCOMPARE(seen.label21, QString());
        QVERIFY(!seen.chooserShown);
        // "Use a different sound..." without a file: choice 2 with an empty file, which plays
        // nothing.
        QCOMPARE(storedSounds(p.startup.QueueFileName),
                 (std::vector<StoredSound>{{2, ""}, {0, ""}, {2, ""}}));

        // One of them shows its own choice; a new file for it.
        const std::string tune = p.file("sounds/tune.mid", "MThd");
        p.choose({tune});
        // With one row selected the form starts from that picture's stored values, here choice 2
        // with an empty file.
        w.select({2});
        whenSoundFormShown([&](TSoundForm* form) {
            seen = look(form, w.timer());
            // The chooser can be clicked without touching a radio button first, because the stored
            // choice 2 already shows it.
            click(form, "Command1");
            click(form, "Command2");
        });
        w.action("mnuSound")->trigger();
        QCOMPARE(seen.checked, 2);
        QVERIFY(seen.chooserShown);
        QCOMPARE(seen.label21, QStringLiteral("(None)"));
        // Entry 0 received the same choice in the first round and must keep its empty file: the
        // new one goes to the selected entry alone.
        QCOMPARE(storedSounds(p.startup.QueueFileName),
                 (std::vector<StoredSound>{{2, ""}, {0, ""}, {2, tune}}));
        QCOMPARE(p.store.ReadSetting(setting::SoundPath, ""), p.dir + "/sounds/");

        // Reopened: its file is shown; "Don't use a sound" keeps the file with choice 1.
        whenSoundFormShown([&](TSoundForm* form) {
            // Nothing was selected anew, so the dialog works on row 2 again and shows what the
            // previous round stored.
            seen = look(form, w.timer());
            click(form, "option11");
            click(form, "Command2");
        });
        w.action("mnuSound")->trigger();
        QCOMPARE(seen.label21, QStringLiteral("tune.mid"));
        QCOMPARE(storedSounds(p.startup.QueueFileName),
                 (std::vector<StoredSound>{{2, ""}, {0, ""}, {1, tune}}));
    }

    // The properties panel's sound "Change..." edits the queue's default with nothing selected
    // and the clicked picture's sound otherwise.
    void thePanelsChangeButtonEditsTheDefaultOrTheSelectedPicture() {
        Process p;
        Window w(p);
        w.add(p, {"a.jpg", "b.jpg"});
        QCOMPARE(w.list()->model()->rowCount(), 2);
        // The button belongs to the window, not to the dialog, so one pointer serves for both
        // clicks below.
        QAbstractButton* change = get<QAbstractButton>(w.window, "Button3");
        // The starting values are the opposite of what the first check expects, so the test fails
        // if the lambda never ran.
        struct Mode {
            bool timerRunning = true;
            bool defaultText = false, picturesText = false;
        } mode;
        const auto lookAtMode = [&](TSoundForm* form) {
            mode.timerRunning = w.timer()->isActive();
            // Exactly one of the two explanations is shown in each mode, which makes them a sign
            // of the mode the form was opened in.
            mode.defaultText = !get<QLabel>(form, "Label10")->isHidden();
            mode.picturesText = !get<QLabel>(form, "label11")->isHidden();
        };
        whenSoundFormShown([&](TSoundForm* form) {
            lookAtMode(form);
            click(form, "Button2");
        });
        QTest::mouseClick(change, Qt::LeftButton);
        QVERIFY(!mode.timerRunning);
        QVERIFY(mode.defaultText && !mode.picturesText);
        // Retried for a while, because the timer need not be running again at the moment the click
        // returns.
        QTRY_VERIFY(w.timer()->isActive());

        // Clicking a picture is what switches the same button from the default to that picture.
        w.click(1);
        whenSoundFormShown([&](TSoundForm* form) {
            lookAtMode(form);
            click(form, "option11");
            click(form, "Command2");
        });
        QTest::mouseClick(change, Qt::LeftButton);
        QVERIFY(!mode.defaultText && mode.picturesText);
        // Only the second entry has choice 1; the picture that was not clicked keeps choice 0.
        QCOMPARE(storedSounds(p.startup.QueueFileName),
                 (std::vector<StoredSound>{{0, ""}, {1, ""}}));
    }

    void withNoPictureSelectedTheDialogClosesAtOnce() {
        Process p;
        LoadQueueFile(p.ctx, p.queue);
        Help help;
        TSoundForm form(kSoundDialogPictures, {}, p.ctx, p.queue, help);
        QVERIFY(form.ClosedAtOnce());
        // No work is scheduled to close this form, so exec would block the test if it entered its
        // event loop. It has to return Rejected by itself.
        QCOMPARE(form.exec(), int(QDialog::Rejected));
        QVERIFY(!form.isVisible());
    }

    // Every label and button shows its whole text: run as it is, and by the test command at
    // QT_SCALE_FACTOR=2, with a font half as large again.
    void nothingIsCutWithALargeFont() {
        // The application font is shared by all tests in this program, so it is put back at the
        // end.
        const QFont original = QApplication::font();
        QFont large = original;
        // Set before the forms are built, so that they are laid out with it: a font of 9 points
        // becomes 13.5.
        large.setPointSizeF(original.pointSizeF() * 1.5);
        QApplication::setFont(large);
        Process p;
        LoadQueueFile(p.ctx, p.queue);
        Help help;
        // Both modes are needed because each hides some controls: option12 is hidden in the
        // default mode and shown for pictures.
        for (int mode : {kSoundDialogDefault, kSoundDialogPictures}) {
            TSoundForm form(mode, {1, 2}, p.ctx, p.queue, help);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            for (QWidget* widget : form.findChildren<QWidget*>()) {
                // Skips the controls that belong to the other mode; their size says nothing about
                // the layout on screen.
                if (!widget->isVisible()) continue;
                auto* label = qobject_cast<QLabel*>(widget);
                if (!label && !qobject_cast<QAbstractButton*>(widget)) continue;
                const QSize have = widget->size();
                const bool wrapped = label && label->wordWrap();
                // A wrapped text can take many shapes, so its need is the height at the width it
                // really has; a label 300 wide is asked how high its text gets at 300. Other
                // controls must fit their size hint in both directions.
                const QSize need = wrapped
                                       ? QSize(have.width(), label->heightForWidth(have.width()))
                                       : widget->sizeHint();
                // The file-name labels shorten a long name in the middle; "(None)" fits.
                QVERIFY2(need.width() <= have.width() && need.height() <= have.height(),
                         qPrintable(QStringLiteral("%1 needs %2x%3, has %4x%5")
                                        .arg(widget->objectName())
                                        .arg(need.width())
                                        .arg(need.height())
                                        .arg(have.width())
                                        .arg(have.height())));
            }
        }
        QApplication::setFont(original);
    }
};

// Supplies main, with the QApplication that widgets require, and runs the private slots. The test
// class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(ConfigSoundDialogTest)
#include "config_sound_dialog_test.moc"
