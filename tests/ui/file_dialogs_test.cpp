// The file dialogs on the offscreen platform: the extras with their names, placed and shown
// per use; previews on demand or at once; the sound preview stopping at the close; filters
// that ignore letter case; the view style and the list's scroll position brought back; the
// folder chooser's answer; and the dialog service running them. With a large font (and
// the scaled run of this binary) nothing of ours is cut.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "config/FileDlgs.h"
#include "config/file_dialog_service.h"
#include "config/preview_box.h"
#include "file_dialog_lists.h"
#include "platform/fake/fake_platform.h"

using namespace moravin;

namespace {

// Labels and patterns alternate between the '|' signs, and the patterns of one entry are split by
// ';', so this holds two entries. The patterns are in capitals while most fixture names are not,
// for example "*.JPG" against "a.jpg".
const char* const kPictureFilter =
    "All Supported Formats|*.JPG;*.PCX;*.JPEG;*.JPE;*.GIF;*.BMP;*.TIFF;*.TGA;*.TIF;*.RLE;*.PNG|All "
    "Files|*.*";

// MORAVIN_TEST_DATA comes from the build and has to be something a std::string can be made from;
// the name is appended after a slash, as in "images/png_rgba.png".
std::string Fixture(const char* name) {
    return std::string(MORAVIN_TEST_DATA) + "/" + name;
}

// A fresh temporary folder that goes away with the object, so the tests declare it before the
// dialog that shows it. Its contents explain the row counts passed to ShowListed: a picture filter
// leaves three pictures and "sub" (4 rows), a sound filter leaves "tone.WAV" and "sub" (2 rows).
// Adding a file here can shift these counts.
struct Folder {
    QTemporaryDir dir;
    std::string path(const char* name) const {
        return dir.filePath(QString::fromLatin1(name)).toStdString();
    }
    void copy(const char* fixture, const char* name) const {
        // QFile::copy refuses to overwrite, so a name used twice fails here. QVERIFY returns from
        // this helper alone: the test is marked failed, but its caller carries on.
        QVERIFY(QFile::copy(QString::fromStdString(Fixture(fixture)),
                            QString::fromStdString(path(name))));
    }
    void touch(const char* name) const {
        // Opening for writing is enough to create the file; it stays empty and is closed when f
        // goes out of scope.
        QFile f(QString::fromStdString(path(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    Folder() {
        copy("images/jpeg_colour.jpg", "a.jpg");
        copy("images/png_rgba.png", "B.PNG");
        copy("images/gif_three_images.gif", "moving.gif");
        copy("sounds/tone.wav", "tone.WAV");
        touch("notes.txt");
        QDir(dir.path()).mkdir("sub");
    }
};

// Finds a control by object name and type together, so a control that has the name but another
// type also gives null. Callers mostly use the pointer directly, and the warning is what tells
// which name was asked for.
template <typename T>
T* Get(QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no control %s", name);
    return found;
}

// Shows the dialog and waits until its list has read the folder.
void ShowListed(QFileDialog& dialog, int atLeast = 1) {
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // QFileSystemModel reads a folder in the background, so the rows arrive some time after
    // show(). The macro keeps the event loop running until enough of them are there; with the
    // default of 1 a test knows merely that something is listed.
    QTRY_VERIFY(Model(dialog)->rowCount(Model(dialog)->index(Model(dialog)->rootPath())) >=
                atLeast);
    // Lets events still queued after the last row, such as layout and sorting, run before a test
    // measures or clicks.
    QTest::qWait(20);
}

// Builds a dialog without showing it, so that a test can still set the view style, size or
// position before the opening. ExistingFiles permits several files to be selected at once, which
// the tests on multiple selection rely on. The platform has to outlive the dialog, hence its place
// ahead of the dialog in each test.
std::unique_ptr<TOpenFileDialog> OpenDialog(FakePlatform& platform, const Folder& folder,
                                            int action, bool autoprev = false,
                                            const char* filter = kPictureFilter) {
    auto dialog = std::make_unique<TOpenFileDialog>(platform);
    dialog->setFileAction(action);
    SetUpFileDialog(*dialog, "Add Image(s)", filter, 1, folder.dir.path().toStdString());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAutoprev(autoprev);
    return dialog;
}

// Clicks a file or folder of the list shown, as a user would.
void ClickFile(QFileDialog& dialog, const QString& path) {
    // The view and the index must belong together: ListedIndex maps the path to the model the
    // shown view uses. The item is scrolled into view first, because visualRect is in viewport
    // coordinates and a click outside the viewport would miss it. For the same reason the click
    // goes to the viewport and not to the view itself.
    QAbstractItemView* view = ShownView(dialog);
    const QModelIndex index = ListedIndex(dialog, path);
    QVERIFY2(index.isValid(), qPrintable(path));
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(index).center());
}

// Clicks the dialog's OK button ("Open", "Select", "Save", "Choose"), as a user would.
void PressOk(QFileDialog& dialog) {
    // The button is found by its role because its text changes with the use and its standard
    // button is Open in one dialog class and Save in the other. click() does nothing on a disabled
    // button, so callers check the result or the answer afterwards.
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    for (QAbstractButton* button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) return button->click();
    QFAIL("no OK button");
}

// Runs body once the next modal dialog is up; a dialog body left open (a failed check) is
// cancelled so that the test goes on.
void WhenModal(std::function<void(QWidget&)> body) {
    // Has to be called before the call that runs the modal dialog, since that call blocks. The
    // timer keeps firing inside the dialog's own event loop, and each tick without a modal widget
    // simply waits for the next one.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, body] {
        // The body may close the dialog, and the dialog may be destroyed by then; the QPointer
        // turns null in that case, which the check after the body depends on.
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal) return;
        // Stopped before the body runs: the body waits in nested event loops, and a further tick
        // would start it a second time on the same dialog.
        timer->stop();
        // The running lambda belongs to the timer's connection, so the timer is deleted later and
        // not at once.
        timer->deleteLater();
        body(*modal);
        // Called by name because the pointer is a plain QWidget; reject is a slot of QDialog.
        // Without this a failed check in the body would leave the blocking call waiting for good.
        if (modal && modal->isVisible()) QMetaObject::invokeMethod(modal, "reject");
    });
    timer->start(20);
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot with a partner ending in _data once per row
// of that partner. The class has no fields: each test builds its own folder and, where the dialog
// needs one, its own fake platform, so the order of the tests doesn't matter to them.
class FileDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // The dialog isn't shown here, so the controls must exist before the opening, whatever the use
    // later hides. The lookup is by QWidget, which leaves the exact types to the tests that call
    // Get.
    void everyDesignerNameExists() {
        FakePlatform platform;
        Folder folder;
        auto dialog = OpenDialog(platform, folder, FileActionPictures);
        for (const char* name : {"DLGTEMPLATE", "PicturePanel", "PaintPanel", "PaintBox", "Preview",
                                 "AutoPreview", "InfoLine", "Logo", "Icon", "OpenNewWindow"})
            QVERIFY2(dialog->findChild<QWidget*>(QLatin1String(name)), name);
    }

