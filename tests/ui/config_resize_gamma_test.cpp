// The resize and gamma dialogs on the offscreen platform, opened from the configuration window's
// menu as a user opens them: what they show, what their buttons enable, and what reaches the
// queue file (checked in its bytes at the format's offsets) and the user's settings.

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>

#include <fstream>
#include <functional>
#include <iterator>

#include "config/configunit.h"
#include "config/defresiz.h"
#include "config/gamma.h"
#include "config/gamma_rules.h"
#include "config/help.h"
#include "config/imgresiz.h"
#include "config/queue_list_model.h"
#include "config_fixture.h"
#include "imaging/gamma_correction.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "settings/settings_catalogue.h"

using namespace moravin;

namespace {

using namespace moravin::uitest;

// Header offsets of the resize defaults and the gamma switch.
constexpr std::size_t kGammaOn = 265, kLargeMode = 274, kLargeHeight = 276, kLargeWidth = 278,
                      kLargeFixed = 280, kSmallMode = 281, kSmallHeight = 282, kSmallWidth = 284,
                      kSmallFixed = 286, kThresholdWidth = 288, kThresholdHeight = 290;
// Record offsets of the per-picture fields.
constexpr std::size_t kResizeMode = 269, kFixedSize = 270, kFixedWidth = 272, kFixedHeight = 274;

// Keeps context numbers and topic names apart, because the resize defaults and gamma dialogs ask
// for help by number and the picture dialog asks by name.
struct RecordedHelp : HelpService {
    void showTopics(bool) override {}
    void showContext(int context) override { contexts.push_back(context); }
    void showTopic(const std::string& topic) override { topics.push_back(topic); }
    void quit() override {}
    std::vector<int> contexts;
    std::vector<std::string> topics;
};

// Prepares queue files and reads them back as bytes. makeQueue runs before a Window is built,
// since the window loads the file when it opens.
struct Process : ConfigProcess {
    Process() : ConfigProcess("resize.qu3") {}
    // A queue of `count` 100 x 80 pictures as the queue commands add them (Use Default, the
    // screen size as the fixed size), with the header's defaults of a new queue; gammaOn set
    // as another program may have left it.
    void makeQueue(int count, int gammaOn = 0) {
        // The queue is built in a state of its own, so the process's queue is untouched until
        // something loads the file.
        QueueState making;
        LoadQueueFile(ctx, making);
        making.Header.SetSmallResizeMode(0);
        making.Header.SetLargeResizeMode(0);
        making.Header.SetSmallFixedSize(0);
        making.Header.SetLargeFixedSize(0);
        making.Header.SetGammaOn(gammaOn);
        for (int k = 1; k <= count; ++k) {
            // The count is raised before the slot is asked for, so the header already includes the
            // new picture when AllocateSlot looks at it.
            making.Header.SetEntryCount(k);
            const int slot = AllocateSlot(making);
            // The record takes its defaults from the header as set above, so the modes must be in
            // place before this loop. The paths name files that are not created; the dialogs work
            // on the records alone.
            making.Record.InitNewRecord(dir + "/p" + std::to_string(k) + ".jpg", making.Header,
                                        1024, 768);
            making.Record.SetPictureWidth(100);
            making.Record.SetPictureHeight(80);
            QVERIFY(WriteImageRecord(ctx, making, slot));
        }
        // Written last, when the count is final. Until then the header on disk does not know about
        // the records just added.
        QVERIFY(WriteQueueHeader(ctx, making));
    }
    Bytes file() { return readBytes(startup.QueueFileName); }
    // Gives one record as a separate copy, so offsets in it count from the record's own start. The
    // slot must be one that the file holds, because the end is calculated from the slot and not
    // from the file's size.
    Bytes record(int slot) {
        const Bytes b = file();
        const auto at = std::size_t(RecordOffset(slot));
        return Bytes(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + kRecordSize));
    }
};

// Adds icon access, so a test can tell which state a line shows without knowing how the model
// chooses it.
struct Window : ConfigWindow {
    using ConfigWindow::ConfigWindow;
    // The icon a line shows, as pixels, and the one of ListIcon `icon`.
    QImage lineIcon(int row) {
        // Two QIcon objects have no comparison by content, so both sides are drawn at 16 x 16 and
        // compared as images.
        const QIcon icon = list()->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        return icon.pixmap(16, 16).toImage();
    }
    static QImage listIcon(int icon) {
        return QueueListIcons()[std::size_t(icon)].pixmap(16, 16).toImage();
    }
};

