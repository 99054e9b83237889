// The queue list commands of the configuration window on the offscreen platform: details,
// sorting, the held move buttons, selection and the enabling of the selection commands.

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "config/configunit.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"

using namespace moravin;

namespace {

// A process over the fake platform whose installation, temporary and queue paths all lie in one
// private folder. QTemporaryDir removes that folder with the object, so whatever uses the queue
// file must end first.
struct Process : FakeProcess {
    QueueState queue;
    LoadingState loading;
    QTemporaryDir folder;

    // A queue of pictures with these names, in this order.
    explicit Process(std::initializer_list<const char*> names) {
        startup.RunMode = ModeConfigure;
        startup.InstallFolder = folder.path().toStdString();
        startup.TempFolder = startup.InstallFolder;
        startup.QueueFileName = startup.InstallFolder + "/list.qu3";
        // The file is built through a state of its own; the queue and loading members stay
        // untouched for the window that is opened over them.
        QueueState making;
        LoadQueueFile(ctx, making);
        for (const char* name : names) {
            const std::string picture = startup.InstallFolder + "/" + name + ".png";
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::gray);
            image.save(QString::fromStdString(picture));
            // The count goes up before the record is initialised, because InitNewRecord is handed
            // this same header.
            making.Header.SetEntryCount(making.Header.EntryCount() + 1);
            making.Record.InitNewRecord(picture, making.Header, 1024, 768);
            WriteImageRecord(ctx, making, AllocateSlot(making));
        }
        // Written after the loop, when the header holds the count and order of all the pictures.
        WriteQueueHeader(ctx, making);
    }
    // Loads the file into a fresh state, so a test sees what was really saved and not the window's
    // copy in p.queue.
    QueueHeader storedHeader() {
        QueueState again;
        LoadQueueFile(ctx, again);
        return again.Header;
    }
};

// Opens the configuration window over a Process and returns once it is exposed and Timer1 runs, so
// a test starts with a window that has settled.
struct Window {
    explicit Window(Process& p) : window(new TConfig(p.ctx, p.queue, p.loading)) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        list = window->findChild<QTreeView*>("lstqueue");
        QTRY_VERIFY(window->findChild<QTimer*>("Timer1")->isActive());
    }
    // The QPointer is null if the window has been deleted already, and then there is nothing left
    // to close.
    ~Window() {
        if (window) window->close();
    }
    // The captions, each cut to the file's base name.
    QString names() const {
        QStringList out;
        QAbstractItemModel* m = list->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            // Works for both kinds of caption: "/tmp/x/c.png" is cut to "c.png" and then to "c",
            // and a bare "c.png" also gives "c".
            const QString caption = m->index(r, 0).data().toString();
            out << caption.section('/', -1).section('.', 0, 0);
        }
        return out.join(' ');
    }
    // Makes the given rows the whole selection: the old one is cleared, then each row is added. An
    // empty list would just clear it.
    void select(std::initializer_list<int> rows) {
        list->clearSelection();
        for (int r : rows)
            list->selectionModel()->select(list->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Both lookups go by object name and give null for a name the window does not have.
    QAction* action(const char* name) { return window->findChild<QAction*>(name); }
    QToolButton* button(const char* name) { return window->findChild<QToolButton*>(name); }
    QPointer<TConfig> window;
    QTreeView* list = nullptr;
};

}  // namespace

// Qt Test runs each private slot as a test. Each one makes its own Process, and declares it before
// the Window so that the window goes first, while the context and queue it was given still exist.
class ConfigListTest : public QObject {
    Q_OBJECT
private slots:
    void theListShowsTheQueueAndItsDetails() {
        // The names are out of alphabetical order, so a list that sorted itself unasked would fail
        // the next check.
        Process p({"c", "a", "b"});
        Window w(p);
        QCOMPARE(w.names(), QString("c a b"));
        QCOMPARE(w.list->model()->headerData(0, Qt::Horizontal).toString(), QString("Image"));
        QCOMPARE(w.list->header()->sectionSize(0), kImageColumnWidth);
        // A leading slash means the full path is shown, which is how the window starts when no
        // TruncateFileName is stored.
        QVERIFY(w.list->model()->index(0, 0).data().toString().startsWith('/'));
        w.action("mnuFileName")->trigger();
        QCOMPARE(w.list->model()->index(0, 0).data().toString(), QString("c.png"));
        QCOMPARE(p.store.ReadSetting(setting::TruncateFileName, ""), std::string("True"));
        QVERIFY(w.action("mnuFileName")->isChecked() && !w.action("mnuFullPath")->isChecked());
        // The kind already shown: nothing happens and nothing is stored.
        const int writes = p.platform.fakeRegistry.writeCount;
        w.action("mnuFileName")->trigger();
        QCOMPARE(p.platform.fakeRegistry.writeCount, writes);
        QVERIFY(w.action("mnuFileName")->isChecked());
        w.action("mnuFullPath")->trigger();
        QCOMPARE(p.store.ReadSetting(setting::TruncateFileName, ""), std::string("False"));
        QVERIFY(w.list->model()->index(0, 0).data().toString().startsWith('/'));
    }