    // The last three columns are the expected visibility of the picture box with its info line, of
    // "Preview" and of the auto preview check box. Auto preview hides the "Preview" button but
    // keeps the check box, or the user could not turn it off again; queue files show none of the
    // three.
    void extrasArePlacedAndShownPerUse_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("autoprev");
        QTest::addColumn<QString>("okText");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("autoPreview");
        QTest::newRow("pictures") << 1 << false << "Select" << true << true << true;
        QTest::newRow("pictures, auto") << 1 << true << "Select" << true << false << true;
        QTest::newRow("queue files") << 4 << false << "Open" << false << false << false;
        QTest::newRow("sounds") << 11 << false << "Select" << false << true << true;
        QTest::newRow("sounds, auto") << 11 << true << "Select" << false << false << true;
    }
    void extrasArePlacedAndShownPerUse() {
        QFETCH(int, action);
        QFETCH(bool, autoprev);
        QFETCH(QString, okText);
        QFETCH(bool, box);
        QFETCH(bool, preview);
        QFETCH(bool, autoPreview);
        FakePlatform platform;
        Folder folder;
        auto dialog = OpenDialog(platform, folder, action, autoprev);
        // isVisible() is false for each child of a hidden window, so the dialog must be up before
        // the visibility checks below mean anything.
        ShowListed(*dialog);
        auto* buttons = Get<QDialogButtonBox>(*dialog, "buttonBox");
        // The standard button stays Open even where its text reads "Select". The '&' marking the
        // shortcut letter is taken out of a copy of the text before comparing.
        QPushButton* ok = buttons->button(QDialogButtonBox::Open);
        QCOMPARE(ok->text().remove(u'&'), okText);
        auto* panel = Get<QWidget>(*dialog, "PicturePanel");
        auto* previewButton = Get<QPushButton>(*dialog, "Preview");
        auto* autoBox = Get<QCheckBox>(*dialog, "AutoPreview");
        QCOMPARE(panel->isVisible(), box);
        QCOMPARE(Get<QLabel>(*dialog, "InfoLine")->isVisible(), box);
        QCOMPARE(previewButton->isVisible(), preview);
        QCOMPARE(autoBox->isVisible(), autoPreview);
        QCOMPARE(autoBox->isChecked(), autoprev);
        QVERIFY(!Get<QWidget>(*dialog, "OpenNewWindow")->isVisible());
        // Every open dialog is enlarged by the box's room and shows the icon and the logo.
        QVERIFY(Get<QLabel>(*dialog, "Icon")->isVisible());
        QVERIFY(Get<QLabel>(*dialog, "Logo")->isVisible());
        // Checked in the rows where the box is hidden too: it keeps its size, and the room below
        // the file type list stays reserved.
        QCOMPARE(panel->size(), QSize(150, 131));
        const QRect typeCombo = Get<QWidget>(*dialog, "fileTypeCombo")->geometry();
        const QRect extras = Get<QWidget>(*dialog, "DLGTEMPLATE")->geometry();
        QVERIFY(extras.top() > typeCombo.bottom());
        QVERIFY(extras.height() >= 131);
        // The panel sits in a nested widget, so its geometry() would be relative to that parent.
        // mapTo brings its corner into the dialog's coordinates, where it can be compared with the
        // others.
        const QRect panelRect(panel->mapTo(dialog.get(), QPoint()), panel->size());
        // QRect::bottom() is the last pixel row inside the rectangle. With the combo's bottom at
        // 400 the panel may start at 405, which leaves the four rows 401 to 404 free.
        QVERIFY(panelRect.top() >= typeCombo.bottom() + 5);
        // Reached by the two rows without auto preview that have a "Preview" button. In the sounds
        // row the panel is hidden, yet its place left of the button is still checked.
        if (preview) {
            // "Preview" under the dialog's buttons, as wide, and the box left of it.
            const QRect previewRect(previewButton->mapTo(dialog.get(), QPoint()),
                                    previewButton->size());
            const QRect okRect(ok->mapTo(dialog.get(), QPoint()), ok->size());
            QVERIFY(previewRect.top() > buttons->geometry().bottom());
            QCOMPARE(previewRect.left(), okRect.left());
            QCOMPARE(previewRect.width(), okRect.width());
            QVERIFY(panelRect.right() < previewRect.left());
            const QRect autoRect(autoBox->mapTo(dialog.get(), QPoint()), autoBox->size());
            QVERIFY(autoRect.top() >= previewRect.bottom() + 2);
        }
    }

