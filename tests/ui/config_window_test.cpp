// The configuration window on the offscreen platform: every designer name, nothing cut at a
// device pixel ratio of 2 with a large font, and the settings controls storing exactly the
// strings the user's changes call for (and nothing while the window fills its controls).

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHelpIndexWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <memory>

#include "config/configunit.h"
#include "config/help_window.h"
#include "config/queue_options.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"

using namespace moravin;

namespace {

// Holds what one run of the configuration window needs: the fake platform, settings store and
// context from FakeProcess, plus the queue and loading state that TConfig works on. The tests
// plant settings or a queue file here, open a Window over it, drive the controls, and then compare
// both the stored strings and the in-memory settings. A Process has to outlive its Window, so the
// tests declare it first.
struct Process : FakeProcess {
    QueueState queue;
    LoadingState loading;
    // Removed with everything in it when the Process goes, so queue files written by one test are
    // not found by the next.
    QTemporaryDir folder;

    // The base class and the folder are already constructed when this body runs, so the folder's
    // path can be used for the startup values. The queue file is only named here; it does not
    // exist until a test writes it.
    Process() {
        startup.RunMode = ModeConfigure;
        startup.InstallFolder = folder.path().toStdString();
        startup.TempFolder = startup.InstallFolder;
        startup.QueueFileName = startup.InstallFolder + "/untitled.qu3";
    }
    // Goes straight to the store and leaves the settings member alone, so a value meant for the
    // window has to be set before the Window is constructed.
    void set(const char* name, const std::string& value) { store.WriteSetting(name, value); }
    std::string stored(const char* name) { return store.ReadSetting(name, "<none>"); }
    // A queue file with these options, made as another program would have left it.
    void makeQueue(int displayOrder, int startWithFirst) {
        // A separate QueueState keeps the queue member out of this. Called while a window is open,
        // it changes the file behind the window's back, which the display order test relies on.
        QueueState making;
        LoadQueueFile(ctx, making);
        making.Header.SetDisplayOrder(displayOrder);
        making.Header.SetStartWithFirst(startWithFirst);
        WriteQueueHeader(ctx, making);
    }
    // Loads into a fresh QueueState, so the comparisons see what was written rather than the
    // header the window holds in memory.
    QueueHeader storedHeader() {
        QueueState again;
        LoadQueueFile(ctx, again);
        return again.Header;
    }
};

// One window over its own process; closed and freed at the end.
struct Window {
    // Nothing in the tests calls show(); the window has to show itself when constructed. Waiting
    // for exposure runs the event loop, so visibility and sizes can be checked once this returns.
    explicit Window(Process& p) : window(new TConfig(p.ctx, p.queue, p.loading)) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    // The QPointer turns null if the window has already been destroyed, so close() is not called
    // on a dead object. Closing is also the moment the property page is stored, which is why some
    // tests put the Window in an inner block and compare afterwards.
    ~Window() {
        if (window) window->close();
    }
    // Searches all descendants by object name and class together, so a control that exists with
    // the right name but another class also gives null. The warning names the control, since a
    // null pointer alone would not tell which one was missing.
    template <typename T>
    T* get(const char* name) {
        T* child = window->findChild<T*>(name);
        if (!child) qWarning("no control %s", name);
        return child;
    }
    QAction* action(const char* name) { return get<QAction>(name); }
    QPointer<TConfig> window;
};

// Clicks where the indicator is: a button stretched by its layout takes no click beyond its text.
void clickBox(QAbstractButton* button) {
    // The point lies 6 pixels from the left edge and halfway down: a button 20 pixels high is
    // clicked at (6, 10). Callers first turn to the tab page holding the button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Sends key presses instead of calling setText, so the edit signals a user's change. The window
// sees each step: typing 7000 passes through an emptied box, 7, 70 and 700, and each may be stored
// on the way. Only the last result is compared.
void typeInto(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

}  // namespace

// QTest runs each private slot as a test, in the order declared, and takes the rows for a test
// from the slot of the same name ending in _data. Tests that open the configuration window build
// their own Process, so stored settings do not carry over; the application font and the
// environment do, and tests that change them put them back.
class ConfigWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The class given to get() is part of the check: a name on a control of another type counts as
    // missing. Passing the name to QVERIFY2 puts it in the failure message.
    void everyDesignerNameExists() {
        Process p;
        Window w(p);
        const char* buttons[] = {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4",
                                 "image190",     "image191",     "image4"};
        for (const char* n : buttons) QVERIFY2(w.get<QToolButton>(n), n);
        for (const char* n : {"Button1", "Button4"}) QVERIFY2(w.get<QPushButton>(n), n);
        for (const char* n : {"option70", "option71", "option21", "option20"})
            QVERIFY2(w.get<QRadioButton>(n), n);
        for (const char* n : {"Check1", "Check2", "Check5"}) QVERIFY2(w.get<QCheckBox>(n), n);
        // The effect number is appended to Check3, so 1 gives Check31 and 15 gives Check315. The
        // temporary byte array lives until the whole expression ends, so the pointer stays valid
        // during the lookup.
        for (int e = 1; e <= 15; ++e)
            QVERIFY(w.get<QCheckBox>(QStringLiteral("Check3%1").arg(e).toLatin1().constData()));
        for (const char* n : {"text1", "text2"}) QVERIFY2(w.get<QLineEdit>(n), n);
        for (const char* n : {"slider1", "Slider2"}) QVERIFY2(w.get<QSlider>(n), n);
        for (const char* n : {"label11", "Label4", "picture3"}) QVERIFY2(w.get<QLabel>(n), n);
        // QWidget matches any widget class, so for these only the name matters. The timers below
        // are looked up as plain QObject for the same effect.
        for (const char* n : {"Panel1", "PaintBox1", "picture1"}) QVERIFY2(w.get<QWidget>(n), n);
        QVERIFY(w.get<QGroupBox>("Frame1"));
        QVERIFY(w.get<QTabWidget>("Tab1"));
        QVERIFY(w.get<QTreeView>("lstqueue"));
        QVERIFY(w.get<QListWidget>("File1"));
        QVERIFY(w.get<QMenuBar>("MainMenu1"));
        QVERIFY(w.get<QMenu>("QuePopUp"));
        for (const char* n : {"mnuSort", "mnuListType", "menudisp", "mnutiling"})
            QVERIFY2(w.get<QMenu>(n), n);
        for (const char* n : {"Timer1", "Timer3"}) QVERIFY2(w.get<QObject>(n), n);
        const char* actions[] = {
            "menuadd",          "menuedit",       "mnuRelink",     "MenuDelt",      "mnuSortName",
            "mnuUnSort",        "mnuFileName",    "mnuFullPath",   "mnuQueStart",   "mnuUseFolder",
            "mnuChangeFolder",  "mnuChangeQueue", "mnuClearQueue", "mnuQueSaveAs",  "menuexit",
            "mnuDefaultResize", "mnuResiz",       "mnuDefSound",   "mnuSound",      "menuseq",
            "menurand",         "mnustartfirst",  "mnuTileOn",     "MnuTileOff",    "mnuGamma",
            "mnuHelpContents",  "Aboutwc",        "mnupopedit",    "mnuSelectNone", "mnuSelectAll",
            "mnupopdelete"};
        for (const char* n : actions) QVERIFY2(w.action(n), n);
    }

    // Runs with no stored settings and no queue file, so these are the states of a first start.
    // Menu texts and shortcuts are compared literally; changing one in the window means changing
    // it here.
    void captionsShortcutsAndInitialStates() {
        Process p;
        Window w(p);
        QCOMPARE(w.window->windowTitle(), QString("Moravin Image Screen Saver"));
        QCOMPARE(w.action("menuadd")->shortcut(), QKeySequence("Ctrl+A"));
        QCOMPARE(w.action("menuedit")->shortcut(), QKeySequence("Ctrl+E"));
        QCOMPARE(w.action("MenuDelt")->shortcut(), QKeySequence("Ctrl+D"));
        QCOMPARE(w.action("mnuChangeQueue")->shortcut(), QKeySequence("Ctrl+Q"));
        QCOMPARE(w.action("menuseq")->shortcut(), QKeySequence("Ctrl+S"));
        QCOMPARE(w.action("menurand")->shortcut(), QKeySequence("Ctrl+R"));
        QCOMPARE(w.action("mnuHelpContents")->shortcut(), QKeySequence("F1"));
        QCOMPARE(w.action("Aboutwc")->shortcut(), QKeySequence("Shift+F1"));
        QVERIFY(!w.action("menuedit")->isVisible());
        QVERIFY(!w.action("mnuChangeFolder")->isVisible());
        // These actions exist but start disabled. MenuDelt, like the button image190, goes back to
        // this state when the selection is cleared, as the last test checks.
        for (const char* n : {"MenuDelt", "mnuResiz", "mnuSound"})
            QVERIFY2(!w.action(n)->isEnabled(), n);
        QVERIFY(!w.get<QToolButton>("image190")->isEnabled());
        QCOMPARE(w.get<QToolButton>("SpeedButton1")->toolTip(), QString("Add Image"));
        QCOMPARE(w.get<QGroupBox>("Frame1")->title(), QString("Queue Defaults"));
        auto* tabs = w.get<QTabWidget>("Tab1");
        QCOMPARE(tabs->tabPosition(), QTabWidget::East);
        const QStringList pages{"Images", "Entry", "Exit", "Effects"};
        for (int i = 0; i < 4; ++i) QCOMPARE(tabs->tabText(i), pages[i]);
        QCOMPARE(w.get<QCheckBox>("Check38")->text(), QString("Dissolve"));
        QCOMPARE(w.get<QCheckBox>("Check315")->text(), QString("Drop Paint"));
        auto* slider1 = w.get<QSlider>("slider1");
        // The same limits, 2 and 25, return in the clamp of the opening test and in the End key
        // check, so all three have to change together.
        QCOMPARE(slider1->minimum(), 2);
        QCOMPARE(slider1->maximum(), 25);
        auto* slider2 = w.get<QSlider>("Slider2");
        QCOMPARE(slider2->minimum(), 0);
        QCOMPARE(slider2->maximum(), 10);
        // Qt's default page step is 10, which would take this slider across its whole range of 0
        // to 10 in one press.
        QCOMPARE(slider2->pageStep(), 1);
    }

    // Every label and button of every page shows its whole text: run once as it is, and once by
    // the test command at QT_SCALE_FACTOR=2.
    void nothingIsCutWithALargeFont() {
        // The application font is shared by all the tests that follow, so it is kept here and
        // restored after the window has closed.
        const QFont original = QApplication::font();
        QFont large = original;
        large.setPointSizeF(original.pointSizeF() * 1.5);
        // Set before the window is built, so its layouts are made with the large font from the
        // start. An original of 10 points becomes 15.
        QApplication::setFont(large);
        Process p;
        {
            Window w(p);
            auto* tabs = w.get<QTabWidget>("Tab1");
            for (int page = 0; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                // Gives the event loop time to show the new page and lay it out before sizes are
                // read.
                QTest::qWait(20);
                for (QWidget* widget : w.window->findChildren<QWidget*>()) {
                    // Widgets on the other pages are hidden and perhaps not laid out yet; they get
                    // their turn when the loop reaches their page.
                    if (!widget->isVisible()) continue;
                    if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QAbstractButton*>(widget))
                        continue;
                    if (widget->objectName() == "label11") continue;  // a path, shortened to fit
                    const QSize hint = widget->sizeHint();
                    const QSize have = widget->size();
                    // Both directions must fit: a hint of 80x20 in a widget of 90x18 fails on
                    // height. Sizes are device-independent pixels, so the same comparison serves
                    // at either scale factor.
                    QVERIFY2(hint.width() <= have.width() && hint.height() <= have.height(),
                             qPrintable(QStringLiteral("%1 needs %2x%3, has %4x%5")
                                            .arg(widget->objectName())
                                            .arg(hint.width())
                                            .arg(hint.height())
                                            .arg(have.width())
                                            .arg(have.height())));
                }
                // The tabs sit on the East side and are stacked downwards, so it is the height
                // that runs short when the font grows.
                const QSize tabBar = tabs->tabBar()->sizeHint();
                QVERIFY(tabs->tabBar()->height() >= tabBar.height());
            }
        }
        QApplication::setFont(original);
    }

