#include "config/FileDlgs.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "config/all_names_model.h"
#include "config/dialog_parts.h"
#include "config/dialog_paths.h"
#include "config/preview_box.h"
#include "imaging/sound_player.h"

namespace moravin {

namespace {

// Raises the window so that it ends inside the work area of its screen, keeping its left edge.
void KeepInsideWorkArea(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    // With a work area from 0 to 1039 and a frame ending at 1100, a window at y 200 moves up by 61
    // to 139. The area's top is the limit, so a window taller than the screen keeps its title bar
    // in reach.
    if (frame.bottom() > area.bottom())
        window.move(window.x(),
                    std::max(area.top(), window.y() - (frame.bottom() - area.bottom())));
}

// Qt's own dialog, whose extras can be laid out with it; the file system names its files in
// any letter case.
void UseQtDialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
}

}  // namespace

void SetUpFileDialog(QFileDialog& dialog, const std::string& title, const std::string& filter,
                     int filterIndex, const std::string& initialFolder) {
    dialog.setWindowTitle(QString::fromStdString(title));
    const QStringList filters = QtNameFilters(filter);
    // std::clamp needs an upper bound of at least 1, so an empty filter list must not get past
    // this test.
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex counts from 1 and is forced into range: with three filters, 0 selects the
        // first and 5 the third.
        dialog.selectNameFilter(filters.value(std::clamp(filterIndex, 1, int(filters.size())) - 1));
    }
    // A folder that is gone, or an empty name, leaves the dialog at the directory it already has.
    if (IsFolder(initialFolder)) dialog.setDirectory(DialogPathOf(initialFolder));
}

// ---------------------------------------------------------------------------------------------
// TOpenFileDialog

TOpenFileDialog::TOpenFileDialog(Platform& platform, QWidget* owner)
    : QFileDialog(owner), platform_(platform) {
    UseQtDialog(*this);
    setAcceptMode(AcceptOpen);
    setFileMode(ExistingFile);
    // Every file of the folder is listed, also one whose name is not UTF-8. The views get a
    // new selection model here, so this comes before anything connects to it.
    names_ = new AllNamesModel(this);
    setProxyModel(names_);
    buildExtras();
    connect(Part<QListView>(*this, "listView")->selectionModel(),
            &QItemSelectionModel::selectionChanged, this, &TOpenFileDialog::SelectionChanged);
    // Qt rewrites the accept button as the selection, the current file or the typed names
    // change; these run after its own handlers.
    connect(Part<QListView>(*this, "listView")->selectionModel(),
            &QItemSelectionModel::selectionChanged, this, &TOpenFileDialog::KeepAcceptButton);
    connect(Part<QListView>(*this, "listView")->selectionModel(),
            &QItemSelectionModel::currentChanged, this, &TOpenFileDialog::KeepAcceptButton);
    if (auto* name = Part<QLineEdit>(*this, "fileNameEdit")) {
        // The dialog's own following of typed names compares the list's rows with its folder
        // model's, which differ once the list has a model of its own.
        disconnect(name, SIGNAL(textChanged(QString)), this,
                   SLOT(_q_autoCompleteFileName(QString)));
        connect(name, &QLineEdit::textChanged, this, &TOpenFileDialog::FollowTypedNames);
        connect(name, &QLineEdit::textChanged, this, &TOpenFileDialog::KeepAcceptButton);
    }
    for (const char* name : {"listView", "treeView"}) {
        if (auto* view = Part<QAbstractItemView>(*this, name)) {
            view->installEventFilter(this);
            view->viewport()->installEventFilter(this);
        }
    }
    if (auto* model = findChild<QFileSystemModel*>()) {
        connect(model, &QFileSystemModel::rootPathChanged, this, [this] {
            if (isVisible()) FolderChanged();
        });
        connect(model, &QFileSystemModel::directoryLoaded, this, &TOpenFileDialog::DirectoryLoaded);
    }
}

TOpenFileDialog::~TOpenFileDialog() {
    // The flag is still set here if the dialog goes away without done having run after the last
    // sound.
    if (soundStarted_) PlaySoundFile(platform_, "", 0);
}

