// Files whose names are not UTF-8 in the open dialogs: the list's model shows them after the
// folder's own rows with a replacement character, filtered and sorted as the others, and
// gives their paths' bytes; in the dialog they are picked, previewed, named in the names box
// and chosen by the button, a double click or Return, each under its own bytes.

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "config/FileDlgs.h"
#include "config/all_names_model.h"
#include "file_dialog_lists.h"
#include "platform/fake/fake_platform.h"

using namespace moravin;

namespace {

// The character that stands in for a byte that cannot be decoded as UTF-8. There is one for each
// such byte: "caf\xe9.jpg" is expected with one, "Z\xff\xfe.PNG" with two.
const QString kReplaced = QString(QChar(0xFFFD));

// The name is relative to the test data folder and may include a subfolder, as in
// "images/jpeg_colour.jpg".
std::string Fixture(const char* name) {
    return std::string(MORAVIN_TEST_DATA) + "/" + name;
}

// A folder of files with names of bytes; removed whole, which QTemporaryDir cannot do for a
// name that is not UTF-8.
struct Folder {
    QTemporaryDir dir;
    // Initialised from dir, so it must stay declared after it. Kept as a std::string so that names
    // can be added to it as raw bytes.
    std::string root = dir.path().toStdString();
    // A destructor's body runs before its members are destroyed, so the tree is already gone when
    // QTemporaryDir makes its own attempt.
    ~Folder() { std::filesystem::remove_all(root); }
    // Joins bytes without any conversion, so the result can be compared directly with BytePath()
    // and Files().
    std::string path(const std::string& name) const { return root + "/" + name; }
    void copy(const char* fixture, const std::string& name) const {
        // Throws if the fixture is missing or the target already exists, so a name can be copied
        // into a folder only once.
        std::filesystem::copy_file(Fixture(fixture), path(name));
    }
    void write(const std::string& name) const { std::ofstream(path(name)) << "text"; }
};

// The folder's model with the model over it, showing folder.
struct Models {
    // Declared before names, so the model on top is destroyed before the source model it reads
    // from.
    QFileSystemModel files;
    AllNamesModel names;
    QModelIndex root;
    explicit Models(const Folder& folder, const QStringList& filters = {}) {
        // Files that the filters leave out are then removed from the model; by default they would
        // stay as greyed rows and be counted.
        files.setNameFilterDisables(false);
        files.setNameFilters(filters);
        names.setSourceModel(&files);
        // setRootPath() returns before the folder has been read, so the source's rows arrive later
        // through the event loop. Tests therefore wait with QTRY_COMPARE for the first listing.
        root = names.mapFromSource(files.setRootPath(folder.dir.path()));
    }
    // Reads the rows in the model's order, so comparing the list checks the sorting as well as
    // which files are there.
    QStringList shown(int column = 0) const {
        QStringList texts;
        for (int row = 0; row < names.rowCount(root); ++row)
            texts << names.index(row, column, root).data().toString();
        return texts;
    }
};

}  // namespace

