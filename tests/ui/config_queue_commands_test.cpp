// The configuration window's queue commands on the offscreen platform: files dropped as local
// file URLs, the delete dialog, and the whole-queue-file commands, with the queue file checked
// in its bytes at the format's offsets and the preview timer running again after every command.

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QGroupBox>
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

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/configunit.h"
#include "config/delform.h"
#include "config/help.h"
#include "config_fixture.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "queue/queue_files.h"
#include "settings/settings_catalogue.h"

using namespace moravin;

namespace {

using namespace moravin::uitest;

// The stored paths in queue order.
std::vector<std::string> storedPaths(const std::string& queue) {
    // The queue is read back from the file and not from the window's model, so a command that
    // updated the list without saving shows up as a difference.
    const Bytes b = readBytes(queue);
    std::vector<std::string> paths;
    // The signed 16-bit count at 268 bounds the walk. The order table at 13600 gives for position
    // k the number of the record to read, so the result follows queue order and not the order of
    // records in the file. An order entry of 2 for k = 1 is read at 13602 and leads to the path at
    // 25600 + 2 * 5120 = 35840.
    for (int k = 0; k < i16(b, 268); ++k)
        paths.push_back(text(b, 25600 + std::size_t(i16(b, 13600 + 2 * std::size_t(k))) * 5120));
    return paths;
}

// Adds picture files to the shared process fixture. The window keeps working on this object's
// settings and queue, so a test declares its Process before its Window and the window is destroyed
// first.
struct Process : ConfigProcess {
    std::string picture(const std::string& name) {
        const std::string path = dir + "/" + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and is complete before its path is handed out. The content is plain text:
        // these tests need a file with a picture's name, not an image that decodes.
        std::ofstream(path) << "picture";
        return path;
    }
};

// The inherited constructors take the Process. The caption is read from the label on each call, so
// it reflects the last command.
struct Window : ConfigWindow {
    using ConfigWindow::ConfigWindow;
    QString caption() { return window->findChild<QLabel*>("label11")->text(); }
};

// Answers the next modal dialog of type T once it shows.
template <typename T>
void whenShown(std::function<void(T*)> answer) {
    // Must be called before the command that opens the dialog. The command blocks in the dialog's
    // own event loop, and the timer fires inside that loop. The answer is captured by value
    // because the timer runs after this function has returned.
    QTimer::singleShot(0, [answer] {
        // The timer can fire before the dialog is the active modal widget, so the check is
        // retried. On a timeout the macro returns from the lambda, and the answer is not run on a
        // null pointer.
        QTRY_VERIFY(qobject_cast<T*>(QApplication::activeModalWidget()));
        answer(qobject_cast<T*>(QApplication::activeModalWidget()));
    });
}

// Takes the desktop's opening of file URLs, as the desktop's application for a type would.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // QDesktopServices finds this slot by its name and calls it with the URL, so the name has to
    // match the string given to setUrlHandler.
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

// Stands in for the help system and keeps the topic names in the order they were asked for. The
// other requests are ignored.
struct NoHelp : HelpService {
    void showTopics(bool) override {}
    void showContext(int) override {}
    void showTopic(const std::string& topic) override { topics.push_back(topic); }
    void quit() override {}
    std::vector<std::string> topics;
};

}  // namespace