void TOpenFileDialog::buildExtras() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    Q_ASSERT(grid);

    // The template's controls below the dialog's own, left of its buttons.
    auto* extras = new QWidget(this);
    extras->setObjectName(QStringLiteral("DLGTEMPLATE"));
    auto* row = new QHBoxLayout(extras);
    row->setContentsMargins(0, 5, 5, 0);
    auto* left = new QVBoxLayout;
    infoLine_ = new QLabel(extras);
    infoLine_->setObjectName(QStringLiteral("InfoLine"));
    infoLine_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Hidden until placeExtras knows from FileAction_ whether it is wanted; the preview controls
    // below start the same way.
    infoLine_->setVisible(false);
    left->addWidget(infoLine_);
    openNewWindowBox_ = new QCheckBox(tr("Open New Window"), extras);
    openNewWindowBox_->setObjectName(QStringLiteral("OpenNewWindow"));
    openNewWindowBox_->setVisible(false);
    connect(openNewWindowBox_, &QCheckBox::clicked, this, &TOpenFileDialog::OpenNewWindowClick);
    left->addWidget(openNewWindowBox_);
    left->addStretch(1);
    auto* brand = new QHBoxLayout;
    icon_ = new QLabel(extras);
    icon_->setObjectName(QStringLiteral("Icon"));
    logo_ = new QLabel(QStringLiteral("<b>Moravin</b>"), extras);
    logo_->setObjectName(QStringLiteral("Logo"));
    logo_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    brand->addWidget(icon_, 0, Qt::AlignBottom);
    brand->addSpacing(2);
    brand->addWidget(logo_, 0, Qt::AlignBottom);
    brand->addStretch(1);
    left->addLayout(brand);
    row->addLayout(left, 1);
    PicturePanel = new PreviewPanel(extras);
    PaintBox = PicturePanel->paintBox();
    row->addWidget(PicturePanel, 0, Qt::AlignTop);

    // "Preview" and "Auto Preview" under the dialog's buttons, as wide as they are.
    auto* buttons = new QWidget(this);
    previewButtons_ = buttons;
    buttons->setObjectName(QStringLiteral("PreviewButtons"));
    auto* column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    previewButton_ = new QPushButton(tr("Preview"), buttons);
    previewButton_->setObjectName(QStringLiteral("Preview"));
    // In a dialog an auto-default button takes over Return when it has the focus; Return is to
    // stay with the accept button.
    previewButton_->setAutoDefault(false);
    previewButton_->setVisible(false);
    connect(previewButton_, &QPushButton::clicked, this, &TOpenFileDialog::PreviewClick);
    column->addWidget(previewButton_, 0, Qt::AlignLeft);
    autoPreviewBox_ = new QCheckBox(tr("Auto Preview"), buttons);
    autoPreviewBox_->setObjectName(QStringLiteral("AutoPreview"));
    autoPreviewBox_->setVisible(false);
    // clicked comes from the user's action, not from setChecked. With toggled, the setChecked call
    // in placeExtras could flip autoprev_ by itself.
    connect(autoPreviewBox_, &QCheckBox::clicked, this, &TOpenFileDialog::AutoPreviewClick);
    column->addWidget(autoPreviewBox_, 0, Qt::AlignLeft);
    column->addStretch(1);
    // "Preview" follows the OK button's left edge and width wherever the layout puts it.
    if (auto* box = Part<QDialogButtonBox>(*this, "buttonBox"))
        for (QAbstractButton* button : box->buttons()) button->installEventFilter(this);

    // Read once, before anything is added: the first addWidget raises rowCount, and a second
    // reading would put the buttons one row lower than the extras. With rows 0 to 3 taken, both go
    // into row 4.
    const int rowIndex = grid->rowCount();
    grid->addWidget(extras, rowIndex, 0, 1, 2);
    grid->addWidget(buttons, rowIndex, 2, 1, 1);
}