    // Plants damaged and out-of-range values, opens and closes the window, and requires the store
    // to be unchanged. It guards against change signals that fire while the controls are being
    // filled and would overwrite the user's strings.
    void openingAndClosingStoresOnlyThePage() {
        Process p;
        p.set(setting::SCTime, "abc");
        p.set(setting::EffectDelay, "4");
        // Effect 2 stands before the part that is no number and is accepted; effect 9 comes after
        // it and must not be checked.
        p.set(setting::ChangeEffect, "2 x 9");
        p.set(setting::MouseSensitivity, "99");
        p.set(setting::SCPropertyPage, "2");
        // Taken after the set() calls, so their own writes are not counted against the window.
        const int writes = p.platform.fakeRegistry.writeCount;
        {
            Window w(p);
            // Damaged values show their fall-backs and are not written back.
            QCOMPARE(w.get<QSlider>("Slider2")->value(), 2);
            QCOMPARE(w.get<QTabWidget>("Tab1")->currentIndex(), 2);
            QCOMPARE(w.get<QLineEdit>("text2")->text(), QString::number(p.settings.PictureSeconds));
            // The expected position is worked out from the loaded setting, because that may lie
            // outside the slider's range: a setting of 99 would show as 25.
            QCOMPARE(w.get<QSlider>("slider1")->value(),
                     std::clamp(p.settings.MouseSensitivity, 2, 25));
            QVERIFY(w.get<QCheckBox>("Check32")->isChecked());
            QVERIFY(!w.get<QCheckBox>("Check39")->isChecked());
        }
        // The page is stored on closing, and it is the page that was stored: nothing is written.
        QCOMPARE(p.platform.fakeRegistry.writeCount, writes);
        QCOMPARE(p.stored(setting::SCTime), std::string("abc"));
        QCOMPARE(p.stored(setting::SCPropertyPage), std::string("2"));
    }