    void everyFileSelectedIsTakenWhateverItsNameAndTheButtonStaysSelect() {
        FakePlatform platform;
        Folder folder;
        folder.copy("images/jpeg_colour.jpg", "say \"cheese\".jpg");
        folder.copy("images/jpeg_colour.jpg", "two \"quoted\" \"names\".jpg");
        auto dialog = OpenDialog(platform, folder, FileActionPictures);
        // Style 1 opens the detailed view, which is why the tree view is the one to select in
        // below.
        dialog->setLstyle(1);
        ShowListed(*dialog, 5);
        QPushButton* ok =
            Get<QDialogButtonBox>(*dialog, "buttonBox")->button(QDialogButtonBox::Open);
        // The name box has the focus, as when the dialog opens; the files are picked in the list.
        Get<QLineEdit>(*dialog, "fileNameEdit")->setFocus();
        auto* list = dialog->findChild<QTreeView*>("treeView");
        for (const char* name :
             {"a.jpg", "say \"cheese\".jpg", "two \"quoted\" \"names\".jpg", "B.PNG"}) {
            const QModelIndex index = ListedIndex(*dialog, dialog->directory().filePath(name));
            // Select without Clear adds to what is selected, so the four passes end with four
            // files. Rows extends each selection over all columns of the tree, as a row click
            // would.
            list->selectionModel()->select(index,
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QTest::qWait(20);
        QCOMPARE(ok->text().remove(u'&'), QString("Select"));
        QVERIFY(ok->isEnabled());
        PressOk(*dialog);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        std::vector<std::string> files = dialog->Files();
        // The order of the answer is not part of the check. Sorting is by bytes, so "B.PNG" comes
        // before "a.jpg" in the expected list: capitals precede small letters.
        std::sort(files.begin(), files.end());
        QCOMPARE(files, (std::vector<std::string>{folder.path("B.PNG"), folder.path("a.jpg"),
                                                  folder.path("say \"cheese\".jpg"),
                                                  folder.path("two \"quoted\" \"names\".jpg")}));
    }

    void theEnlargedDialogStaysInsideTheWorkArea() {
        FakePlatform platform;
        Folder folder;
        auto dialog = OpenDialog(platform, folder, FileActionPictures);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The extras alone take at least 131 pixels, so a dialog starting 100 pixels above the
        // bottom is certain to overhang unless it is moved up as it opens. The x position is fine
        // already and must stay.
        dialog->move(area.left() + 40, area.bottom() - 100);
        ShowListed(*dialog);
        QVERIFY(dialog->frameGeometry().bottom() <= area.bottom());
        QCOMPARE(dialog->x(), area.left() + 40);
    }

    void previewsOnlyOnDemandWhileAutoPreviewIsOff() {
        FakePlatform platform;
        Folder folder;
        auto dialog = OpenDialog(platform, folder, FileActionPictures);
        ShowListed(*dialog, 4);
        auto* info = Get<QLabel>(*dialog, "InfoLine");
        ClickFile(*dialog, QString::fromStdString(folder.path("a.jpg")));
        // Gives an unwanted preview time to appear; without the wait the two checks for emptiness
        // could pass too early.
        QTest::qWait(10);
        QVERIFY(dialog->currentPreview().empty());
        QVERIFY(info->text().isEmpty());
        QTest::mouseClick(Get<QPushButton>(*dialog, "Preview"), Qt::LeftButton);
        QVERIFY(!dialog->currentPreview().empty());
        // The text is width, height and number of colours: 16777216 is 2 to the power of 24, for a
        // picture with 24 bits per pixel. The check follows the click without waiting, so
        // "Preview" has to do its work within the click.
        QCOMPARE(info->text(), QString("37x23x16777216 Colors"));
        // For the documents: the dialog as it looks with a picture previewed.
        if (const QByteArray shots = qgetenv("MORAVIN_SCREENSHOTS"); !shots.isEmpty())
            dialog->grab().save(QString::fromLocal8Bit(shots) + "/add-images-dialog.png");
        // The box draws it into the monitor's screen, on the desktop's colour around it.
        const QImage drawn = Get<PreviewPaintBox>(*dialog, "PaintBox")->render();
        const QRect at = PreviewPictureRect(37, 23);
        const QColor desktop(QRgb(platform.fakeDesktopColor.color));
        // 37x23 is enlarged with its proportions kept: 120 / 37 is about 3.243, and 23 times that
        // is 74.6, rounded to 75. The picture thus covers x from 12 to 131 and y from 15 to 89.
        QCOMPARE(at, QRect(12, 15, 120, 75));
        // The point (13, 8) lies above the picture, whose first row is 15, so the desktop's colour
        // must show there. The centre, (71, 52), is well inside it. QColor drops the alpha of a
        // QRgb, so colours alone are compared.
        QCOMPARE(QColor(drawn.pixel(13, 8)), desktop);
        QVERIFY(QColor(drawn.pixel(at.center())) != desktop);

        // Turning it on previews at once and hides "Preview"; selections then preview.
        auto* autoBox = Get<QCheckBox>(*dialog, "AutoPreview");
        // Choosing another file while auto preview is off empties the preview of "a.jpg", so what
        // appears after the click on the check box must come from that click.
        ClickFile(*dialog, QString::fromStdString(folder.path("moving.gif")));
        QTest::qWait(10);
        QVERIFY(dialog->currentPreview().empty());
        QTest::mouseClick(autoBox, Qt::LeftButton);
        QVERIFY(dialog->autoprev());
        QVERIFY(!Get<QPushButton>(*dialog, "Preview")->isVisible());
        QVERIFY(dialog->currentPreview().animated);
        {
            // The red "A" at the picture's top left.
            const QImage marked = Get<PreviewPaintBox>(*dialog, "PaintBox")->render();
            const QRect at = PreviewPictureRect(37, 23);
            // Counts pure red pixels in the 16x16 square from (12, 15) to (27, 30). Asking for
            // more than 5 out of 256 leaves room for differences in how the font draws the letter.
            int red = 0;
            for (int y = at.top(); y < at.top() + 16; ++y)
                for (int x = at.left(); x < at.left() + 16; ++x)
                    if (marked.pixel(x, y) == qRgb(255, 0, 0)) ++red;
            QVERIFY(red > 5);
        }
        ClickFile(*dialog, QString::fromStdString(folder.path("B.PNG")));
        // 4294967296 is 2 to the power of 32, for a picture with an alpha channel. The preview
        // that follows a selection may arrive after the click, so this waits for the text.
        QTRY_COMPARE(info->text(), QString("37x23x4294967296 Colors"));
        // Several files or a folder: nothing to preview.
        auto* list = Get<QListView>(*dialog, "listView");
        list->selectAll();
        QTest::qWait(10);
        QVERIFY(dialog->currentPreview().empty());
        QVERIFY(info->text().isEmpty());
        // A plain click replaces the whole selection, so this is the case of one folder and not of
        // several files.
        ClickFile(*dialog, QString::fromStdString(folder.path("sub")));
        QTest::qWait(10);
        QVERIFY(dialog->currentPreview().empty());

        // Off again: "Preview" returns and a selection only empties the preview.
        ClickFile(*dialog, QString::fromStdString(folder.path("a.jpg")));
        // The preview must be filled before auto preview is turned off; otherwise the empty
        // preview at the end would prove nothing.
        QTRY_VERIFY(!dialog->currentPreview().empty());
        QTest::mouseClick(autoBox, Qt::LeftButton);
        QVERIFY(!dialog->autoprev());
        QVERIFY(Get<QPushButton>(*dialog, "Preview")->isVisible());
        ClickFile(*dialog, QString::fromStdString(folder.path("B.PNG")));
        QTest::qWait(10);
        QVERIFY(dialog->currentPreview().empty());
        QVERIFY(info->text().isEmpty());
    }

    void namesMatchTheFilterInAnyLetterCase() {
        FakePlatform platform;
        Folder folder;
        auto dialog =
            OpenDialog(platform, folder, FileActionPictures, false, "Pictures|*.jpg;*.png;*.GIF");
        ShowListed(*dialog, 4);
        // "B.PNG" against "*.png" and "moving.gif" against "*.GIF" cross the letter case in both
        // directions. The folder "sub" is listed although no pattern fits it, and the two names
        // that must be missing show that the filter is in force at all.
        const QStringList names = ListedNames(*dialog);
        for (const char* name : {"a.jpg", "B.PNG", "moving.gif", "sub"})
            QVERIFY2(names.contains(name), name);
        QVERIFY(!names.contains("notes.txt"));
        QVERIFY(!names.contains("tone.WAV"));
    }

    void aSoundPreviewPlaysAndStopsWhenTheDialogCloses() {
        FakePlatform platform;
        Folder folder;
        auto dialog =
            OpenDialog(platform, folder, FileActionSounds, true, "Sound Files|*WAV;*.MID;*.RMI");
        ShowListed(*dialog, 2);
        ClickFile(*dialog, QString::fromStdString(folder.path("tone.WAV")));
        QTRY_COMPARE(platform.fakeSound.waveformPlaying, folder.path("tone.WAV"));
        dialog->reject();
        // Compared straight after reject() with no waiting, so the sound has to be stopped as part
        // of closing, not by some later event.
        QCOMPARE(platform.fakeSound.waveformPlaying, std::string());
    }

    void withAutoPreviewOffASoundPlaysOnlyWhenPreviewIsClicked() {
        FakePlatform platform;
        Folder folder;
        folder.copy("sounds/tone.mid", "tune.MID");
        auto dialog =
            OpenDialog(platform, folder, FileActionSounds, false, "Sound Files|*WAV;*.MID;*.RMI");
        ShowListed(*dialog, 3);
        ClickFile(*dialog, QString::fromStdString(folder.path("tune.MID")));
        QTest::qWait(10);
        QVERIFY(platform.fakeSound.devices.empty());
        QTest::mouseClick(Get<QPushButton>(*dialog, "Preview"), Qt::LeftButton);
        // Presence is tested before the entry is read with [], which on a standard map would add a
        // missing entry and so spoil the later check that no device is left.
        QVERIFY(platform.fakeSound.devices.count("canyon"));
        QVERIFY(platform.fakeSound.devices["canyon"].playing);
        QCOMPARE(platform.fakeSound.devices["canyon"].path, folder.path("tune.MID"));
        PressOk(*dialog);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(platform.fakeSound.devices.empty());  // closed with the dialog
        QCOMPARE(dialog->Files(), std::vector<std::string>{folder.path("tune.MID")});
    }

    void theViewStyleIsAppliedAtTheOpening_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("detail");
        QTest::newRow("details") << 1 << true;
        // Three styles share the plain list, and each one gets a row named after its number.
        for (int style : {0, 2, 3})
            QTest::newRow(qPrintable(QString::number(style))) << style << false;
    }
    void theViewStyleIsAppliedAtTheOpening() {
        QFETCH(int, style);
        QFETCH(bool, detail);
        FakePlatform platform;
        Folder folder;
        auto dialog = OpenDialog(platform, folder, FileActionPictures);
        // Starting in the opposite mode makes sure that the style changes the view at the opening;
        // a dialog already in the right mode would pass without doing anything.
        dialog->setViewMode(detail ? QFileDialog::List
                                   : QFileDialog::Detail);  // the other one first
        dialog->setLstyle(style);
        ShowListed(*dialog);
        QCOMPARE(dialog->viewMode() == QFileDialog::Detail, detail);
        QCOMPARE(Get<QToolButton>(*dialog, "detailModeButton")->isDown(), detail);
        ClickFile(*dialog, QString::fromStdString(folder.path("a.jpg")));
        PressOk(*dialog);
        // After OK the style is read back from the view in use, so the finer value is not kept: a
        // dialog opened with 0 or 2 reports 3, and one with details reports 1.
        QCOMPARE(dialog->lstyle(), detail ? 1 : 3);
    }

    void theListScrollsBackToTheFileLastChosen_data() {
        QTest::addColumn<int>("style");
        QTest::newRow("list") << 0;
        QTest::newRow("details") << 1;
    }
    void theListScrollsBackToTheFileLastChosen() {
        QFETCH(int, style);
        FakePlatform platform;
        QTemporaryDir dir;
        // The zero-padded numbers make name order equal to number order, and there is no subfolder
        // to come first, so "p250.jpg" stands at row 250. 300 files are far more than a dialog of
        // 700x500 can show.
        for (int i = 0; i < 300; ++i) {
            QFile f(dir.filePath(QString::asprintf("p%03d.jpg", i)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString chosen = dir.filePath("p250.jpg");
        FileListPosition position;
        {
            TOpenFileDialog first(platform);
            SetUpFileDialog(first, "Add Image(s)", kPictureFilter, 1, dir.path().toStdString());
            first.setLstyle(style);
            first.resize(700, 500);
            ShowListed(first, 300);
            // Rows can arrive unsorted, so the row is awaited before the click; the placeholder
            // checked below is this same number.
            QTRY_COMPARE(ListedIndex(first, chosen).row(), 250);  // sorted by name
            ClickFile(first, chosen);
            QTest::qWait(20);
            PressOk(first);
            // Read after OK and before the first dialog goes out of scope; the copy is what
            // carries the position to the second dialog.
            position = first.listPosition();
        }
        QCOMPARE(position.placeholder, 250);
        QVERIFY(position.columnItemCount > 0);
        QVERIFY(position.numColumns > 0);

        TOpenFileDialog second(platform);
        SetUpFileDialog(second, "Add Image(s)", kPictureFilter, 1, dir.path().toStdString());
        second.setLstyle(style);
        // Given before the opening, and with the same size and style as the first dialog, so the
        // stored columns and counts fit the second one.
        second.setListPosition(position);
        second.resize(700, 500);
        ShowListed(second, 300);
        // Chosen by style and not by the dialog's current mode. The cast gives both branches of
        // the conditional one common type.
        QAbstractItemView* view =
            style == 1 ? static_cast<QAbstractItemView*>(Get<QTreeView>(second, "treeView"))
                       : Get<QListView>(second, "listView");
        const QModelIndex item = ListedIndex(second, chosen);
        QTRY_VERIFY(view->viewport()->rect().intersects(view->visualRect(item)));
        // Scrolled away from the start, the placeholder used up.
        QVERIFY(!view->viewport()->rect().intersects(
            view->visualRect(ListedIndex(second, dir.filePath("p000.jpg")))));
        QCOMPARE(second.listPosition().placeholder, 0);
    }

    void theFolderChooserAnswersAPathInTheFolderShown() {
        Folder folder;
        TSaveFileDialog dialog;
        dialog.setFileAction(FileActionFolder);
        SetUpFileDialog(dialog, "Select Folder", kPictureFilter, 1,
                        folder.dir.path().toStdString());
        ShowListed(dialog);
        QCOMPARE(Get<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Save)->text(),
                 QString("Choose"));
        QCOMPARE(Get<QLabel>(dialog, "lookInLabel")->text(), QString("Folder:"));
        for (const char* name : {"fileNameLabel", "fileNameEdit", "fileTypeLabel", "fileTypeCombo"})
            QVERIFY2(!Get<QWidget>(dialog, name)->isVisible(), name);
        // The hidden name box holds a fixed name, which OK needs in order to have something to
        // answer. The answer is the folder shown plus "/Junk", so a click on "sub" must not put
        // its own name into the box.
        QCOMPARE(Get<QLineEdit>(dialog, "fileNameEdit")->text(), QString("Junk"));
        // A folder selected in the list is not the answer: the folder shown is.
        ClickFile(dialog, QString::fromStdString(folder.path("sub")));
        QTest::qWait(10);
        QCOMPARE(Get<QLineEdit>(dialog, "fileNameEdit")->text(), QString("Junk"));
        PressOk(dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.FileName(), folder.path("Junk"));
    }

    void theFolderChooserListsFoldersOnlyAndTakesATypedPath() {
        Folder folder;
        // "sub" exists already; this adds a second level, so that the typed path leads further
        // than one step from the starting folder.
        QDir(folder.dir.path()).mkpath("sub/deeper");
        TSaveFileDialog dialog;
        dialog.setFileAction(FileActionFolder);
        SetUpFileDialog(dialog, "Select Folder", kPictureFilter, 1,
                        folder.dir.path().toStdString());
        ShowListed(dialog);
        // The whole list is compared, so the five files of the folder must be missing, the
        // pictures that fit the filter among them.
        QCOMPARE(ListedNames(dialog), QStringList{"sub"});
        auto* typed = Get<QLineEdit>(dialog, "FolderEdit");
        QVERIFY(typed);
        QCOMPARE(typed->text(), folder.dir.path());  // the whole path, never cut
        QVERIFY(typed->completer());
        // A path typed (or pasted) and Return: the chooser goes there; Return again chooses it.
        typed->setFocus();
        typed->setText(QString::fromStdString(folder.path("sub/deeper")));
        // Return in a dialog normally presses the default button. Here it must first go to the
        // folder, so the dialog has to be still open afterwards.
        QTest::keyClick(typed, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.directory().absolutePath(),
                 QString::fromStdString(folder.path("sub/deeper")));
        // A path that is no folder leaves the chooser where it is.
        typed->setText(QString::fromStdString(folder.path("a.jpg")));
        QTest::keyClick(typed, Qt::Key_Return);
        QCOMPARE(dialog.directory().absolutePath(),
                 QString::fromStdString(folder.path("sub/deeper")));
        // The button chooses the folder still shown after the refused path, giving
        // "sub/deeper/Junk".
        PressOk(dialog);
        QCOMPARE(dialog.FileName(), folder.path("sub/deeper/Junk"));
    }

    void theQueueSaveDialogAnswersTheNameTyped() {
        Folder folder;
        TSaveFileDialog dialog;
        dialog.setFileAction(FileActionQueueSave);
        SetUpFileDialog(dialog, "Save Queue as", "Moravin Queues (*.QU3)|*.QU3", 1,
                        folder.dir.path().toStdString());
        ShowListed(dialog);
        QVERIFY(Get<QWidget>(dialog, "fileNameEdit")->isVisible());
        // The name already ends in the filter's extension and must come back unchanged, joined to
        // the folder shown.
        Get<QLineEdit>(dialog, "fileNameEdit")->setText("holiday.QU3");
        PressOk(dialog);
        QCOMPARE(dialog.FileName(), folder.path("holiday.QU3"));
    }

    void theDialogServiceRunsTheDialogsAndKeepsTheListPosition() {
        FakePlatform platform;
        Folder folder;
        // A name whose bytes are no UTF-8 reaches the caller as its own bytes.
        const std::string oddName = folder.path("zcaf\xe9.jpg");
        // Stays at -1 if the dialog body doesn't find the file, which the later check for a row
        // above 0 then reports.
        int oddRow = -1;
        QVERIFY(QFile::copy(QString::fromStdString(Fixture("images/jpeg_colour.jpg")),
                            QString::fromStdString(folder.path("x"))));
        // Qt would encode a QString path as UTF-8, so the copy gets a plain name first and the C
        // call then gives it the raw byte 0xE9. Followed by a dot, that byte is no complete UTF-8
        // sequence.
        QVERIFY(::rename(folder.path("x").c_str(), oddName.c_str()) == 0);
        QtFileDialogs dialogs(platform);
        FileDialogRequest request;
        request.fileAction = FileActionPictures;
        request.title = "Add Image(s)";
        request.filter = kPictureFilter;
        request.initialFolder = folder.dir.path().toStdString();
        request.allowMultiSelect = true;
        request.fileMustExist = true;
        request.autoPreview = false;
        request.listStyle = 1;
        int helped = 0;
        request.help = [&helped] { ++helped; };
        // Set up before openFileDialog, which blocks until the dialog closes. The captures by
        // reference hold because the body runs inside that call, while this function's variables
        // still exist.
        WhenModal([&](QWidget& modal) {
            auto* dialog = qobject_cast<TOpenFileDialog*>(&modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString("Add Image(s)"));
            // F1 is a shortcut of the dialog's window: it counts once the window is active.
            dialog->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QTest::keyClick(dialog, Qt::Key_F1);
            QCOMPARE(helped, 1);
            QCOMPARE(dialog->viewMode(), QFileDialog::Detail);
            QTRY_VERIFY(ListedNames(*dialog).size() >= 4);
            // The request asked for auto preview off, so the true value in the answer later can
            // only come from this click.
            QTest::mouseClick(Get<QCheckBox>(*dialog, "AutoPreview"), Qt::LeftButton);
            // The one file whose name shows with a replacement character.
            for (const QString& name : ListedNames(*dialog))
                if (name.startsWith("zcaf")) {
                    // This path holds the replacement character and not the real byte, so no file
                    // has it. ListedIndex then falls back to looking for the name shown in the
                    // list.
                    const QString shown = dialog->directory().filePath(name);
                    QTRY_VERIFY(ListedIndex(*dialog, shown).row() > 0);  // sorted, after "sub"
                    ClickFile(*dialog, shown);
                    oddRow = ListedIndex(*dialog, shown).row();
                }
            QTRY_VERIFY(!dialog->currentPreview().empty());
            PressOk(*dialog);
        });
        const FileDialogAnswer answer = dialogs.openFileDialog(request);
        QVERIFY(answer.accepted);
        QCOMPARE(answer.files, std::vector<std::string>{oddName});
        QVERIFY(answer.autoPreview);
        QCOMPARE(answer.listStyle, 1);
        QCOMPARE(answer.filterIndex, 1);

        // The service keeps where the list was for the next run of the same use.
        const FileListPosition kept = dialogs.listPosition(FileActionPictures);
        QVERIFY(oddRow > 0);
        QCOMPARE(kept.placeholder, oddRow);
        QVERIFY(kept.columnItemCount > 0);
        // Positions are kept per use: choosing pictures leaves the one for sounds at its start
        // value.
        QCOMPARE(dialogs.listPosition(FileActionSounds).placeholder, 0);
        WhenModal([&](QWidget& modal) {
            auto* dialog = qobject_cast<TOpenFileDialog*>(&modal);
            QVERIFY(dialog);
            // The first run ended with auto preview on, yet the same request still says false, and
            // the request decides. The caller has to carry the answer over if it wants the setting
            // kept.
            QVERIFY(dialog->autoprev() == false);  // as the request says
            QCOMPARE(dialog->viewMode(), QFileDialog::List);
            dialog->reject();
        });
        // Set after the body is registered but before the dialog runs, so the body finds the plain
        // list.
        request.listStyle = 0;
        const FileDialogAnswer cancelled = dialogs.openFileDialog(request);
        QVERIFY(!cancelled.accepted);
        QVERIFY(cancelled.files.empty());

        request.fileAction = FileActionFolder;
        request.title = "Select Folder";
        // The service must use the save dialog class for folders; pressing OK at once answers the
        // initial folder with the fixed name "Junk".
        WhenModal([&](QWidget& modal) {
            auto* dialog = qobject_cast<TSaveFileDialog*>(&modal);
            QVERIFY(dialog);
            PressOk(*dialog);
        });
        const FileDialogAnswer folderAnswer = dialogs.saveFileDialog(request);
        QVERIFY(folderAnswer.accepted);
        QCOMPARE(folderAnswer.files, std::vector<std::string>{folder.path("Junk")});
    }

    void nothingIsCutWithALargeFont() {
        const QFont original = QApplication::font();
        QFont large = original;
        // The font is set before the dialogs are built, so their layout is worked out with it from
        // the start.
        large.setPointSizeF(original.pointSizeF() * 1.5);
        QApplication::setFont(large);
        {
            FakePlatform platform;
            Folder folder;
            // The two uses that show "Preview" when auto preview is off. The picture filter
            // applies to both, so "a.jpg" can be clicked in the sound dialog as well.
            for (int action : {1, 11}) {
                auto dialog = OpenDialog(platform, folder, action);
                ShowListed(*dialog);
                ClickFile(*dialog, QString::fromStdString(folder.path("a.jpg")));
                QTest::mouseClick(Get<QPushButton>(*dialog, "Preview"), Qt::LeftButton);
                for (const char* name : {"Preview", "AutoPreview", "InfoLine", "Logo", "Icon"}) {
                    auto* widget = Get<QWidget>(*dialog, name);
                    // Which controls are shown depends on the use; the info line, for one, is
                    // hidden for sounds, and a hidden control cannot look cut.
                    if (!widget->isVisible()) continue;
                    // sizeHint() is the room the control wants for its content in the current
                    // font, so a control smaller than this in either direction would cut its text.
                    const QSize hint = widget->sizeHint();
                    QVERIFY2(hint.width() <= widget->width() && hint.height() <= widget->height(),
                             qPrintable(QStringLiteral("%1 needs %2x%3, has %4x%5")
                                            .arg(name)
                                            .arg(hint.width())
                                            .arg(hint.height())
                                            .arg(widget->width())
                                            .arg(widget->height())));
                }
                // The picture box does not grow with the font: its size is the same as in the test
                // with the normal font.
                QCOMPARE(Get<QWidget>(*dialog, "PicturePanel")->size(), QSize(150, 131));
            }
        }
        // The font belongs to the whole application, so it is put back once the block above has
        // destroyed the dialogs.
        QApplication::setFont(original);
    }
};

// Creates the QApplication the widgets need and runs the slots. The moc file is included because
// the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