class FileNamesTest : public QObject {
    Q_OBJECT
private slots:
    void everyFileIsListedWithItsBytesAndFilteredAsTheOthers() {
        Folder folder;
        folder.copy("images/jpeg_colour.jpg", "plain.jpg");
        // In UTF-8 the byte E9 opens a three-byte sequence, and the full stop after it breaks that
        // off, so the name cannot be decoded.
        folder.copy("images/jpeg_colour.jpg", "caf\xe9.jpg");
        folder.copy("images/png_rgba.png", "Z\xff\xfe.PNG");
        folder.write(".hidden\xe9.jpg");
        folder.write("notes\xe9.txt");
        std::filesystem::create_directory(folder.path("sub\xe9"));
        // A link to a file counts as a file: it is expected in the list below, unlike the folder
        // made just before.
        std::filesystem::create_symlink(folder.path("caf\xe9.jpg"), folder.path("link\xe9.jpg"));
        Models m(folder, {"*.[jJ][pP][gG]", "*.[pP][nN][gG]"});
        // The source model itself has just plain.jpg to offer under these filters; the other rows
        // are added by the model over it. Waiting here makes sure the source has finished before
        // the combined list is compared.
        QTRY_COMPARE(m.files.rowCount(m.files.index(m.files.rootPath())), 1);
        // After the folder's own rows, sorted by name; a folder, a hidden file and a name
        // the filters leave out are not listed.
        QTRY_COMPARE(m.shown(), (QStringList{"plain.jpg", "caf" + kReplaced + ".jpg",
                                             "link" + kReplaced + ".jpg",
                                             "Z" + kReplaced + kReplaced + ".PNG"}));
        // Row 0 is plain.jpg from the source model, so row 1 is the first of the added rows.
        const QModelIndex odd = m.names.index(1, 0, m.root);
        QVERIFY(m.names.IsUndecodedName(odd));
        QVERIFY(!m.names.IsUndecodedName(m.names.index(0, 0, m.root)));
        QCOMPARE(m.names.BytePath(odd), folder.path("caf\xe9.jpg"));
        QCOMPARE(m.names.BytePath(m.names.index(0, 0, m.root)), folder.path("plain.jpg"));
        // Asked through column 2, to show that the path belongs to the whole row and not just to
        // its name column.
        QCOMPARE(m.names.BytePath(m.names.index(3, 2, m.root)), folder.path("Z\xff\xfe.PNG"));
        // An added row has nothing behind it in the source model, so code that maps an index to
        // the source must expect an invalid one here. Its parent is still the folder shown.
        QVERIFY(!m.names.mapToSource(odd).isValid());
        QCOMPARE(m.names.parent(odd), m.root);
        QCOMPARE(m.names.rowCount(odd), 0);
        QVERIFY(!m.names.hasChildren(odd));
        QVERIFY(m.names.flags(odd) & Qt::ItemIsSelectable);
        QVERIFY(!(m.names.flags(odd) & Qt::ItemIsEditable));
        // The path given as text has the replacement character in it and cannot be used to open
        // the file; BytePath() is the one that can.
        QCOMPARE(odd.data(QFileSystemModel::FilePathRole).toString(),
                 folder.dir.path() + "/caf" + kReplaced + ".jpg");
        QCOMPARE(m.names.index(1, 1, m.root).data().toString(),
                 QLocale::system().formattedDataSize(
                     qint64(std::filesystem::file_size(folder.path("caf\xe9.jpg")))));

        // Sorted the other way, they follow; an index kept goes with its file.
        const QPersistentModelIndex kept(odd);
        // The source's row stays first in either direction, so mid(1) takes the added rows alone.
        // Reversed, caf moves from row 1 to row 3, and the persistent index has to move with it.
        m.names.sort(0, Qt::DescendingOrder);
        QCOMPARE(m.shown().mid(1),
                 (QStringList{"Z" + kReplaced + kReplaced + ".PNG", "link" + kReplaced + ".jpg",
                              "caf" + kReplaced + ".jpg"}));
        QCOMPARE(kept.row(), 3);
        QCOMPARE(m.names.BytePath(kept), folder.path("caf\xe9.jpg"));
        // Other filters: the text file comes, the pictures go; the kept index goes with them.
        m.files.setNameFilters({"*.txt"});
        // plain.jpg no longer passes either, so the text file is now the only row.
        QTRY_COMPARE(m.shown(), QStringList{"notes" + kReplaced + ".txt"});
        QVERIFY(!kept.isValid());
        // Both changes are needed: the name starts with a dot, so it takes QDir::Hidden, and the
        // empty filter list lets every name through.
        m.files.setFilter(m.files.filter() | QDir::Hidden);
        m.files.setNameFilters({});
        QTRY_VERIFY(m.shown().contains(".hidden" + kReplaced + ".jpg"));
    }