// Each private slot is run by QTest as a test of its own. Those that need a window build a new
// Process and Window, so no queue file, setting or queued dialog answer passes from one test to
// the next.
class ConfigQueueCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void droppedLocalFilesAreAddedWholeAndTheRestSkipped() {
        Process p;
        Window w(p);
        // This name is 158 bytes long and holds spaces and quotes, so a path that is cut short or
        // split on the way through the URL fails the comparison below.
        const std::string spaced = p.picture(std::string(140, 'a') + " with \"quotes\".jpg");
        // The byte E9 alone is Latin-1 and not valid UTF-8. The stored path must carry that same
        // byte, which a round trip through Unicode text could replace.
        const std::string latin1 = p.picture("caf\xe9.png");
        std::filesystem::create_directory(p.dir + "/folder");
        // The web address is not a local file and the folder is local but no file. They stand
        // between the two pictures, so the drop has to go on after an entry it skips.
        w.drop({localUrl(spaced), QUrl("https://example.org/x.jpg"), localUrl(p.dir + "/folder"),
                localUrl(latin1)});
        QCOMPARE(storedPaths(p.startup.QueueFileName), (std::vector<std::string>{spaced, latin1}));
        QCOMPARE(w.list()->model()->rowCount(), 2);
        QCOMPARE(w.caption(), QStringLiteral("Q: named (2 Files)"));
        // Skipped entries are passed over silently: one unsuitable item in a drop raises no
        // message.
        QVERIFY(p.dialogs().messages.empty());
        std::filesystem::remove(latin1);  // QTemporaryDir cannot remove a name that is not UTF-8
    }

    void aSettingsWriteThatFailsInACommandLeavesTheControlsAlive() {
        Process p;
        Window w(p);
        const std::string picture = p.picture("a.jpg");
        // Dialog answers are queued in advance and taken by the command when it asks for a file.
        p.dialogs().fileChoices.push_back(FileDialogChoice{true, {picture}});
        p.platform.fakeRegistry.failWrites = true;  // "AutoPreview" cannot be stored
        w.action("menuadd")->trigger();
        // The error is shown; nothing of it reaches the event loop.
        QCOMPARE(p.dialogs().messages.size(), std::size_t(1));
        QCOMPARE(p.dialogs().messages.back().icon, MessageIcon::Error);
        // A flag left set here would make the window go on treating itself as busy filling its
        // controls, so the failing command has to reset it on the way out as well.
        QVERIFY(!p.flags.LoadingControls);
        QVERIFY(w.timer()->isActive());  // the preview runs again too
        p.platform.fakeRegistry.failWrites = false;
        // The same picture is chosen a second time, now with working writes. Exactly one entry is
        // expected after both attempts.
        p.dialogs().fileChoices.push_back(FileDialogChoice{true, {picture}});
        w.action("menuadd")->trigger();
        QCOMPARE(storedPaths(p.startup.QueueFileName), std::vector<std::string>{picture});
    }

    void theDeleteDialogNamesItsControlsAndTellsSeveralApart() {
        NoHelp help;
        // The first argument tells one picture (false) from several (true). It decides the frame's
        // title and whether the "Multiple files selected" label is shown.
        Tdeleteform one(false, help);
        QCOMPARE(one.windowTitle(), QStringLiteral("Delete Image"));
        QCOMPARE(one.findChild<QGroupBox*>("Frame1")->title(), QStringLiteral("Delete Image File"));
        QVERIFY(one.findChild<QRadioButton*>("option10")->isChecked());
        QCOMPARE(one.findChild<QRadioButton*>("RadioButton2")->text(),
                 QStringLiteral("From Queue and Disk"));
        // The dialog has not been shown, so isVisible() would be false for any child. isHidden()
        // tells whether the label itself was hidden.
        QVERIFY(one.findChild<QLabel*>("Label2")->isHidden());
        Tdeleteform several(true, help);
        QCOMPARE(several.findChild<QGroupBox*>("Frame1")->title(),
                 QStringLiteral("Delete Image Files"));
        QCOMPARE(several.findChild<QLabel*>("Label2")->text(),
                 QStringLiteral("Multiple files selected"));
        // The click is sent straight to the button, so it works although the dialog is not on the
        // screen. The key presses further down do wait for a window.
        QTest::mouseClick(several.findChild<QPushButton*>("Button3"), Qt::LeftButton);
        QCOMPARE(help.topics, std::vector<std::string>{"rgnDeleteButton"});
        // F1 opens the same page.
        several.show();
        several.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&several));
        QTest::keyClick(&several, Qt::Key_F1);
        QCOMPARE(help.topics, (std::vector<std::string>{"rgnDeleteButton", "rgnDeleteButton"}));
        // Escape goes through the dialog's rejection, and the mode must then read as cancel, not
        // as the option that is still checked.
        QTest::keyClick(&several, Qt::Key_Escape);
        QCOMPARE(several.DeleteMode(), kDeleteCancel);
        // With "From Queue and Disk" chosen, Return cancels; OK itself deletes from the disk.
        Tdeleteform disk(false, help);
        disk.show();
        QVERIFY(QTest::qWaitForWindowExposed(&disk));
        disk.findChild<QRadioButton*>("RadioButton2")->click();
        // The key is sent to the radio button itself, because the focused control is what decides
        // which button Return presses.
        QTest::keyClick(disk.findChild<QRadioButton*>("RadioButton2"), Qt::Key_Return);
        QCOMPARE(disk.result(), int(QDialog::Rejected));
        QCOMPARE(disk.DeleteMode(), kDeleteCancel);
        // click() needs an enabled button, not a visible one, so OK can still be pressed after
        // Return was handled. It takes the mode from the radio button chosen earlier.
        disk.findChild<QPushButton*>("Button1")->click();
        QCOMPARE(disk.DeleteMode(), kDeleteFromDisk);
    }

    void deletingFromQueueAndDiskTrashesTheSelectedPicturesAndCancelChangesNothing() {
        Process p;
        Window w(p);
        const std::vector<std::string> pictures{p.picture("a.jpg"), p.picture("b.jpg"),
                                                p.picture("c.jpg")};
        w.drop({localUrl(pictures[0]), localUrl(pictures[1]), localUrl(pictures[2])});
        // The whole file is kept for comparison, so a cancelled delete may not alter even a header
        // byte.
        const Bytes before = readBytes(p.startup.QueueFileName);
        w.list()->selectAll();

        // Button2 is the way out without deleting. The answer is armed first because trigger()
        // does not return until the dialog has closed.
        whenShown<Tdeleteform>(
            [](Tdeleteform* form) { form->findChild<QPushButton*>("Button2")->click(); });
        w.action("MenuDelt")->trigger();
        QCOMPARE(readBytes(p.startup.QueueFileName), before);

        // Selecting everything again gives a known start, whatever the cancelled command left
        // selected. Taking row 1 out then leaves rows 0 and 2, a selection with a gap, so removing
        // the first entry must not shift the second deletion onto b.jpg.
        w.list()->selectAll();
        w.list()->selectionModel()->select(
            w.list()->model()->index(1, 0),
            QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        whenShown<Tdeleteform>([](Tdeleteform* form) {
            form->findChild<QRadioButton*>("RadioButton2")->click();
            form->findChild<QPushButton*>("Button1")->click();
        });
        // The popup menu's action is used this time, so both ways to the delete command are
        // covered.
        w.action("mnupopdelete")->trigger();
        QCOMPARE(storedPaths(p.startup.QueueFileName), std::vector<std::string>{pictures[1]});
        QVERIFY(!std::filesystem::exists(pictures[0]));
        // The picture is moved and not erased: it turns up under the files folder of the trash,
        // which here lies inside the test's own directory.
        QVERIFY(std::filesystem::exists(p.dir + "/data/Trash/files/c.jpg"));
        QVERIFY(std::filesystem::exists(pictures[1]));
        QCOMPARE(w.caption(), QStringLiteral("Q: named (1 Files)"));
        // The deletion is expected to leave nothing selected, which turns the command off until
        // another line is chosen.
        QVERIFY(!w.action("MenuDelt")->isEnabled());

        // A single entry whose file is gone is deleted without asking.
        std::filesystem::remove(pictures[1]);
        w.list()->selectAll();
        // No answer is armed here. If the command did open the dialog, trigger() would block in
        // it, so getting past this line is part of the check.
        w.action("MenuDelt")->trigger();
        QCOMPARE(i16(readBytes(p.startup.QueueFileName), 268), 0);
    }

    void aNewQueueGetsItsExtensionAndEveryWayOutRestartsThePreview() {
        Process p;
        Window w(p);
        w.drop({localUrl(p.picture("a.jpg"))});
        // Cancelled: nothing changes, the preview runs again.
        w.action("mnuQueStart")->trigger();
        // No file choice was queued, which the fake dialog treats as a cancel. The preview is
        // stopped for the dialog, and this way out has to start it again too.
        QVERIFY(w.timer()->isActive());
        QCOMPARE(p.startup.QueueFileName, p.dir + "/named.qu3");

        // The name is typed without an extension, and "ab" becomes "ab.QU3".
        p.dialogs().fileChoices.push_back(FileDialogChoice{true, {p.dir + "/ab"}});
        w.action("mnuQueStart")->trigger();
        // The reference points into the list of recorded dialogs, so it is read before a later
        // command adds another one.
        const auto& request = p.dialogs().fileDialogs.back().request;
        QCOMPARE(request.title, std::string("New Queue Name"));
        QCOMPARE(request.filter, std::string("Moravin Queues (*.QU3)|*.QU3"));
        QCOMPARE(p.startup.QueueFileName, p.dir + "/ab.QU3");
        // 25600 bytes is the part ahead of the first record, so a new queue consists of its header
        // and tables alone.
        QCOMPARE(readBytes(p.dir + "/ab.QU3").size(), std::size_t(25600));
        QCOMPARE(p.store.ReadSetting(setting::QueueName, ""), p.dir + "/ab.QU3");
        QCOMPARE(w.caption(), QStringLiteral("Q: ab (0 Files)"));
        QCOMPARE(w.list()->model()->rowCount(), 0);
        QVERIFY(w.timer()->isActive());
        QVERIFY(!p.flags.LoadingControls);

        // An existing name is asked about; No keeps everything.
        p.dialogs().fileChoices.push_back(FileDialogChoice{true, {p.dir + "/named.qu3"}});
        // Assigning replaces whatever answers were left over, so the next question gets this No
        // and not an older reply.
        p.dialogs().answers = {MessageResult::No};
        w.action("mnuQueStart")->trigger();
        QCOMPARE(p.dialogs().messages.back().text, std::string(kOverwriteQueueQuestion));
        QCOMPARE(p.startup.QueueFileName, p.dir + "/ab.QU3");
        // The file that would have been overwritten is read here, not the queue in use. Its single
        // entry proves that the refusal came before anything was written.
        QCOMPARE(storedPaths(p.dir + "/named.qu3").size(), std::size_t(1));
        QVERIFY(w.timer()->isActive());
        QVERIFY(!p.flags.LoadingControls);
    }

    void changingSavingClearingAndTheFolderQueue() {
        Process p;
        Window w(p);
        w.drop({localUrl(p.picture("a.jpg")), localUrl(p.picture("b.jpg"))});
        // Taken as a copy because QueueFileName changes with Save As, and the first file's name is
        // needed again at the end.
        const std::string named = p.startup.QueueFileName;

        // Save As: a byte-for-byte copy that becomes the queue in use.
        p.dialogs().fileChoices.push_back(FileDialogChoice{true, {p.dir + "/copy"}});
        w.action("mnuQueSaveAs")->trigger();
        QCOMPARE(p.startup.QueueFileName, p.dir + "/copy.qu3");
        // The copy is compared with the file it came from, which also shows that saving left the
        // source in place.
        QCOMPARE(readBytes(p.dir + "/copy.qu3"), readBytes(named));
        QCOMPARE(w.caption(), QStringLiteral("Q: copy (2 Files)"));

        // The folder queue is refused while the queue has entries.
        w.action("mnuUseFolder")->trigger();
        QCOMPARE(p.dialogs().messages.back().text, std::string(kFolderQueueRefused));
        // Triggering a checkable action toggles its mark at once, so a refused command has to take
        // the mark back.
        QVERIFY(!w.action("mnuUseFolder")->isChecked());

        // Clear: No keeps the entries, Yes empties the tables and keeps the file's size.
        const std::size_t size = readBytes(p.startup.QueueFileName).size();
        // The same question is answered twice. After No the count at 268 must still be 2, so the
        // zero further down is the work of the second run.
        p.dialogs().answers = {MessageResult::No};
        w.action("mnuClearQueue")->trigger();
        QCOMPARE(i16(readBytes(p.startup.QueueFileName), 268), 2);
        p.dialogs().answers = {MessageResult::Yes};
        w.action("mnuClearQueue")->trigger();
        const Bytes cleared = readBytes(p.startup.QueueFileName);
        QCOMPARE(cleared.size(), size);
        QCOMPARE(i16(cleared, 268), 0);
        // The count alone could be zero with old table contents behind it, so the first value of
        // the table at 1600 is checked as well.
        QCOMPARE(i16(cleared, 1600), 0);
        QCOMPARE(w.caption(), QStringLiteral("Q: copy (0 Files)"));

        // Use Folder as Queue through the folder chooser.
        std::filesystem::create_directory(p.dir + "/show");
        p.dialogs().fileChoices.push_back(FileDialogChoice{true, {p.dir + "/show"}});
        w.action("mnuUseFolder")->trigger();
        const Bytes folderQueue = readBytes(p.startup.QueueFileName);
        // Byte 292 marks a folder queue and the folder's path starts at 135. The path was chosen
        // without a closing slash and is stored with one, in the file and in the settings alike.
        QCOMPARE(int(folderQueue[292]), 1);
        QCOMPARE(text(folderQueue, 135), p.dir + "/show/");
        QCOMPARE(p.store.ReadSetting(setting::LastLoadedPath, ""), p.dir + "/show/");
        QVERIFY(w.action("mnuUseFolder")->isChecked());
        QVERIFY(w.action("mnuChangeFolder")->isVisible());
        QVERIFY(w.action("mnuIncludeSubfolders")->isVisible());
        // The folder is empty, so these two lines are not files. They are the text the list shows
        // in place of entries for a folder queue.
        QCOMPARE(w.list()->model()->rowCount(), 2);
        QVERIFY(w.timer()->isActive());
        // A drop on the folder queue adds nothing, and the drag source is told it was refused.
        {
            // The events keep a pointer to this data and do not own it, so it has to outlive both
            // of them. Hence the block around the three objects.
            QMimeData data;
            data.setUrls({localUrl(p.picture("c.jpg"))});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            // sendEvent delivers at once, so the accepted state can be read on the next line
            // without running the event loop.
            QApplication::sendEvent(w.window, &enter);
            QVERIFY(!enter.isAccepted());
            QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(w.window, &dropped);
            QVERIFY(!dropped.isAccepted());
            QCOMPARE(int(readBytes(p.startup.QueueFileName)[292]), 1);
        }

        // Change Queue File back to the first queue; choosing the one in use changes nothing.
        p.dialogs().fileChoices.push_back(FileDialogChoice{true, {p.startup.QueueFileName}});
        w.action("mnuChangeQueue")->trigger();
        QCOMPARE(p.startup.QueueFileName, p.dir + "/copy.qu3");
        p.dialogs().fileChoices.push_back(FileDialogChoice{true, {named}});
        w.action("mnuChangeQueue")->trigger();
        QCOMPARE(p.startup.QueueFileName, named);
        QCOMPARE(p.store.ReadSetting(setting::QueueName, ""), named);
        // Clearing and switching to a folder were done on the copy. The first file still holds its
        // two pictures, and the menu marks follow the file that is loaded.
        QCOMPARE(w.list()->model()->rowCount(), 2);
        QCOMPARE(w.caption(), QStringLiteral("Q: named (2 Files)"));
        QVERIFY(!w.action("mnuUseFolder")->isChecked());
        QVERIFY(!w.action("mnuIncludeSubfolders")->isVisible());
        QVERIFY(w.timer()->isActive());
        QVERIFY(!p.flags.LoadingControls);
    }

    void cancelledFolderChoicesChangeNothingAndTheSameFolderAgainStillRefills() {
        Process p;
        Window w(p);
        const std::string picture = p.picture("a.jpg");
        w.drop({localUrl(picture)});
        const Bytes before = readBytes(p.startup.QueueFileName);

        // Relink, cancelled: the queue, RelinkFolder and the preview as they were.
        w.list()->selectAll();
        // With no folder choice queued the chooser counts as cancelled.
        w.action("mnuRelink")->trigger();
        QCOMPARE(readBytes(p.startup.QueueFileName), before);
        QVERIFY(w.timer()->isActive());
        // Relinked in the full-path view, the list shows the new path.
        std::filesystem::create_directory(p.dir + "/moved");
        // The new folder holds no a.jpg. The stored path is expected to change all the same.
        p.dialogs().fileChoices.push_back(FileDialogChoice{true, {p.dir + "/moved"}});
        w.list()->selectAll();
        w.action("mnuRelink")->trigger();
        QCOMPARE(storedPaths(p.startup.QueueFileName),
                 std::vector<std::string>{p.dir + "/moved/a.jpg"});
        QCOMPARE(w.list()->model()->index(0, 0).data().toString().toStdString(),
                 p.dir + "/moved/a.jpg");
        // The folder used for relinking is kept in the header at offset 6, again with a closing
        // slash.
        QCOMPARE(text(readBytes(p.startup.QueueFileName), 6), p.dir + "/moved/");
        QVERIFY(w.timer()->isActive());

        // An empty queue: Use Folder as Queue, cancelled, stays a list queue.
        p.dialogs().answers = {MessageResult::Yes};
        w.action("mnuClearQueue")->trigger();
        w.action("mnuUseFolder")->trigger();
        QCOMPARE(int(readBytes(p.startup.QueueFileName)[292]), 0);
        QVERIFY(!w.action("mnuUseFolder")->isChecked());
        QVERIFY(w.timer()->isActive());

        // The same folder chosen again keeps FolderFileList and stores no "lastloadedpath" again.
        p.dialogs().fileChoices.push_back(FileDialogChoice{true, {p.dir + "/moved"}});
        w.action("mnuUseFolder")->trigger();
        QCOMPARE(p.store.ReadSetting(setting::LastLoadedPath, ""), p.dir + "/moved/");
        // The marker replaces the stored path, so a command that wrote the setting again would be
        // noticed even though it would write the same folder.
        p.store.WriteSetting(setting::LastLoadedPath, "kept");
        // The planted list has one path while the folder itself is empty. A fresh listing would
        // give zero, so the size of 1 below, and the 1 in the caption, can only come from the list
        // being kept.
        p.startup.FolderFileList = {picture};
        p.dialogs().fileChoices.push_back(FileDialogChoice{true, {p.dir + "/moved"}});
        w.action("mnuChangeFolder")->trigger();
        QCOMPARE(p.store.ReadSetting(setting::LastLoadedPath, ""), std::string("kept"));
        QCOMPARE(p.startup.FolderFileList.size(), std::size_t(1));
        QCOMPARE(w.list()->model()->index(0, 0).data().toString(),
                 QStringLiteral("Queue is derived from folder"));
        QCOMPARE(w.caption(), QStringLiteral("Q: named (1 Files)"));
        // And back to a list queue.
        w.action("mnuUseFolder")->trigger();
        QCOMPARE(int(readBytes(p.startup.QueueFileName)[292]), 0);
        // The entries were cleared before the folder was chosen, so going back to a list queue
        // shows no lines.
        QCOMPARE(w.list()->model()->rowCount(), 0);
        QVERIFY(w.timer()->isActive());
    }

    void includeSubfoldersIsStoredAndListsTheFolderAgain() {
        Process p;
        // Has to be stored before the window is built, because the window takes the check mark and
        // the setting from it while it opens.
        p.store.WriteSetting(setting::IncludeSubfolders, "True");
        Window w(p);
        QAction* include = w.action("mnuIncludeSubfolders");
        QVERIFY(include->isChecked());
        QVERIFY(p.settings.IncludeSubfolders);
        // Reset by hand so that the true value below is known to come from the toggle and not from
        // opening the window.
        p.queue.FolderChanged = false;
        include->trigger();
        QCOMPARE(p.store.ReadSetting(setting::IncludeSubfolders, ""), std::string("False"));
        QVERIFY(!p.settings.IncludeSubfolders);
        QVERIFY(p.queue.FolderChanged);
        include->trigger();
        QCOMPARE(p.store.ReadSetting(setting::IncludeSubfolders, ""), std::string("True"));
    }

    void editOpensThePictureInTheDesktopsApplication() {
        Process p;
        Window w(p);
        const std::string picture = p.picture("with space.jpg");
        w.drop({localUrl(picture)});
        UrlCatcher catcher;
        // The handler applies to the whole application and refers to a local object, so it is
        // removed again before that object goes out of scope.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        w.action("mnupopedit")->trigger();  // nothing selected: nothing opens
        QVERIFY(catcher.opened.isEmpty());
        w.list()->selectAll();
        QVERIFY(w.action("mnupopedit")->isEnabled());
        w.action("mnupopedit")->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.opened.size(), 1);
        // encodeName turns the decoded local path back into file system bytes, the form the
        // fixture uses, so an escaped space left in the URL would show as a difference.
        QCOMPARE(QFile::encodeName(catcher.opened[0].toLocalFile()).toStdString(), picture);
        QVERIFY(!w.action("mnupopedit")->isEnabled());  // the selection was cleared
        QVERIFY(p.dialogs().messages.empty());
    }

    void anOldQueueChosenLeavesTheQueueInUse() {
        Process p;
        Window w(p);
        w.drop({localUrl(p.picture("a.jpg"))});
        const std::string old = p.dir + "/old.qu3";
        // These 32 bytes begin with the mark of the older format. The size is checked again at the
        // end to show that the rejected file was neither converted nor extended.
        std::ofstream(old) << "QU2 and the rest of an old queue";
        p.dialogs().fileChoices.push_back(FileDialogChoice{true, {old}});
        w.action("mnuChangeQueue")->trigger();
        QCOMPARE(p.dialogs().messages.back().text, old + kOldQueueMessageTail);
        QCOMPARE(p.startup.QueueFileName, p.dir + "/named.qu3");
        QCOMPARE(w.list()->model()->rowCount(), 1);
        QCOMPARE(readBytes(old).size(), std::size_t(32));
    }
};

// The application object must exist before a test creates a widget. The value of qExec is the
// number of failed tests, so zero reports success to the caller.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ConfigQueueCommandsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "config_queue_commands_test.moc"