// Runs at each show rather than in the constructor, so that a FileAction_ or autoprev_ set in
// between takes effect.
void TOpenFileDialog::placeExtras() {
    const bool pictures = FileAction_ == FileActionPictures;
    const bool sounds = FileAction_ == FileActionSounds;
    if (pictures || sounds) setLabelText(Accept, tr("Select"));
    const QIcon programIcon =
        parentWidget() ? parentWidget()->window()->windowIcon() : windowIcon();
    // The owner's window icon is preferred; the style's desktop icon stands in when there is none.
    const QIcon shownIcon =
        programIcon.isNull() ? style()->standardIcon(QStyle::SP_DesktopIcon) : programIcon;
    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
    icon_->setPixmap(shownIcon.pixmap(iconSize, iconSize));
    infoLine_->setVisible(pictures);
    PicturePanel->setVisible(pictures);
    PaintBox->setDesktopColour(
        QColor::fromRgb(0xFF000000u | platform_.desktopColor().backgroundColor()));
    autoPreviewBox_->setVisible(pictures || sounds);
    autoPreviewBox_->setChecked(autoprev_);
    // The button is needed only while previews do not come by themselves; AutoPreviewClick keeps
    // to the same rule.
    previewButton_->setVisible((pictures || sounds) && !autoprev_);
}

void TOpenFileDialog::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window, and must not reset the view or the preview.
    if (!event->spontaneous()) {
        placeExtras();
        setViewMode(IsDetailStyle(lstyle_) ? Detail : List);
    }
    QFileDialog::showEvent(event);
    // These steps come after the base class has handled the show, since they measure the laid-out
    // buttons and the window frame.
    if (!event->spontaneous()) {
        alignPreviewButtons();
        KeepInsideWorkArea(*this);
        FolderChanged();
    }
}

bool TOpenFileDialog::eventFilter(QObject* watched, QEvent* event) {
    if (ChoosesUndecodedName(watched, event)) return true;
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        qobject_cast<QAbstractButton*>(watched))
        alignPreviewButtons();
    return QFileDialog::eventFilter(watched, event);
}

void TOpenFileDialog::alignPreviewButtons() {
    auto* box = Part<QDialogButtonBox>(*this, "buttonBox");
    // The button is found by its role, so the changed label "Select" makes no difference.
    QAbstractButton* ok = box ? box->button(QDialogButtonBox::Open) : nullptr;
    if (!ok || !previewButtons_) return;
    // Both positions are in the dialog's coordinates. With OK at x 412 and the column at 400 the
    // left margin becomes 12; an OK button further left than the column gives 0.
    const int offset = ok->mapTo(this, QPoint()).x() - previewButtons_->x();
    auto* column = previewButtons_->layout();
    const QMargins margins = column->contentsMargins();
    // Written only when it differs: a new margin starts a new layout, which can move the buttons
    // and come back here through eventFilter. The comparison ends that circle.
    if (margins.left() != std::max(0, offset))
        column->setContentsMargins(std::max(0, offset), 0, 0, 0);
    if (previewButton_->width() != ok->width()) previewButton_->setFixedWidth(ok->width());
}

bool TOpenFileDialog::Execute() {
    files_.clear();
    filesFromList_ = false;
    return exec() == Accepted;
}

const PicturePreview& TOpenFileDialog::currentPreview() const {
    return PaintBox->preview();
}

void TOpenFileDialog::PreviewClick() {
    PreviewNow();
}

void TOpenFileDialog::AutoPreviewClick() {
    // autoprev_ holds the state and the box is made to follow it. Switching it on previews the
    // current file at once.
    autoprev_ = !autoprev_;
    autoPreviewBox_->setChecked(autoprev_);
    if (autoprev_) PreviewNow();
    previewButton_->setVisible(!autoprev_);
}

void TOpenFileDialog::OpenNewWindowClick() {
    NumInst_ = NumInst_ == 0 ? 1 : 0;
}

void TOpenFileDialog::SelectionChanged() {
    ShowSelectedNames();
    if (autoprev_) {
        PreviewNow();
    } else if (FileAction_ == FileActionPictures) {
        PaintBox->clearPreview();
        infoLine_->clear();
    }
}