    // The caption is the whole path, so it is even longer than the 120 letters. The column must
    // outgrow its usual width and also hold the text as the view's own font measures it.
    void aLongCaptionWidensTheColumn() {
        const std::string longName(120, 'w');
        Process p({longName.c_str()});
        Window w(p);
        const QString caption = w.list->model()->index(0, 0).data().toString();
        QVERIFY(w.list->header()->sectionSize(0) > kImageColumnWidth);
        QVERIFY(w.list->header()->sectionSize(0) >=
                w.list->fontMetrics().horizontalAdvance(caption));
    }

    void sortedByNameAndBackToQueueOrder() {
        Process p({"c", "a", "b"});
        {
            // The inner block closes this window before a second one opens the same file. The
            // Process stays outside it, because its folder holds that file.
            Window w(p);
            w.action("mnuSortName")->trigger();
            QCOMPARE(w.names(), QString("a b c"));
            QCOMPARE(p.storedHeader().SortedByName(), 1);
            // The queue order itself is unchanged.
            QCOMPARE(p.storedHeader().EntryOrder(0), p.queue.Header.EntryOrder(0));
        }
        // This Process first writes an empty queue in its own folder; it must be pointed at the
        // first one's file before its window is made.
        Process again({});
        again.startup.QueueFileName = p.startup.QueueFileName;
        again.startup.InstallFolder = p.startup.InstallFolder;
        Window w(again);
        QCOMPARE(w.names(), QString("a b c"));
        QVERIFY(w.action("mnuSortName")->isChecked());
        w.select({0});
        QVERIFY2(!w.button("image190")->isEnabled(), "a sorted list cannot be reordered");
        // Sorting left the entry order alone, so turning it off brings back c a b without any
        // saved copy of the old order.
        w.action("mnuUnSort")->trigger();
        QCOMPARE(w.names(), QString("c a b"));
        QCOMPARE(again.storedHeader().SortedByName(), 0);
    }

    void aMoveSwapsTheLinesAndTheirSlots() {
        Process p({"a", "b", "c", "d", "e"});
        Window w(p);
        // Both slots are noted before the press, since the move changes this very header.
        const int slot3 = p.queue.Header.EntryOrder(2), slot4 = p.queue.Header.EntryOrder(3);
        // Rows 0 and 1 are already at the top and stay. Only row 3, "d", has an unselected line
        // above it, so it changes places with "c".
        w.select({0, 1, 3});
        QVERIFY(w.button("image190")->isEnabled());
        QTest::mousePress(w.button("image190"), Qt::LeftButton);
        QTRY_COMPARE(w.names(), QString("a b d c e"));
        QTest::mouseRelease(w.button("image190"), Qt::LeftButton);
        QCOMPARE(p.storedHeader().EntryOrder(2), slot4);
        QCOMPARE(p.storedHeader().EntryOrder(3), slot3);
        QCOMPARE(w.list->selectionModel()->selectedRows().size(), 3);
        // The selection follows the moved line: "d" was selected at row 3 and is now selected at
        // row 2.
        QVERIFY(w.list->selectionModel()->isRowSelected(2, {}));
    }