    void anotherFolderShowsItsOwnFiles() {
        Folder first;
        first.write("one\xe9.jpg");
        Folder second;
        second.write("two\xe9.jpg");
        second.write("three\xe9.jpg");
        Models m(first);
        QTRY_COMPARE(m.shown(), QStringList{"one" + kReplaced + ".jpg"});
        const QPersistentModelIndex kept(m.names.index(0, 0, m.root));
        // The same pair of models is turned to another folder, as happens when a user moves about
        // in the dialog. The old root index must then have no rows, and the new one gets its own.
        const QModelIndex other = m.names.mapFromSource(m.files.setRootPath(second.dir.path()));
        QCOMPARE(m.names.rowCount(m.root), 0);
        // Compared without waiting: the added rows have to be there as soon as the root path has
        // changed.
        QCOMPARE(m.names.rowCount(other), 2);
        QVERIFY(!kept.isValid());
        // "three" sorts before "two", so the latter is row 1.
        QCOMPARE(m.names.BytePath(m.names.index(1, 0, other)), second.path("two\xe9.jpg"));
        // A file made meanwhile is there once the folder is read again.
        second.write("four\xe9.jpg");
        // Leaving the folder and coming back makes it be read again: the two files from before and
        // the new one give 3.
        m.files.setRootPath(first.dir.path());
        m.files.setRootPath(second.dir.path());
        QCOMPARE(m.names.rowCount(other), 3);
    }