void TOpenFileDialog::FolderChanged() {
    // Works in one direction only: a list style in lstyle_ leaves the current view as it is.
    if (IsDetailStyle(lstyle_) && viewMode() != Detail) setViewMode(Detail);
    // A placeholder of 0 means that there is nothing to scroll back to.
    if (position_.placeholder != 0) {
        // The list fills from a worker: the scroll waits until the folder is listed.
        scrollPending_ = true;
        // A copy, because placeholder is zeroed below while the scroll may run much later.
        scrollTarget_ = position_;
        // For a folder that is already listed no further directoryLoaded may come, so the scroll
        // is queued from here.
        if (auto* model = findChild<QFileSystemModel*>();
            model && loadedFolders_.contains(model->rootPath()))
            QTimer::singleShot(0, this, &TOpenFileDialog::ScrollToPlaceholder);
    }
    // Used up, so that the next folder the user opens does not schedule this scroll again.
    position_.placeholder = 0;
    // With no file selected in the new folder, this clears the old picture or ends the sound.
    PreviewNow();
    if (auto* name = Part<QLineEdit>(*this, "fileNameEdit")) name->clear();
}

void TOpenFileDialog::DirectoryLoaded(const QString& folder) {
    loadedFolders_.insert(folder);
    // Folders can finish loading after the user has moved on; only the one shown now may start the
    // scroll.
    auto* model = findChild<QFileSystemModel*>();
    // After the model's own sorting, which is queued the same way.
    if (scrollPending_ && model && folder == model->rootPath())
        QTimer::singleShot(0, this, &TOpenFileDialog::ScrollToPlaceholder);
}

void TOpenFileDialog::ScrollToPlaceholder() {
    QAbstractItemView* view = shownList();
    if (!scrollPending_ || !view) return;
    scrollPending_ = false;
    const QModelIndex root = view->rootIndex();
    const int count = names_->rowCount(root);
    if (count == 0) return;
    if (viewMode() == Detail) {
        const int item = std::min(DetailScrollItem(scrollTarget_.placeholder, count), count - 1);
        view->scrollTo(names_->index(item, 0, root));
    } else {
        // The list scrolls by whole columns: bring the column that held the file to the left.
        auto* list = Part<QListView>(*this, "listView");
        list->doItemsLayout();
        list->horizontalScrollBar()->setValue(ListScrollColumn(scrollTarget_));
    }
}

QAbstractItemView* TOpenFileDialog::shownList() const {
    if (viewMode() == Detail) return Part<QTreeView>(*this, "treeView");
    return Part<QListView>(*this, "listView");
}

void TOpenFileDialog::RecordListPosition() {
    const bool detail = viewMode() == Detail;
    lstyle_ = ListStyleFor(detail);
    QAbstractItemView* view = shownList();
    if (!view) return;
    const QModelIndex root = view->rootIndex();
    const int count = names_->rowCount(root);
    const QRect viewport = view->viewport()->rect();
    if (count > 0) {
        const QRect first = view->visualRect(names_->index(0, 0, root));
        const int rowsPerColumn = first.height() > 0 ? viewport.height() / first.height() : 0;
        int columnWidth = 0;
        if (detail) {
            columnWidth = static_cast<QTreeView*>(view)->columnWidth(0);
        } else {
            // The first column's width: its widest item.
            for (int row = 0; row < count; ++row) {
                const QRect item = view->visualRect(names_->index(row, 0, root));
                if (item.left() != first.left()) break;
                columnWidth = std::max(columnWidth, item.width());
            }
        }
        position_.numColumns = VisibleColumns(viewport.width(), columnWidth);
        position_.columnItemCount =
            detail ? rowsPerColumn : rowsPerColumn * std::max(1, position_.numColumns);
    }
    int firstSelected = -1;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        if (index.parent() == root && (firstSelected < 0 || index.row() < firstSelected))
            firstSelected = index.row();
    if (firstSelected >= 0) position_.placeholder = firstSelected;
}

void TOpenFileDialog::accept() {
    // The dialog always lets itself close; first it notes where the list is.
    RecordListPosition();
    // Files selected in the list are read from the list itself: the names box quotes them for
    // show, which a name holding a quote breaks.
    std::vector<std::string> chosen = SelectedListFiles();
    if (chosen.empty()) return QFileDialog::accept();
    files_ = std::move(chosen);
    filesFromList_ = true;
    QDialog::accept();
}