// Answers the next modal dialog of type T once it shows; `shown` tells that it did.
template <typename T>
void whenShown(std::function<void(T*)> answer, bool* shown = nullptr) {
    // Armed before the command that opens the dialog, as the command blocks until the dialog
    // closes. The flag is held by pointer and must live until then.
    QTimer::singleShot(0, [answer, shown] {
        QTRY_VERIFY(qobject_cast<T*>(QApplication::activeModalWidget()));
        // Set ahead of the answer, so a check that fails inside the answer does not also look like
        // a dialog that did not appear.
        if (shown) *shown = true;
        answer(qobject_cast<T*>(QApplication::activeModalWidget()));
    });
}

// Closes any modal dialog that shows within a moment, recording that one did.
void closeAnyModal(bool& shown) {
    // Used where no dialog is expected. Callers wait 300 ms, longer than these 200 ms, so the
    // timer has fired before they read the flag and while the flag still exists. If a dialog does
    // appear it is closed, and the test fails instead of hanging.
    QTimer::singleShot(200, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
}

template <typename T>
T* child(QWidget* dialog, const char* name) {
    // The name is looked up among all descendants. A null result still goes back to the caller, so
    // the warning is what tells which control was missing or had another type.
    T* found = dialog->findChild<T*>(name);
    if (!found) qWarning("no control %s", name);
    return found;
}

// Replaces the text as a whole, without key presses, so a value that a user could not finish
// typing can still be put in.
void setText(QWidget* dialog, const char* box, const QString& text) {
    child<QLineEdit>(dialog, box)->setText(text);
}

// isEnabled() is also false when a parent is disabled, so this tells whether the user could
// operate the control, not just how it was set itself.
bool enabled(QWidget* dialog, const char* name) {
    return child<QWidget>(dialog, name)->isEnabled();
}

}  // namespace