    // The start of "how" sets how the file is picked ("keys") or which list style is used
    // ("details"); the full text sets how it is chosen. Just the plain "button" row adds a second
    // file to the selection.
    void aFileIsPickedPreviewedAndChosenUnderItsBytes_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("how");
        QTest::newRow("picture, Select") << int(FileActionPictures) << "button";
        QTest::newRow("picture, keys, Select") << int(FileActionPictures) << "keys button";
        QTest::newRow("picture, double click") << int(FileActionPictures) << "double click";
        QTest::newRow("picture, Return") << int(FileActionPictures) << "return";
        QTest::newRow("picture, details, Return") << int(FileActionPictures) << "details return";
        QTest::newRow("sound, double click") << int(FileActionSounds) << "double click";
        QTest::newRow("queue file, keys, Open") << int(FileActionQueueOpen) << "keys button";
    }
    void aFileIsPickedPreviewedAndChosenUnderItsBytes() {
        QFETCH(int, action);
        QFETCH(QString, how);
        FakePlatform platform;
        Folder folder;
        const bool pictures = action == FileActionPictures;
        const bool sounds = action == FileActionSounds;
        const char* ext = pictures ? ".jpg" : sounds ? ".wav" : ".qu3";
        const char* fixture = pictures ? "images/jpeg_colour.jpg"
                              : sounds ? "sounds/tone.wav"
                                       : "images/png_rgba.png";  // any file for a queue's name
        const std::string odd = std::string("caf\xe9") + ext;
        const std::string plain = std::string("plain") + ext;
        folder.copy(fixture, odd);
        folder.copy(fixture, plain);
        TOpenFileDialog dialog(platform);
        dialog.setFileAction(action);
        // The patterns are in capitals while the files' extensions are in small letters, so the
        // files are listed only if case is ignored.
        SetUpFileDialog(dialog, "Add Image(s)",
                        pictures ? "Pictures|*.JPG;*.PNG"
                        : sounds ? "Sounds|*.WAV;*.MID"
                                 : "Queues|*.QU3",
                        1, folder.root);
        // Several files may be selected at once, which the click with Ctrl further down depends
        // on.
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAutoprev(true);
        dialog.setLstyle(how.startsWith("details") ? 1 : 3);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QAbstractItemView* view = ShownView(dialog);
        const QString shown = "caf" + kReplaced + ext;
        // Both rows must be there before a position is taken, since a row arriving later could
        // move the others.
        QTRY_VERIFY(RowNamed(*view, QString::fromStdString(plain)).isValid());
        QTRY_VERIFY(RowNamed(*view, shown).isValid());
        const QModelIndex index = RowNamed(*view, shown);
        const QPoint at = view->visualRect(index).center();
        if (how.startsWith("keys")) {
            // The first file, then down to this one.
            view->setFocus();
            // The decodable file comes first, so with two files in the folder Home goes to plain
            // and Down to the odd one.
            QTest::keyClick(view, Qt::Key_Home);
            QTest::keyClick(view, Qt::Key_Down);
            QCOMPARE(view->currentIndex(), index);
        } else {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        }
        // Previewed, named in the names box, and the button stays usable, "Select" where it
        // says so.
        if (pictures) {
            QTRY_VERIFY(!dialog.currentPreview().empty());
            QCOMPARE(dialog.currentPreview().info.empty(), false);
        } else if (sounds) {
            QTRY_COMPARE(platform.fakeSound.waveformPlaying, folder.path(odd));
        }
        // The box shows the replacement character, from which the byte cannot be recovered, so the
        // dialog has to take the path from the selected row.
        QCOMPARE(dialog.findChild<QLineEdit*>("fileNameEdit")->text(), shown);
        QPushButton* ok =
            dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
        QVERIFY(ok->isEnabled());
        // The ampersand that marks the shortcut letter is removed before comparing. The button
        // keeps its Open role even where its text is "Select".
        QCOMPARE(ok->text().remove(u'&'), QString(pictures || sounds ? "Select" : "Open"));
        if (how == "button") {
            // With the other file too: both are named and both are chosen.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              view->visualRect(RowNamed(*view, "plain.jpg")).center());
            const QString names = dialog.findChild<QLineEdit*>("fileNameEdit")->text();
            QVERIFY2(names.contains("\"plain.jpg\"") && names.contains('"' + shown + '"'),
                     qPrintable(names));
            ok->click();
        } else if (how == "keys button") {
            ok->click();
        } else if (how == "double click") {
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        } else {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Return);
        }
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        std::vector<std::string> chosen = dialog.Files();
        // Sorted so that the order of selection does not matter; "caf" comes before "plain", as in
        // the expected list.
        std::sort(chosen.begin(), chosen.end());
        if (how == "button")
            QCOMPARE(chosen,
                     (std::vector<std::string>{folder.path(odd), folder.path("plain.jpg")}));
        else
            QCOMPARE(chosen, std::vector<std::string>{folder.path(odd)});
    }

    void namesTypedInTheNamesBoxPickTheirFilesAndOnlyThose() {
        FakePlatform platform;
        Folder folder;
        QStringList quoted;
        for (const char* name : {"red.jpg", "lime.jpg", "blue.jpg"}) {
            folder.copy("images/jpeg_colour.jpg", name);
            // Full paths in quotes, joined by spaces below, so that one line of text names three
            // files.
            quoted << '"' + folder.dir.filePath(name) + '"';
        }
        folder.copy("images/jpeg_colour.jpg", "caf\xe9.jpg");
        TOpenFileDialog dialog(platform);
        dialog.setFileAction(FileActionPictures);
        SetUpFileDialog(dialog, "Add Image(s)", "Pictures|*.JPG", 1, folder.root);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* list = dialog.findChild<QListView*>("listView");
        // Three files with ordinary names and the one that is not UTF-8.
        QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 4);
        // A file picked in the list first is let go as the typing begins.
        list->selectionModel()->select(RowNamed(*list, "caf" + kReplaced + ".jpg"),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        auto* names = dialog.findChild<QLineEdit*>("fileNameEdit");
        names->clear();
        names->setFocus();
        QTest::keyClicks(names, quoted.join(u' '));
        // Three and not four: the file selected beforehand must not be left among those chosen by
        // typing.
        QCOMPARE(list->selectionModel()->selectedRows().size(), 3);
        QTest::keyClick(names, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Not sorted here: the files must come in the order typed, red, lime, blue, whereas the
        // list would have them by name.
        QCOMPARE(dialog.Files(),
                 (std::vector<std::string>{folder.path("red.jpg"), folder.path("lime.jpg"),
                                           folder.path("blue.jpg")}));
    }
};

QTEST_MAIN(FileNamesTest)
#include "file_names_test.moc"