void TOpenFileDialog::done(int result) {
    if (result == Accepted && !filesFromList_) {
        files_.clear();
        for (const QString& file : selectedFiles()) files_.push_back(BytePathOf(file));
    }
    QFileDialog::done(result);
    if (soundStarted_) {
        PlaySoundFile(platform_, "", 0);
        soundStarted_ = false;
    }
    QToolTip::hideText();
}

void TOpenFileDialog::PreviewNow() {
    const std::string path = CurrentFileName();
    if (FileAction_ == FileActionPictures) {
        // Cleared before the new picture is prepared, so the old one is not shown as the new
        // file's.
        PaintBox->clearPreview();
        // Override cursors form a stack: this call and the restore below hang on the same
        // condition and have to stay paired.
        if (!path.empty()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        Screens& screens = platform_.screens();
        // Called with an empty path too, so the info line and the box are set anew in that case as
        // well. The colour depth is bits times planes: 8 bits on 3 planes make 24.
        PicturePreview preview = PreparePicturePreview(
            Picbuf, scratch_, path, screens.bitsPerPixel() * screens.colorPlanes(),
            PaintBox->devicePixelRatioF());
        if (!path.empty()) QGuiApplication::restoreOverrideCursor();
        // The text has to be taken before preview is moved from in the next step.
        infoLine_->setText(QString::fromStdString(preview.info));
        PaintBox->setPreview(std::move(preview));
    } else if (FileAction_ == FileActionSounds) {
        if (!path.empty()) {
            PlaySoundFile(platform_, path, WindowHandle(winId()));
            soundStarted_ = true;
        } else if (soundStarted_) {
            // No playable file is selected any more: end the sound, but only if this dialog
            // started one.
            PlaySoundFile(platform_, "", 0);
            soundStarted_ = false;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TSaveFileDialog

TSaveFileDialog::TSaveFileDialog(QWidget* owner) : QFileDialog(owner) {
    UseQtDialog(*this);
    // Callers ask their own question before they overwrite a queue file.
    setOption(DontConfirmOverwrite);
    setAcceptMode(AcceptSave);
    setFileMode(AnyFile);
    // Qt writes a selected entry's name into the name box. This connection and the next put
    // kFolderChooserName back in folder mode; in other modes PutJunkName returns at once.
    connect(Part<QListView>(*this, "listView")->selectionModel(),
            &QItemSelectionModel::selectionChanged, this, &TSaveFileDialog::PutJunkName);
    if (auto* model = findChild<QFileSystemModel*>())
        connect(model, &QFileSystemModel::rootPathChanged, this, &TSaveFileDialog::PutJunkName);
}

void TSaveFileDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous() && FileAction_ == FileActionFolder) {
        setLabelText(Accept, tr("Choose"));
        setLabelText(LookIn, tr("Folder:"));
        for (const char* name : {"fileNameLabel", "fileNameEdit", "fileTypeLabel", "fileTypeCombo"})
            if (auto* part = Part<QWidget>(*this, name)) part->setVisible(false);
        // Folders only: the files in them are not what is chosen.
        setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
        MakeFolderTypable();
        PutJunkName();
    }
    QFileDialog::showEvent(event);
    // With the name box hidden the folder lists take the keys: typing a name finds its folder,
    // Return opens it, and Return with no folder selected chooses the folder shown.
    if (!event->spontaneous() && FileAction_ == FileActionFolder) {
        for (const char* name : {"listView", "treeView", "fileNameEdit"})
            if (auto* part = Part<QWidget>(*this, name)) part->installEventFilter(this);
        if (auto* list = Part<QListView>(*this, "listView")) list->setFocus();
    }
}

bool TSaveFileDialog::eventFilter(QObject* watched, QEvent* event) {
    if (FileAction_ == FileActionFolder && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return in the folder box goes to the folder typed or pasted; the list then has the
        // keys, so that a second Return chooses it.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            watched->objectName() == QLatin1String("FolderEdit")) {
            GoToTypedFolder(*static_cast<QLineEdit*>(watched));
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const auto* view = qobject_cast<QAbstractItemView*>(watched);
            const auto* model = findChild<QFileSystemModel*>();
            const QModelIndex current = view ? view->currentIndex() : QModelIndex();
            const bool folderSelected = view && current.isValid() && view->selectionModel() &&
                                        view->selectionModel()->isSelected(current) && model &&
                                        model->isDir(current);
            if (!folderSelected) {
                accept();
                return true;
            }
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

void TSaveFileDialog::MakeFolderTypable() {
    if (Part<QLineEdit>(*this, "FolderEdit")) return;
    // An edit box of our own in place of the look-in list, which Qt refills as it lists a
    // folder: what the user types stays as typed.
    auto* combo = Part<QComboBox>(*this, "lookInCombo");
    QBoxLayout* row = nullptr;
    for (QBoxLayout* layout : findChildren<QBoxLayout*>())
        if (combo && layout->indexOf(combo) >= 0) row = layout;
    if (!row) return;
    auto* typed = new QLineEdit(this);
    typed->setObjectName(QStringLiteral("FolderEdit"));
    typed->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    typed->setMinimumWidth(typed->fontMetrics().averageCharWidth() * 40);
    const int at = row->indexOf(combo);
    row->insertWidget(at, typed, 1);
    combo->hide();
    // What the row kept free beside the list goes to the box.
    for (int i = 0; i < row->count(); ++i)
        if (row->itemAt(i)->spacerItem()) row->setStretch(i, 0);
    if (auto* label = Part<QLabel>(*this, "lookInLabel")) label->setBuddy(typed);
    auto* folders = new QFileSystemModel(this);
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders->setRootPath(QString());
    auto* completer = new QCompleter(folders, this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    typed->setCompleter(completer);
    const auto showShown = [this, typed] {
        if (!typed->hasFocus()) typed->setText(directory().absolutePath());
    };
    connect(this, &QFileDialog::directoryEntered, typed, showShown);
    showShown();
    // Return goes to the folder typed or pasted; with the completion's list up, the list
    // passes the key on to the box itself.
    typed->installEventFilter(this);
    connect(typed, &QLineEdit::returnPressed, this, [this, typed] { GoToTypedFolder(*typed); });
}

void TSaveFileDialog::GoToTypedFolder(QLineEdit& typed) {
    const std::string folder = BytePathOf(typed.text().trimmed());
    if (!IsFolder(folder)) return;
    setDirectory(DialogPathOf(folder));
    typed.setText(directory().absolutePath());
    if (auto* list = Part<QListView>(*this, "listView")) list->setFocus();
}

void TSaveFileDialog::PutJunkName() {
    if (FileAction_ != FileActionFolder) return;
    auto* name = Part<QLineEdit>(*this, "fileNameEdit");
    // Set only when it differs, which spares a needless text change signal.
    if (name && name->text() != QLatin1String(kFolderChooserName))
        name->setText(QLatin1String(kFolderChooserName));
}

bool TSaveFileDialog::Execute() {
    fileName_.clear();
    // True needs both an accepted dialog and a name; the clearing above keeps an earlier answer
    // from passing for a new one.
    return exec() == Accepted && !fileName_.empty();
}

void TSaveFileDialog::accept() {
    if (FileAction_ != FileActionFolder) return QFileDialog::accept();
    // The folder shown is the answer, whatever is selected in it.
    PutJunkName();
    fileName_ = FolderChooserPath(BytePathOf(directory().absolutePath()));
    // Goes past QFileDialog::accept, which would treat the text in the name box as a file to
    // check. done still runs and leaves fileName_ alone in folder mode.
    QDialog::accept();
}

void TSaveFileDialog::done(int result) {
    // In folder mode accept has already set the answer, and the selection must not replace it.
    // Otherwise the first selected file counts.
    if (result == Accepted && FileAction_ != FileActionFolder) {
        const QStringList files = selectedFiles();
        fileName_ = files.isEmpty() ? std::string() : BytePathOf(files.front());
    }
    QFileDialog::done(result);
    QToolTip::hideText();
}

}  // namespace moravin