    // The first row is the three-byte mark QU2 plus 25597 zero bytes, 25600 in all, so it fails on
    // its mark. The second carries the mark QU3 but ends after 20 bytes, so it is the length that
    // is wrong.
    void anOldOrDamagedQueueOpensWithItsMessageAndAnEmptyList_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("old format")
            << QByteArray("QU2").append(QByteArray(25597, '\0')) << "is an old Queue";
        QTest::newRow("short") << QByteArray("QU3 and nothing more") << "is damaged";
    }
    void anOldOrDamagedQueueOpensWithItsMessageAndAnEmptyList() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        Process p;
        QFile file(QString::fromStdString(p.startup.QueueFileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closed before the window opens, so that the bytes are in the file when the queue is
        // loaded.
        file.close();
        Window w(p);
        QVERIFY(w.window->isVisible());
        // Loading can finish after the window is visible, so this polls until the list counts as
        // filled or a second message has arrived. Checking the row count at once could pass simply
        // because nothing had been loaded yet.
        QTRY_VERIFY(p.flags.ListFilled || p.platform.fakeDialogs.messages.size() > 1);
        QCOMPARE(w.get<QTreeView>("lstqueue")->model()->rowCount(), 0);
        // Must come before messages[0] is read, which would be undefined on an empty list.
        QVERIFY(!p.platform.fakeDialogs.messages.empty());
        QVERIFY2(QString::fromStdString(p.platform.fakeDialogs.messages[0].text).contains(message),
                 p.platform.fakeDialogs.messages[0].text.c_str());
    }

    // The valid pages are 0 to 3. A setting that was never stored opens Images, page 0, while a
    // stored value that is out of range or no number opens Entry, page 1.
    void storedPageFallsBackToEntry_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("page");
        QTest::newRow("missing") << QString() << 0;
        QTest::newRow("3") << "3" << 3;
        QTest::newRow("7") << "7" << 1;
        QTest::newRow("x") << "x" << 1;
        QTest::newRow("-1") << "-1" << 1;
    }
    void storedPageFallsBackToEntry() {
        QFETCH(QString, stored);
        QFETCH(int, page);
        Process p;
        // The null string of the "missing" row means that the setting is not written at all; the
        // other rows are literals, which are not null.
        if (!stored.isNull()) p.set(setting::SCPropertyPage, stored.toStdString());
        Window w(p);
        QCOMPARE(w.get<QTabWidget>("Tab1")->currentIndex(), page);
    }

    // The rows fix the correction rules: text that is no number gives the default, 20 seconds, and
    // numbers beyond a limit are moved to it, so 0 becomes 1, 7000 becomes 6000 seconds and 601
    // becomes 600 minutes. A number within the limits, such as 45, is stored as typed.
    void typedNumbersStoreTheCorrectedValueAndKeepTheText_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("seconds abc") << "text2"
                                     << "abc"
                                     << "20";
        QTest::newRow("seconds 0") << "text2"
                                   << "0"
                                   << "1";
        QTest::newRow("seconds 7000") << "text2"
                                      << "7000"
                                      << "6000";
        QTest::newRow("seconds 45") << "text2"
                                    << "45"
                                    << "45";
        QTest::newRow("minutes empty") << "text1"
                                       << ""
                                       << "60";
        QTest::newRow("minutes 601") << "text1"
                                     << "601"
                                     << "600";
    }
    void typedNumbersStoreTheCorrectedValueAndKeepTheText() {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Process p;
        Window w(p);
        w.get<QTabWidget>("Tab1")->setCurrentIndex(1);
        auto* box = w.get<QLineEdit>(edit.toLatin1().constData());
        typeInto(box, typed);
        // The correction goes to the store and the settings only. Rewriting the box while the user
        // types would disturb the digits still to come.
        QCOMPARE(box->text(), typed);
        const bool seconds = edit == "text2";
        QCOMPARE(QString::fromStdString(p.stored(seconds ? setting::SCTime : setting::GreenTime)),
                 stored);
        // The setting in memory must hold the corrected number too, not just the stored string.
        QCOMPARE(seconds ? p.settings.PictureSeconds : p.settings.GreenTime, stored.toInt());
    }

    // Strings are compared exactly, including their case: "black" but "Desktop", "On" and "Off"
    // for the timer, "True" and "False" for the check boxes. Where a setting in memory goes with
    // the string, several steps check that as well.
    void radioButtonsAndCheckBoxesStoreTheirStrings() {
        Process p;
        Window w(p);
        w.get<QTabWidget>("Tab1")->setCurrentIndex(1);
        clickBox(w.get<QRadioButton>("option20"));
        QCOMPARE(p.stored(setting::Background), std::string("black"));
        QCOMPARE(p.settings.BackgroundColor, kBlack);
        clickBox(w.get<QRadioButton>("option21"));
        QCOMPARE(p.stored(setting::Background), std::string("Desktop"));
        QCOMPARE(p.settings.DesktopBackground, 1);
        // Off stands for a fixed image, hence the check on FixedImage. The other button of the
        // pair is clicked next to test the way back.
        clickBox(w.get<QRadioButton>("option71"));
        QCOMPARE(p.stored(setting::EnterTimer), std::string("Off"));
        QVERIFY(p.settings.FixedImage);
        clickBox(w.get<QRadioButton>("option70"));
        QCOMPARE(p.stored(setting::EnterTimer), std::string("On"));
        clickBox(w.get<QCheckBox>("Check2"));
        QCOMPARE(p.stored(setting::UseGreenTime), std::string("True"));
        w.get<QTabWidget>("Tab1")->setCurrentIndex(2);
        clickBox(w.get<QCheckBox>("Check1"));
        QCOMPARE(p.stored(setting::SetWallpaper), std::string("True"));
        clickBox(w.get<QCheckBox>("Check1"));
        QCOMPARE(p.stored(setting::SetWallpaper), std::string("False"));
        auto* slider1 = w.get<QSlider>("slider1");
        slider1->setFocus();
        // End moves the slider to its maximum, 25, as a user's key press would, and the value must
        // be stored without closing the window.
        QTest::keyClick(slider1, Qt::Key_End);
        QCOMPARE(p.stored(setting::MouseSensitivity), std::string("25"));
        QCOMPARE(p.settings.MouseSensitivity, 25);
        w.get<QTabWidget>("Tab1")->setCurrentIndex(3);
        // The box starts out checked, so the first click already stores "False".
        clickBox(w.get<QCheckBox>("Check5"));
        QCOMPARE(p.stored(setting::ShowPreview), std::string("False"));
        QVERIFY(!p.settings.AnimatePreview);
    }

    // A number above the last mode is brought down to 2, whereas text that is no number falls to
    // mode 0.
    void captionChoiceShowsTheStoredMode_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("2") << "2" << 2;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("no number") << "x" << 0;
        QTest::newRow("above") << "9" << 2;
    }

    void captionChoiceShowsTheStoredMode() {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        Process p;
        p.set(setting::CaptionMode, stored.toStdString());
        Window w(p);
        QCOMPARE(w.get<QComboBox>("comboCaption")->currentIndex(), mode);
        // The loaded setting is corrected as well, so the rest of the program never works with a 9
        // here.
        QCOMPARE(p.settings.CaptionMode, mode);
    }

    void captionChoiceStoresTheChosenMode() {
        Process p;
        Window w(p);
        w.get<QTabWidget>("Tab1")->setCurrentIndex(2);
        auto* combo = w.get<QComboBox>("comboCaption");
        QCOMPARE(combo->currentIndex(), 0);
        combo->setFocus();
        // Down on a closed combo box moves one entry on and counts as the user's choice. From
        // entry 0, two presses store "1" and then "2", each at once.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(p.stored(setting::CaptionMode), std::string("1"));
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(p.stored(setting::CaptionMode), std::string("2"));
        QCOMPARE(p.settings.CaptionMode, 2);
    }

    // Checks that the effect boxes together form one stored list, and that the slider's position
    // is translated to a delay instead of being stored as it is.
    void effectBoxesAndSpeedSlider() {
        Process p;
        p.set(setting::EffectDelay, "4");
        Window w(p);
        w.get<QTabWidget>("Tab1")->setCurrentIndex(3);
        for (int e = 1; e <= 15; ++e) {
            auto* box = w.get<QCheckBox>(QStringLiteral("Check3%1").arg(e).toLatin1().constData());
            // Clicks only boxes whose state differs from the wanted one, so the result is effects
            // 2, 5 and 9 whichever boxes were checked at the start. The list is stored in
            // ascending order, separated by blanks.
            if (box->isChecked() != (e == 2 || e == 5 || e == 9)) clickBox(box);
        }
        QCOMPARE(p.stored(setting::ChangeEffect), std::string("2 5 9"));
        QCOMPARE(p.settings.AllowedEffects.count, 3);
        // A second click clears the same three boxes, and the count of allowed effects goes from 3
        // to 0.
        for (int e : {2, 5, 9})
            clickBox(w.get<QCheckBox>(QStringLiteral("Check3%1").arg(e).toLatin1().constData()));
        QCOMPARE(p.stored(setting::ChangeEffect), std::string(""));
        QCOMPARE(p.settings.AllowedEffects.count, 0);

        auto* slider = w.get<QSlider>("Slider2");
        // Position and delay are different numbers: a stored 4 shows at position 2, and one step
        // right, position 3, stores 5. At the low end they agree: Home stores 0 and the next step
        // 1.
        QCOMPARE(slider->value(), 2);
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(p.stored(setting::EffectDelay), std::string("5"));
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(p.stored(setting::EffectDelay), std::string("0"));
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(p.stored(setting::EffectDelay), std::string("1"));
        QCOMPARE(p.settings.EffectDelay, 1);
    }

    // Of the two order buttons only the one for the current order is visible, and clicking it
    // switches to the other order. The menu marks, the start flag and the queue file's header have
    // to follow each switch.
    void displayOrderButtonsMenusAndStartFlagWriteTheHeader() {
        Process p;
        // The file is made before the window opens, so the window takes over sequential order and
        // a set start flag.
        p.makeQueue(kSequentialOrder, 1);
        Window w(p);
        auto* sequential = w.get<QToolButton>("SpeedButton3");
        auto* random = w.get<QToolButton>("SpeedButton2");
        QAction* startFirst = w.action("mnustartfirst");
        QVERIFY(sequential->isVisible() && !random->isVisible());
        QVERIFY(startFirst->isEnabled() && startFirst->isChecked());

        // The menu's own order leaves it as it is; the header write puts back no field this
        // window has not changed, so what another process stored meanwhile stays.
        p.makeQueue(kSequentialOrder, 0);
        // The file now holds 0 for the start flag while the window opened with 1. If the window
        // wrote back its whole header, the 1 would return and the comparison of StartWithFirst
        // would fail.
        w.action("menuseq")->trigger();
        QVERIFY(w.action("menuseq")->isChecked() && !w.action("menurand")->isChecked());
        QCOMPARE(p.storedHeader().StartWithFirst(), 0);

        QTest::mouseClick(sequential, Qt::LeftButton);
        QCOMPARE(p.storedHeader().DisplayOrder(), kRandomOrder);
        QVERIFY(random->isVisible() && !sequential->isVisible());
        QVERIFY(w.action("menurand")->isChecked() && !w.action("menuseq")->isChecked());
        // Starting with the first image only applies to sequential order, so under random order
        // the action is both disabled and unchecked.
        QVERIFY(!startFirst->isEnabled() && !startFirst->isChecked());
        w.action("menurand")->trigger();
        QCOMPARE(p.storedHeader().DisplayOrder(), kRandomOrder);

        QTest::mouseClick(random, Qt::LeftButton);
        QCOMPARE(p.storedHeader().DisplayOrder(), kSequentialOrder);
        // The check mark comes back with sequential order because the window opened with the flag
        // set, although the file was given 0 in the meantime.
        QVERIFY(startFirst->isEnabled() && startFirst->isChecked());

        // Positions other than 0 are planted so that the reset can be seen: switching the flag off
        // and on again must bring the current position from 4 back to 0.
        p.queue.Header.SetLastPosition(4);
        p.queue.CurrentPosition = 4;
        startFirst->trigger();
        QVERIFY(!startFirst->isChecked());
        QCOMPARE(p.storedHeader().StartWithFirst(), 0);
        startFirst->trigger();
        QVERIFY(startFirst->isChecked());
        QCOMPARE(p.storedHeader().StartWithFirst(), 1);
        QCOMPARE(p.storedHeader().LastPosition(), 0);
        QCOMPARE(p.queue.CurrentPosition, 0);
    }

    void aPaletteDisplayDisablesDissolveAndShowsTheNotice() {
        // Tries both sides of the limit of 8 bits. The depth is set before the window opens, so
        // each pass needs its own Process and Window.
        for (int bits : {8, 16}) {
            Process p;
            p.platform.fakeScreens.bits = bits;
            Window w(p);
            auto* dissolve = w.get<QCheckBox>("Check38");
            auto* notice = w.get<QLabel>("Label4");
            QCOMPARE(dissolve->isEnabled(), bits > 8);
            QCOMPARE(notice->isVisible(), bits <= 8);
            QCOMPARE(notice->text(), QString("Increase your color depth for better images"));
            // The startup value is not the screen's own depth: 16 bits is recorded as 24, while 8
            // stays 8.
            QCOMPARE(p.startup.DisplayColorBits, bits > 8 ? 24 : 8);
        }
    }

    void helpOpensOnContentsThenAsLastUsedAndClosesWithTheWindow() {
        Process p;
        // Held by pointer so that the window can be closed in the middle of the test while the
        // help window is still being watched.
        auto w = std::make_unique<Window>(p);
        w->window->activateWindow();
        // The F1 shortcut works only in the active window, so the key waits for activation here
        // and again after help is hidden.
        QVERIFY(QTest::qWaitForWindowActive(w->window));
        QTest::keyClick(w->window, Qt::Key_F1);
        QWidget* help = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "HelpTopics") help = top;
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->windowTitle(), QString("Help Topics"));
        auto* tabs = help->findChild<QTabWidget*>("HelpTabs");
        QCOMPARE(tabs->tabText(0), QString("Contents"));
        QCOMPARE(tabs->tabText(1), QString("Index"));
        QCOMPARE(tabs->tabText(2), QString("Search"));
        QCOMPARE(tabs->currentIndex(), 0);
        // Leaves help on Search and hides it. The second F1 must show this same window, still on
        // page 2, and not start over on Contents.
        tabs->setCurrentIndex(2);
        help->hide();
        w->window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w->window));
        QTest::keyClick(w->window, Qt::Key_F1);
        QVERIFY(help->isVisible());
        QCOMPARE(tabs->currentIndex(), 2);
        // Closing may delete the help window or merely hide it. The QPointer turns null in the
        // first case, so the last check accepts either without touching a deleted object.
        QPointer<QWidget> alive(help);
        w.reset();
        QVERIFY(!alive || !alive->isVisible());
    }

    // The help window lives in a module of the program: without it F1 opens nothing and the
    // window goes on working.
    void withoutItsModuleHelpOpensNoWindow() {
        const QByteArray saved = qgetenv("MORAVIN_MODULES");
        QTemporaryDir empty;
        // Points the module folder at an empty directory. The variable belongs to the whole test
        // program, so it is put back once the window has closed; the About test below needs help
        // to open again.
        qputenv("MORAVIN_MODULES", empty.path().toLocal8Bit());
        {
            Process p;
            auto w = std::make_unique<Window>(p);
            w->window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w->window));
            QTest::keyClick(w->window, Qt::Key_F1);
            QTest::qWait(50);
            // A help window from an earlier test may still exist, so one that is hidden is
            // accepted; only a visible one fails.
            for (QWidget* top : QApplication::topLevelWidgets())
                QVERIFY(top->objectName() != "HelpTopics" || !top->isVisible());
            QVERIFY(w->window->isVisible());
        }
        qputenv("MORAVIN_MODULES", saved);
    }

    void theIndexFindsKeywordsTypedIntoItsFilter() {
        // A private copy: the search index is written beside the collection.
        QTemporaryDir copy;
        // The collection and its documentation file are copied side by side under their own names,
        // since the collection needs the .qch file to show its pages.
        const QFileInfo built(BuiltHelpCollection());
        for (const QString& name : {built.fileName(), QStringLiteral("moravin.qch")})
            QVERIFY(QFile::copy(built.dir().filePath(name), copy.filePath(name)));
        HelpTopicsWindow help(copy.filePath(built.fileName()));
        QVERIFY(help.valid());
        auto* filter = help.findChild<QLineEdit*>("IndexFilter");
        QVERIFY(filter);
        auto* index = help.findChild<QHelpIndexWidget*>();
        QVERIFY(index);
        QTRY_VERIFY(index->model()->rowCount() > 0);  // the index is built in the background
        // Reads the model each time it is called, so the polling below sees the list as the filter
        // changes it.
        const auto shown = [index] {
            QStringList names;
            for (int row = 0; row < index->model()->rowCount(); ++row)
                names << index->model()->index(row, 0).data().toString();
            return names;
        };
        for (const char* word : {"transition", "Spiral In", "Drop Paint", "queue", "gamma",
                                 "resize", "tiling", "sound", "wallpaper", "folder queue"}) {
            filter->setText(QString::fromUtf8(word));
            // The list may be filtered a little later, hence the polling. Each remaining keyword
            // must contain the typed word anywhere and in any case, so "queue" would accept
            // "Folder Queue".
            QTRY_VERIFY2(!shown().isEmpty(), word);
            for (const QString& name : shown())
                QVERIFY2(name.contains(QString::fromUtf8(word), Qt::CaseInsensitive),
                         qPrintable(name));
        }
        // Return opens the keyword found first.
        filter->setText("Drop Paint");
        QTest::keyClick(filter, Qt::Key_Return);
        // The address includes the part after #, so opening the right page at the wrong place
        // fails too.
        QTRY_COMPARE(help.findChild<QTextBrowser*>("HelpPage")->source().toString(),
                     QString("qthelp://org.moravin.help/doc/effects.html#list"));
    }

    void aboutBoxShowsItsVersionAndOpensItsHelpPages() {
        Process p;
        Window w(p);
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window));
        QString title, group, page;
        // Starts as true, and the strings start empty, so the comparisons fail if the timer finds
        // no box.
        bool systemInfoShown = true;
        // The About box is modal, and the key press that opens it does not return until the box
        // closes. The checks are therefore queued first and run inside the box's own event loop;
        // they only collect values, which are compared afterwards.
        QTimer::singleShot(50, [&] {
            QWidget* about = QApplication::activeModalWidget();
            if (!about) return;
            title = about->windowTitle();
            group = about->findChild<QGroupBox*>("GroupBox1")->title();
            systemInfoShown = about->findChild<QPushButton*>("SystemInfoButton")->isVisible();
            // Clicking the icon opens help on the page about it. The address is read before the
            // box is closed.
            QTest::mouseClick(about->findChild<QLabel*>("Image1"), Qt::LeftButton);
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == "HelpTopics")
                    page = top->findChild<QTextBrowser*>("HelpPage")->source().toString();
            // Ends the modal loop; without this click the key press below would not return.
            about->findChild<QPushButton*>("OKButton")->click();
        });
        QTest::keyClick(w.window, Qt::Key_F1, Qt::ShiftModifier);
        QCOMPARE(title, QString("About Moravin"));
        QCOMPARE(group, QString("Moravin v. 4.03"));
        QVERIFY(!systemInfoShown);
        QCOMPARE(page, QString("qthelp://org.moravin.help/doc/infAbout.html#icon"));
        // The preview timer runs again once the box is gone.
        QVERIFY(w.window->findChild<QTimer*>("Timer1")->isActive());
    }

    void leavingTheImagesPageClearsTheSelection() {
        Process p;
        Window w(p);
        // Enabled by hand to stand in for a selected image, so the test needs neither a queue nor
        // image files. Leaving page 0 must disable both again.
        w.action("MenuDelt")->setEnabled(true);
        w.get<QToolButton>("image190")->setEnabled(true);
        w.get<QTabWidget>("Tab1")->setCurrentIndex(0);
        w.get<QTabWidget>("Tab1")->setCurrentIndex(3);
        QVERIFY(!w.action("MenuDelt")->isEnabled());
        QVERIFY(!w.get<QToolButton>("image190")->isEnabled());
    }
};

// The QApplication has to exist before any widget is made. The exit code is qExec's result, which
// is 0 only when no test failed, and passing on the arguments lets a single test be chosen by
// name.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ConfigWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "config_window_test.moc"