    // Follows "a" down the list: row 1 at the press, row 2 after the 500 ms wait, then row 3 and
    // beyond at 50 ms a step. Eight pictures leave it room to keep moving while the pace is
    // checked.
    void aHeldButtonMovesAtOnceAfterHalfASecondThenEvery50ms() {
        Process p({"a", "b", "c", "d", "e", "f", "g", "h"});
        Window w(p);
        auto* repeat = w.window->findChild<QTimer*>("Timer3");
        w.select({0});
        QTest::mousePress(w.button("image191"), Qt::LeftButton);
        QTRY_COMPARE(w.names(), QString("b a c d e f g h"));
        QCOMPARE(repeat->interval(), 500);
        // 300 ms is well inside the first wait of 500, so a second move by now would mean the
        // repeat began too early.
        QTest::qWait(300);
        QCOMPARE(w.names(), QString("b a c d e f g h"));
        QTRY_COMPARE_WITH_TIMEOUT(w.names(), QString("b c a d e f g h"), 1000);
        QCOMPARE(repeat->interval(), 50);
        // Every 50 ms it goes on moving; polling may see it a step or two further on a busy
        // machine.
        QTRY_VERIFY_WITH_TIMEOUT(w.names().split(' ').indexOf("a") >= 3, 500);
        QTest::mouseRelease(w.button("image191"), Qt::LeftButton);
        QVERIFY(!repeat->isActive());
        const QString released = w.names();
        // 150 ms would cover about three more steps if the timer were still running.
        QTest::qWait(150);
        QCOMPARE(w.names(), released);
    }

    void selectionEnablesTheCommandsAndSelectNoneClearsIt() {
        Process p({"a", "b", "c"});
        Window w(p);
        w.select({1});
        // "&Edit Image" stays hidden while no image editor is known, and a hidden action is
        // never enabled.
        for (const char* n : {"MenuDelt", "mnuRelink", "mnuResiz", "mnuSound", "mnupopedit"})
            QVERIFY2(w.action(n)->isEnabled(), n);
        // With two lines selected, deleting stays possible but mnupopedit goes off: it needs a
        // single line.
        w.select({0, 1});
        QVERIFY(w.action("MenuDelt")->isEnabled());
        QVERIFY(!w.action("mnupopedit")->isEnabled());
        w.action("mnuSelectNone")->trigger();
        QCOMPARE(w.list->selectionModel()->selectedRows().size(), 0);
        for (const char* n :
             {"MenuDelt", "mnuRelink", "mnuResiz", "mnuSound", "mnupopedit", "menuedit"})
            QVERIFY2(!w.action(n)->isEnabled(), n);
        QVERIFY(!w.button("image190")->isEnabled() && !w.button("image191")->isEnabled());
        w.action("mnuSelectAll")->trigger();
        QCOMPARE(w.list->selectionModel()->selectedRows().size(), 3);
    }

    // Freed while shown, as a parent frees it: the view must not read the freed list.
    void aShownWindowFreedDirectlyLeavesNoDanglingList() {
        Process p({});
        // The records are written by hand because the pictures need not exist; the test is about a
        // long list, not about images.
        QueueState making;
        LoadQueueFile(p.ctx, making);
        for (int k = 1; k <= 300; ++k) {
            making.Header.SetEntryCount(k);
            making.Record.InitNewRecord("/nowhere/picture" + std::to_string(k) + ".jpg",
                                        making.Header, 1024, 768);
            WriteImageRecord(p.ctx, making, AllocateSlot(making));
        }
        WriteQueueHeader(p.ctx, making);
        // Held by a plain pointer and not by Window, whose destructor would close it first; here
        // it must be deleted while still shown.
        auto* window = new TConfig(p.ctx, p.queue, p.loading);
        QPointer<TConfig> alive(window);
        auto* list = window->findChild<QTreeView*>("lstqueue");
        QTRY_COMPARE(list->model()->rowCount(), 300);
        // A fresh sort leaves the view's layout pending, so freeing it lays the view out again.
        window->findChild<QAction*>("mnuSortName")->trigger();
        // No events may be processed between the sort and this delete, or the pending layout would
        // be done too early. The real check is that the delete does not crash; the QPointer only
        // confirms that the window is gone.
        delete window;
        QVERIFY(!alive);
    }

    void thePopUpOpensForAListQueueOnly() {
        Process p({"a"});
        Window w(p);
        auto* popup = w.window->findChild<QMenu*>("QuePopUp");
        // Emitting the signal stands in for a right click, so the test needs no real mouse
        // position.
        emit w.list->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(popup->isVisible());
        popup->hide();
        // Changes the header the open window already works on, so the same window now has a folder
        // queue without being reopened.
        p.queue.Header.SetFolderQueue(1);
        emit w.list->customContextMenuRequested(QPoint(5, 5));
        // Something that must not appear cannot be polled for, so a late pop-up is given 50 ms to
        // show itself.
        QTest::qWait(50);
        QVERIFY(!popup->isVisible());
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ConfigListTest test;
    // The result is the number of failed tests, so the process exits with 0 only when all of them
    // pass.
    return QTest::qExec(&test, argc, argv);
}

#include "config_list_test.moc"