// Most of the dialog checks run inside lambdas while a menu command is blocked in the dialog. The
// checks after trigger() then see what the closed dialog left in the file, the settings and the
// window.
class ConfigResizeGammaTest : public QObject {
    Q_OBJECT
private slots:
    void theDefaultDialogShowsTheHeaderAndEnablesBySide() {
        Process p;
        p.makeQueue(1);
        Window w(p);
        bool shown = false;
        // This block runs when the action is triggered further down, after the file has been
        // copied for the comparison.
        whenShown<Tdefresize>(
            [&](Tdefresize* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("defresize"));
                QVERIFY(!w.timer()->isActive());  // the preview waits for the dialog
                QVERIFY(child<QPushButton>(d, "Button2"));
                QCOMPARE(child<QLabel>(d, "Label3")->text(),
                         QStringLiteral("Resizes Images Smaller Than"));
                QCOMPARE(child<QLabel>(d, "Label6")->text(), QStringLiteral("Width  x  Height"));
                QCOMPARE(child<QLabel>(d, "Label5")->text(), QStringLiteral("Threshold"));
                // The thresholds of 512 and 384 are half of the 1024 x 768 screen size that the
                // fixed size boxes start with.
                QCOMPARE(child<QLineEdit>(d, "text12")->text(), QStringLiteral("512"));
                QCOMPARE(child<QLineEdit>(d, "text13")->text(), QStringLiteral("384"));
                QCOMPARE(child<QLineEdit>(d, "text10")->text(), QStringLiteral("1024"));
                // Screen Size and Proportional on both sides: all four boxes disabled.
                QVERIFY(child<QRadioButton>(d, "option20")->isChecked());
                QVERIFY(child<QRadioButton>(d, "Option10")->isChecked());
                QVERIFY(child<QRadioButton>(d, "Option30")->isChecked());
                QVERIFY(child<QRadioButton>(d, "Option40")->isChecked());
                // The fixed sizes matter only with Fixed Size chosen. The two threshold boxes stay
                // enabled, as they do not depend on that choice.
                for (const char* box : {"text10", "text11", "text14", "text15"})
                    QVERIFY(!enabled(d, box));
                QVERIFY(enabled(d, "text12") && enabled(d, "text13"));
                // Large side: Stretch keeps the boxes off, Fixed Size turns them on.
                child<QRadioButton>(d, "Option31")->click();
                QVERIFY(!enabled(d, "text14") && !enabled(d, "text15"));
                child<QRadioButton>(d, "Option41")->click();
                QVERIFY(enabled(d, "text14") && enabled(d, "text15"));
                // Each side enables its own boxes: choosing Fixed Size for large pictures must not
                // open the boxes for small ones.
                QVERIFY(!enabled(d, "text10"));  // the small side is its own
                // None takes the size buttons and boxes away; the fixed choice stays checked.
                child<QRadioButton>(d, "option32")->click();
                QVERIFY(!enabled(d, "Option40") && !enabled(d, "Option41") &&
                        !enabled(d, "text14"));
                // Disabling a radio button does not uncheck it, so going from None back to another
                // method finds the earlier size choice again.
                QVERIFY(child<QRadioButton>(d, "Option41")->isChecked());
                child<QPushButton>(d, "Button2")->click();  // Cancel
            },
            &shown);
        const Bytes before = p.file();
        w.action("mnuDefaultResize")->trigger();
        // Without this, a dialog that did not open would skip the checks in the lambda and the
        // test could still pass.
        QVERIFY(shown);
        QCOMPARE(p.file(), before);
        // Cancel must leave the header in memory alone too, since a later write of the queue would
        // carry a changed value into the file.
        QCOMPARE(p.queue.Header.LargeResizeMode(), 0);
        QVERIFY(w.timer()->isActive());
    }

    void theDefaultDialogStoresClampedValuesAndStopsAtABadBox() {
        Process p;
        p.makeQueue(1);
        Window w(p);
        const Bytes before = p.file();
        whenShown<Tdefresize>([&](Tdefresize* d) {
            // The radio buttons go first, since the fixed size choice is what enables the two
            // boxes filled in below.
            child<QRadioButton>(d, "Option21")->click();  // small: Fixed Size
            child<QRadioButton>(d, "Option11")->click();  // small: Stretch
            child<QRadioButton>(d, "option32")->click();  // large: None
            setText(d, "text10", "640");
            setText(d, "text11", "480");
            setText(d, "text12", "10");
            setText(d, "text13", "abc");
            // The click is handled before the next line runs. The error is reported and the dialog
            // stays open, so the same lambda can look at the result and try again.
            child<QPushButton>(d, "Button1")->click();
            // The conversion's message; the dialog stays, the file is as it was, and what came
            // before the bad box is taken in memory.
            QCOMPARE(p.dialogs().texts().back(), std::string("'abc' is not a valid integer value"));
            QVERIFY(d->isVisible());
            QCOMPARE(child<QLineEdit>(d, "text13")->text(), QStringLiteral("abc"));
            QCOMPARE(p.file(), before);
            QCOMPARE(p.queue.Header.SmallResizeMode(), 1);
            QCOMPARE(p.queue.Header.SmallFixedWidth(), 640);
            // The box for the threshold width held a usable 10, but its partner was bad. The old
            // 512 shows that the pair is taken together or not at all.
            QCOMPARE(p.queue.Header.ThresholdWidth(), 512);
            // A threshold of 10 x 5000 on 1024 x 768 is stored as 32 x 1536.
            setText(d, "text13", "5000");
            setText(d, "text14", "700");
            setText(d, "text15", "99999");
            // The second OK succeeds and closes the dialog, which lets the triggered command below
            // return.
            child<QPushButton>(d, "Button1")->click();
        });
        w.action("mnuDefaultResize")->trigger();
        // Read after the command has returned, so this is the file as the accepted dialog left it.
        const Bytes b = p.file();
        QCOMPARE(int(b[kSmallFixed]), 1);
        QCOMPARE(int(b[kSmallMode]), 1);
        QCOMPARE(int(b[kLargeMode]), 2);
        QCOMPARE(int(b[kLargeFixed]), 0);
        QCOMPARE(i16(b, kSmallWidth), 640);
        QCOMPARE(i16(b, kSmallHeight), 480);
        // 10 is raised to the lower limit of 32, and 5000 is cut to twice the screen height, 2 *
        // 768 = 1536. The 700 for the large width lies within the limits and is stored as typed.
        QCOMPARE(i16(b, kThresholdWidth), 32);
        QCOMPARE(i16(b, kThresholdHeight), 1536);
        QCOMPARE(i16(b, kLargeWidth), 700);
        // 99999 does not fit the 16-bit field, so the limit has to be applied before the value is
        // stored. Cutting it off at 16 bits would give some other number instead of 1536.
        QCOMPARE(i16(b, kLargeHeight), 1536);
        // One message in all: the bad box is reported, while values out of range are adjusted
        // without a word.
        QCOMPARE(p.dialogs().messages.size(), std::size_t(1));
        QVERIFY(w.timer()->isActive());

        // Reopened, the dialog shows what was stored.
        whenShown<Tdefresize>([&](Tdefresize* d) {
            QVERIFY(child<QRadioButton>(d, "Option21")->isChecked());
            QVERIFY(child<QRadioButton>(d, "Option11")->isChecked());
            QVERIFY(child<QRadioButton>(d, "option32")->isChecked());
            QVERIFY(enabled(d, "text10"));
            QVERIFY(!enabled(d, "Option40"));
            // The box shows the stored 1536 and not the typed 5000, so the user sees the
            // adjustment when the dialog is opened again.
            QCOMPARE(child<QLineEdit>(d, "text13")->text(), QStringLiteral("1536"));
            child<QPushButton>(d, "Button2")->click();
        });
        w.action("mnuDefaultResize")->trigger();
    }

    void thePictureDialogsDesignStateEnablingAndHelp() {
        RecordedHelp help;
        {
            Process p;
            // No configuration window is opened in this test, so the screen size is set by hand.
            p.settings.ScreenWidth = 1024;
            p.settings.ScreenHeight = 768;
            QueueHeader header;
            Tdefresize defaults(p.ctx, header, help, nullptr);
            defaults.show();
            QVERIFY(QTest::qWaitForWindowExposed(&defaults));
            // No default button: Enter in a box does not store half-typed numbers.
            for (const char* button : {"Button1", "Button2", "Button3"})
                QVERIFY(!child<QPushButton>(&defaults, button)->isDefault());
            // The Help button and F1 are two ways to the same page, so the context number is
            // expected twice.
            child<QPushButton>(&defaults, "Button3")->click();
            QTest::keyClick(&defaults, Qt::Key_F1);
            QCOMPARE(help.contexts, (std::vector<int>{8, 8}));
        }
        TimgResize d(nullptr, 1024, 768, help);
        QCOMPARE(d.windowTitle(), QStringLiteral("imgResize"));
        // The dialog offers neither a system menu nor a close button in its frame; it is left
        // through its own buttons or the keyboard.
        QVERIFY(!(d.windowFlags() & Qt::WindowSystemMenuHint));
        QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(child<QPushButton>(&d, "Button1")->isDefault());
        QCOMPARE(child<QGroupBox>(&d, "GroupBox1")->title(), QStringLiteral("Resizing"));
        QCOMPARE(child<QLabel>(&d, "Label3")->text(), QStringLiteral("Resize to:"));
        QCOMPARE(child<QLabel>(&d, "Label4")->text(), QStringLiteral("Width x Height"));
        QCOMPARE(child<QRadioButton>(&d, "RadioButton4")->text(), QStringLiteral("Use Default"));
        // Both groups have a checked button from the start, but Use Default makes the size group
        // irrelevant, so its buttons and boxes begin disabled.
        QVERIFY(child<QRadioButton>(&d, "RadioButton4")->isChecked());
        QVERIFY(child<QRadioButton>(&d, "RadioButton5")->isChecked());
        for (const char* name : {"RadioButton5", "RadioButton6", "Edit1", "Edit2"})
            QVERIFY(!enabled(&d, name));
        // The boxes depend on two choices: a method that resizes and Fixed Size. Proportional
        // alone opens the size buttons but not yet the boxes.
        child<QRadioButton>(&d, "RadioButton2")->click();  // Proportional
        QVERIFY(enabled(&d, "RadioButton6") && !enabled(&d, "Edit1"));
        child<QRadioButton>(&d, "RadioButton6")->click();
        QVERIFY(enabled(&d, "Edit1") && enabled(&d, "Edit2"));
        // None disables the size group again without clearing it. Fixed Size therefore stays
        // checked, and the 1 in the result below comes from that earlier click.
        child<QRadioButton>(&d, "RadioButton1")->click();  // None
        QVERIFY(!enabled(&d, "RadioButton6") && !enabled(&d, "Edit2"));
        child<QPushButton>(&d, "Button2")->click();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTest::keyClick(&d, Qt::Key_F1);
        QCOMPARE(help.topics, (std::vector<std::string>{"infResizeImageImg", "infResizeImageImg"}));
        // Letters and a side beyond twice the screen: the screen width, 1536.
        child<QRadioButton>(&d, "RadioButton3")->click();
        // Here a box that is not a number is no error: it counts as the screen width, 1024. The
        // 5000 in the other box is limited to 2 * 768 = 1536.
        setText(&d, "Edit1", "wide");
        setText(&d, "Edit2", "5000");
        // Return in an edit box presses the default button, so this also shows that Button1 acts
        // as OK from the keyboard.
        QTest::keyClick(child<QLineEdit>(&d, "Edit2"), Qt::Key_Return);  // the default button
        QVERIFY(d.ClosedWithOk());
        QCOMPARE(d.Choice(), (PictureResizeChoice{kMethodStretch, 1, 1024, 1536}));
        QCOMPARE(child<QLineEdit>(&d, "Edit1")->text(),
                 QStringLiteral("wide"));  // the box keeps it

        // A new dialog is needed, because the first one already remembers that it was closed with
        // OK.
        TimgResize cancelled(nullptr, 1024, 768, help);
        QTest::keyClick(&cancelled, Qt::Key_Escape);
        QVERIFY(!cancelled.ClosedWithOk());
    }

    void threeSelectedPicturesGetTheSameChoiceAndIcons() {
        Process p;
        p.makeQueue(3);
        Window w(p);
        // New records use the default, and a header mode of 0 means that resizing is on, so the
        // lines begin with the resized icon.
        for (int row = 0; row < 3; ++row)
            QCOMPARE(w.lineIcon(row), Window::listIcon(IconSingleResized));
        w.action("mnuSelectAll")->trigger();
        const Bytes before = p.file();

        // Cancel: no record, no icon changes.
        whenShown<TimgResize>([](TimgResize* d) { child<QPushButton>(d, "Button3")->click(); });
        // The armed answer presses Button3, which closes this dialog without storing. The
        // selection must survive, because the next run relies on it.
        w.action("mnuResiz")->trigger();
        QCOMPARE(p.file(), before);
        QVERIFY(w.timer()->isActive());

        // The first record's FixedWidth of 0 shows the screen width.
        {
            // The record is changed through a second state, straight in the file and behind the
            // window's back. The dialog shows the change only if it reads the record afresh when
            // it opens.
            QueueState q;
            LoadQueueFile(p.ctx, q);
            ReadImageRecord(p.ctx, q, q.Header.EntryOrder(0));
            q.Record.SetFixedWidth(0);
            q.Record.SetResizeMode(ResizeStretch);
            WriteImageRecord(p.ctx, q, q.Header.EntryOrder(0));
        }
        whenShown<TimgResize>([&](TimgResize* d) {
            QVERIFY(!w.timer()->isActive());
            QVERIFY(child<QRadioButton>(d, "RadioButton3")->isChecked());
            // The stored width of 0 appears as the screen width, 1024, while the height was not
            // touched and still reads 768.
            QCOMPARE(child<QLineEdit>(d, "Edit1")->text(), QStringLiteral("1024"));
            QCOMPARE(child<QLineEdit>(d, "Edit2")->text(), QStringLiteral("768"));
            child<QRadioButton>(d, "RadioButton1")->click();  // None
            child<QPushButton>(d, "Button1")->click();
        });
        w.action("mnuResiz")->trigger();
        // The values come from the dialog, which was filled from the first selected record, and go
        // to all three records. The first one's width of 0 has become 1024 as well.
        for (int slot = 1; slot <= 3; ++slot) {
            const Bytes r = p.record(slot);
            QCOMPARE(int(r[kResizeMode]), kMethodNone);
            QCOMPARE(int(r[kFixedSize]), 0);
            QCOMPARE(i16(r, kFixedWidth), 1024);
            QCOMPARE(i16(r, kFixedHeight), 768);
        }
        for (int row = 0; row < 3; ++row)
            QCOMPARE(w.lineIcon(row), Window::listIcon(IconSingleNotResized));
        // The selection is kept while the lines are redrawn, so the command can be used on the
        // same pictures again, as happens next.
        QCOMPARE(w.list()->selectionModel()->selectedRows().size(), 3);
        QVERIFY(w.timer()->isActive());

        // Use Default with Fixed Size checked before it keeps the typed size.
        whenShown<TimgResize>([&](TimgResize* d) {
            // The order matters: Proportional enables Fixed Size, which enables the boxes. Use
            // Default comes last and disables them with their contents intact.
            child<QRadioButton>(d, "RadioButton2")->click();
            child<QRadioButton>(d, "RadioButton6")->click();
            setText(d, "Edit1", "640");
            setText(d, "Edit2", "10");
            child<QRadioButton>(d, "RadioButton4")->click();
            child<QPushButton>(d, "Button1")->click();
        });
        w.action("mnuResiz")->trigger();
        for (int slot = 1; slot <= 3; ++slot) {
            const Bytes r = p.record(slot);
            QCOMPARE(int(r[kResizeMode]), kMethodUseDefault);
            // The fixed size flag and the numbers are stored although the method is Use Default,
            // so they are at hand if the method is changed later. The typed 10 is raised to 32.
            QCOMPARE(int(r[kFixedSize]), 1);
            QCOMPARE(i16(r, kFixedWidth), 640);
            QCOMPARE(i16(r, kFixedHeight), 32);
        }
        for (int row = 0; row < 3; ++row)
            QCOMPARE(w.lineIcon(row), Window::listIcon(IconSingleResized));
    }

    void onlyTheSelectedLinesChangeAndNothingOpensWhileTheFileIsBusy() {
        Process p;
        p.makeQueue(3);
        Window w(p);
        // The full record is kept, so a stray write to any of its fields would be found and not
        // just a changed method.
        const Bytes untouched = p.record(2);
        w.click(0);
        // Ctrl adds row 2 to row 0 and leaves the middle row out. The rows belong to slots 1 and
        // 3.
        w.click(2, Qt::ControlModifier);
        whenShown<TimgResize>([](TimgResize* d) {
            child<QRadioButton>(d, "RadioButton3")->click();
            child<QPushButton>(d, "Button1")->click();
        });
        w.action("mnuResiz")->trigger();
        QCOMPARE(int(p.record(1)[kResizeMode]), kMethodStretch);
        QCOMPARE(int(p.record(3)[kResizeMode]), kMethodStretch);
        QCOMPARE(p.record(2), untouched);

        // Neither while the queue file is busy nor while the window fills its controls.
        for (bool* flag : {&p.queue.QueueFileBusy, &p.flags.LoadingControls}) {
            bool shown = false;
            *flag = true;
            closeAnyModal(shown);
            w.action("mnuResiz")->trigger();
            // The flag stays set during the wait, so a dialog that opened late would still be
            // caught before the flag is cleared.
            QTest::qWait(300);
            *flag = false;
            QVERIFY(!shown);
            // The command must return before it stops the preview, or start it again.
            QVERIFY(w.timer()->isActive());
        }
    }

    void withNothingSelectedTheResizeCommandOpensTheDefaultDialog() {
        Process p;
        p.makeQueue(2);
        Window w(p);
        bool shown = false;
        // Moves the focus away from the list, so that finding it on the list at the end is the
        // command's doing.
        w.window->findChild<QWidget*>("Tab1")->setFocus();
        whenShown<Tdefresize>([](Tdefresize* d) { QTest::keyClick(d, Qt::Key_Escape); }, &shown);
        // With nothing selected the action is disabled, and trigger() does nothing on a disabled
        // action.
        w.action("mnuResiz")->setEnabled(true);
        w.action("mnuResiz")->trigger();
        QVERIFY(shown);
        // focusWidget() gives the window's own focus child even when the window is not the active
        // one, so the check does not depend on activation.
        QCOMPARE(w.window->focusWidget(), static_cast<QWidget*>(w.list()));
    }

    void theGammaDialogOpensWithTheValueAndTheSample() {
        Process p;
        p.makeQueue(1);
        // Stored before the window opens, since the window loads it into the settings and the
        // dialog reads it from there.
        p.store.WriteSetting(setting::GammaCorrection, "0.57");
        Window w(p);
        RecordedHelp help;
        // The dialog refers to this flag, so it is declared first and outlives the dialog.
        bool inUse = false;
        TGammaCorr d(p.ctx, inUse, help);
        QCOMPARE(d.windowTitle(), QStringLiteral("GammaCorr"));
        QStringList lines;
        for (const char* line : kGammaExplanation) lines << QString::fromLatin1(line);
        // The text is compared line by line with the source table, so a line lost or joined on the
        // way into the box is found.
        QCOMPARE(child<QPlainTextEdit>(&d, "Memo1")->toPlainText().split('\n'), lines);
        QCOMPARE(lines.size(), 8);
        QCOMPARE(child<QGroupBox>(&d, "GroupBox1")->title(), QStringLiteral("Correction"));
        auto* slider = child<QSlider>(&d, "Slider1");
        // Positions are hundredths: 1 to 199 stand for 0.01 to 1.99, with no correction in the
        // middle at 100.
        QCOMPARE(slider->minimum(), 1);
        QCOMPARE(slider->maximum(), 199);
        QCOMPARE(slider->pageStep(), 10);
        QCOMPARE(slider->tickPosition(), QSlider::TicksBelow);
        QVERIFY(child<QPushButton>(&d, "Command2")->isDefault());
        QCOMPARE(child<QPushButton>(&d, "command3")->text(), QStringLiteral("Cancel"));
        QVERIFY(child<QLabel>(&d, "Picbuf11")->isHidden());
        // A stored 0.57 opens the slider at 56.
        QCOMPARE(slider->value(), 56);
        // The nearest float to 0.57 is a little smaller. Times 100 it gives 56.9999993, which is
        // cut to 56 for the slider, while the box shows the value itself to 15 digits.
        QCOMPARE(child<QLineEdit>(&d, "text1")->text(), QStringLiteral("0.569999992847443"));
        // The sample is drawn from the stored value and not from the slider position, which would
        // give 0.56.
        QCOMPARE(d.SampleParameter(), GammaParameter(double(0.57f)));
        QVERIFY(!p.flags.LoadingControls);
        // The sample as the picture buffer corrects it: the grey square changes, the black and
        // white checks stay.
        const QImage corrected = d.CorrectedSample();
        // The expected picture is made by the same class that corrects real pictures, so the
        // preview cannot drift away from what a user later sees.
        PictureBuffer reference;
        reference.SetFromBitmap(GammaTestSample());
        reference.ApplyGamma(GammaParameter(double(0.57f)));
        QCOMPARE(corrected, reference.GetBitmapHandle());
        QVERIFY(qRed(corrected.pixel(30, 30)) != 127);
        // Black and white are the ends of the scale, which a gamma curve leaves in place. A change
        // here would mean that something other than gamma was applied.
        QCOMPARE(corrected.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(corrected.pixel(1, 0), qRgb(0, 0, 0));

        // Position 100 shows 1 and draws the uncorrected sample with parameter 5.
        slider->setValue(100);
        QCOMPARE(child<QLineEdit>(&d, "text1")->text(), QStringLiteral("1"));
        QCOMPARE(d.SampleParameter(), 5.0);
        // Images of different pixel formats do not compare equal, so both are brought to the same
        // one before their contents are compared.
        QCOMPARE(d.CorrectedSample().convertToFormat(QImage::Format_RGB32),
                 GammaTestSample().convertToFormat(QImage::Format_RGB32));
        // 57 / 100 goes through a float and gives the same digits as the stored value. The same
        // number therefore belongs to position 57 when set here, but to 56 when loaded.
        slider->setValue(57);
        QCOMPARE(child<QLineEdit>(&d, "text1")->text(), QStringLiteral("0.569999992847443"));
        QCOMPARE(p.settings.GammaValue, 0.57f);  // only OK changes the value
        child<QPushButton>(&d, "command4")->click();
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTest::keyClick(&d, Qt::Key_F1);
        QCOMPARE(help.contexts, (std::vector<int>{24, 24}));
        // Moving the slider and asking for help must not switch correction on; the flag waits for
        // OK.
        QVERIFY(!inUse);
    }

    void theGammaMenuSwitchesCorrectionAndOkTakesTheTypedValue() {
        struct Case {
            const char* typed;
            const char* stored;
        };
        // Typing 2.5 or 0 stores 1; letters keep the value before (0.75); no typing stores what
        // the dialog opened with.
        const Case cases[] = {
            {"2.5", "1"}, {"0", "1"}, {"abc", "0.75"}, {nullptr, "0.75"}, {"1,5", "1.5"}};
        // A new process for each case keeps the 0.75 in place as the value before. Without it, a
        // case that should keep the old value would find the one stored by the case ahead of it.
        for (const Case& c : cases) {
            Process p;
            p.makeQueue(1);
            p.store.WriteSetting(setting::GammaCorrection, "0.75");
            Window w(p);
            QVERIFY(!w.action("mnuGamma")->isChecked());
            whenShown<TGammaCorr>([&](TGammaCorr* d) {
                QVERIFY(!w.timer()->isActive());
                // A null entry leaves the box untouched. That is different from typing the same
                // number, as it shows that OK alone does not disturb the value.
                if (c.typed) setText(d, "text1", QString::fromLatin1(c.typed));
                child<QPushButton>(d, "Command2")->click();
            });
            w.action("mnuGamma")->trigger();
            // 2.5 lies above the slider's top of 1.99 and 0 below its bottom, and both become 1,
            // no correction, instead of the nearest limit. The comma in "1,5" is read as a decimal
            // point.
            QCOMPARE(p.store.ReadSetting(setting::GammaCorrection, ""), std::string(c.stored));
            QVERIFY(w.action("mnuGamma")->isChecked());
            // The switch is kept with the queue file and the value with the user's settings, so
            // each is checked in its own place.
            QCOMPARE(int(p.file()[kGammaOn]), 1);
            QVERIFY(w.timer()->isActive());

            // On: the next click switches it off without a dialog and keeps the value.
            bool shown = false;
            // Armed ahead of the trigger, since a dialog opened by mistake would block that line.
            closeAnyModal(shown);
            w.action("mnuGamma")->trigger();
            QTest::qWait(300);
            QVERIFY(!shown);
            QVERIFY(!w.action("mnuGamma")->isChecked());
            QCOMPARE(int(p.file()[kGammaOn]), 0);
            QCOMPARE(p.store.ReadSetting(setting::GammaCorrection, ""), std::string(c.stored));
        }
    }

    void cancelLeavesGammaOffAndAQueueOpenedWithGammaOnIsSwitchedOff() {
        Process p;
        p.makeQueue(1);
        Window w(p);
        const Bytes before = p.file();
        whenShown<TGammaCorr>([](TGammaCorr* d) {
            // Position 150 stands for 1.5, so the value and the sample have changed by the time
            // Cancel is pressed.
            child<QSlider>(d, "Slider1")->setValue(150);
            child<QPushButton>(d, "command3")->click();
        });
        w.action("mnuGamma")->trigger();
        QVERIFY(!w.action("mnuGamma")->isChecked());
        QCOMPARE(p.file(), before);
        // The fallback text comes back only when nothing is stored, so this shows that Cancel
        // wrote no value, not even the old one.
        QCOMPARE(p.store.ReadSetting(setting::GammaCorrection, "<none>"), std::string("<none>"));
        QCOMPARE(p.settings.GammaValue, 1.0f);
        QVERIFY(w.timer()->isActive());
        QVERIFY(!p.flags.LoadingControls);
        // The first window is closed before a second process is set up, so the two are not open
        // side by side.
        w.window->close();

        Process q;
        // The second argument writes the gamma switch into the header before the window loads it,
        // as if correction had been left on.
        q.makeQueue(1, 1);
        Window again(q);
        QVERIFY(again.action("mnuGamma")->isChecked());
        bool shown = false;
        closeAnyModal(shown);
        // The state loaded from the file decides what the click does. No dialog was used in this
        // window before, and the click must still switch off and not ask for a value.
        again.action("mnuGamma")->trigger();
        QTest::qWait(300);
        QVERIFY(!shown);
        QVERIFY(!again.action("mnuGamma")->isChecked());
        QCOMPARE(int(q.file()[kGammaOn]), 0);
    }

    void theDialogsCutNoTextWithALargeFont() {
        // The font belongs to the whole application, so it is kept here and put back at the end
        // for the tests that follow.
        const QFont original = QApplication::font();
        QFont large = original;
        large.setPointSizeF(original.pointSizeF() * 1.5);
        // Set before the dialogs are built, so sizes worked out during construction already use
        // the larger letters.
        QApplication::setFont(large);
        Process p;
        p.makeQueue(1);
        // No window loads the queue in this test, so the header the dialog shows is read
        // explicitly.
        LoadQueueFile(p.ctx, p.queue);
        p.settings.ScreenWidth = 1024;
        p.settings.ScreenHeight = 768;
        RecordedHelp help;
        bool inUse = false;
        // Declared after the process, the help object and the flag. The dialogs refer to those,
        // and locals are destroyed in reverse order, so the dialogs go first.
        std::vector<std::unique_ptr<QDialog>> dialogs;
        dialogs.push_back(std::make_unique<Tdefresize>(p.ctx, p.queue.Header, help, nullptr));
        dialogs.push_back(std::make_unique<TimgResize>(nullptr, 1024, 768, help));
        dialogs.push_back(std::make_unique<TGammaCorr>(p.ctx, inUse, help));
        for (const auto& dialog : dialogs) {
            dialog->show();
            // Geometry is final only once the window has been laid out and exposed. Before that,
            // widths and heights would be those of unplaced widgets.
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            for (QWidget* widget : dialog->findChildren<QWidget*>()) {
                // Hidden controls have no place in the layout, so their size says nothing about
                // cut text.
                if (!widget->isVisible()) continue;
                if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QAbstractButton*>(widget) &&
                    !qobject_cast<QLineEdit*>(widget))
                    continue;
                QSize hint = widget->sizeHint();
                // The size hint of a wrapped label is based on a width of its own choosing. What
                // matters is the height needed at the width it was given, so the width is set to 0
                // and drops out of the check.
                if (auto* label = qobject_cast<QLabel*>(widget); label && label->wordWrap())
                    hint = QSize(0, label->heightForWidth(label->width()));
                // A box needs room for its number, not the default width of an edit box.
                if (auto* box = qobject_cast<QLineEdit*>(widget))
                    hint.setWidth(box->fontMetrics().horizontalAdvance(box->text() + "00"));
                // The message names the control and the dialog with both sizes, because the loops
                // would otherwise report the same source line for whichever control failed.
                QVERIFY2(hint.width() <= widget->width() && hint.height() <= widget->height(),
                         qPrintable(QStringLiteral("%1 of %2 needs %3x%4, has %5x%6")
                                        .arg(widget->objectName(), dialog->objectName())
                                        .arg(hint.width())
                                        .arg(hint.height())
                                        .arg(widget->width())
                                        .arg(widget->height())));
            }
            // The explanation's eight lines show whole.
            if (auto* memo = dialog->findChild<QPlainTextEdit*>("Memo1")) {
                // The blocks count the text's own lines, and the loop then asks for one laid-out
                // line in each block. A line that wrapped would be counted as two and could push
                // the last ones out of view.
                QCOMPARE(memo->document()->blockCount(), 8);
                for (int i = 0; i < 8; ++i)
                    QCOMPARE(memo->document()->findBlockByNumber(i).layout()->lineCount(), 1);
            }
            dialog->close();
        }
        // Restored while the dialogs still exist, but after their checks are done, so the change
        // of font cannot affect a result.
        QApplication::setFont(original);
    }
};

// Provides main() with the application object the widgets need and runs the private slots above.
QTEST_MAIN(ConfigResizeGammaTest)
#include "config_resize_gamma_test.moc"
