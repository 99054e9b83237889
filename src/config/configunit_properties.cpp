// The image properties panel (Frame1) and the queue list's selection events. A selection
// event keeps the entry whose state changed in the record buffer and enables the commands;
// the panel follows when the mouse button or the key is released, so that a drag or a key
// held down refreshes it once.

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QTreeView>

#include <initializer_list>

#include "config/configunit.h"
#include "config/guarded_handler.h"
#include "config/list_commands.h"
#include "config/path_display.h"
#include "config/properties_text.h"
#include "config/queue_list_model.h"
#include "imaging/file_age.h"
#include "imaging/thumbnail_decode.h"
#include "queue/queue_file.h"
#include "settings/conversions.h"
#include "settings/loading_controls.h"
#include "ui_configunit.h"

namespace moravin {

namespace {

// The panel's record accesses are tried this often in a row.
constexpr int kPanelAttempts = 11;
// A refresh asked for while a preview step holds the record buffer runs again this much later.
constexpr int kRefreshRetryMs = 20;
// Pixels kept free at the end of the path line.
constexpr int kPathWidthMargin = 4;

// The design's size as a minimum, never below what the control's contents need.
void designMinimum(QWidget* widget, int width, int height) {
    widget->setMinimumSize(QSize(width, height).expandedTo(widget->minimumSizeHint()));
}

// The design's size as a minimum for a line, wide enough for each of its texts.
void lineMinimum(QLabel* label, int width, int height, std::initializer_list<const char*> texts) {
    QSize need(width, height);
    for (const char* text : texts) {
        label->setText(QString::fromUtf8(text));
        need = need.expandedTo(label->sizeHint());
    }
    label->clear();
    designMinimum(label, need.width(), need.height());
}

// Puts a flag back as it was on every way out.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

QString shown(const std::string& text) {
    return QString::fromStdString(text);
}

// The selected record's thumbnail as the preview screen shows it, or a null image when it does
// not decode. On true-colour displays it is decoded from the record's bytes; a palette display
// matches it to its colours in the load buffer, after the carrier load.
QImage ThumbnailToShow(ProcessContext& ctx, QueueState& queue, PictureBuffer& load) {
    if (ctx.startup.DisplayColorBits > 8) {
        try {
            return DecodeThumbnail(queue.Record.Thumbnail()).image;
        } catch (const PictureBufferError&) {
            return {};
        }
    }
    QImage thumbnail;
    try {
        LoadThumbnail(ctx, queue, load);
        if (load.Contents() == 1) {
            MatchDisplayDepth(load, ctx.startup.DisplayColorBits);
            thumbnail = load.GetBitmapHandle();
        }
    } catch (const ThumbnailFileError&) {
    } catch (const PictureBufferError&) {
    }
    load.ClearImage();
    return thumbnail;
}

}  // namespace

std::vector<int> TConfig::SelectedSlots() const {
    std::vector<int> found;
    const std::vector<bool> selected = SelectedLines();
    for (int i = SelectedIndexFrom(selected, 0); i >= 0; i = SelectedIndexFrom(selected, i + 1)) {
        const int entry = list_.Lines[std::size_t(i)].EntryNumber;
        if (entry < 1 || entry > kMaxEntries) continue;
        found.push_back(queue_.Header.EntryOrder(entry - 1));
    }
    return found;
}

void TConfig::SetUpPropertiesPanel() {
    statusIcons_ = QueueListIcons();
    // The lines are laid out wide enough for the longest texts they show at the desktop's fonts
    // (a path is shortened to its line), then keep their sizes (FixPanelLineSizes).
    const std::string widest = ImageSizeText(99999, 99999, 32);
    const std::string resizes = ResizeStateLines(2, 0, ResizeCheck::Resizes, 99999, 99999).line2;
    lineMinimum(ui_->label16, 289, 20, {kSeveralSelectedLine, kDefaultsLine1});
    lineMinimum(ui_->lblImageSize, 289, 20, {kDefaultsLine2, widest.c_str()});
    designMinimum(ui_->Button2, 81, 25);
    designMinimum(ui_->Button3, 75, 25);
    lineMinimum(ui_->label18, 145, 20,
                {"Default (Will Resize)", "Default (Not Resized)", "Tiled and Resized",
                 "Tiled, not resized", kCouldNotBeDetermined, "Small img: no resize"});
    lineMinimum(ui_->label19, 121, 20, {resizes.c_str(), "Large img: no resize"});
    designMinimum(ui_->label22, 289, 20);
    designMinimum(ui_->Label4, 289, 20);
    // A sound's name can be long: it is cut to the line rather than widening the window.
    ui_->label22->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui_->Image3->setFixedSize(16, 16);
    ui_->picture3->setScaledContents(true);
    // The thumbnail covers its whole place: what lies under it is not painted.
    ui_->picture3->setAttribute(Qt::WA_OpaquePaintEvent);

    tilingGroup_ = new QButtonGroup(this);
    tilingGroup_->addButton(ui_->option10, 0);
    tilingGroup_->addButton(ui_->option11, 1);
    connect(tilingGroup_, &QButtonGroup::idClicked, this, Guard(&TConfig::option10Click));
    connect(ui_->mnuTileOn, &QAction::triggered, this, GuardBody([this] { option10Click(0); }));
    connect(ui_->MnuTileOff, &QAction::triggered, this, GuardBody([this] { option10Click(1); }));
    connect(ui_->Button2, &QPushButton::clicked, this, Guard(&TConfig::Button2Click));
    connect(ui_->Button3, &QPushButton::clicked, this, Guard(&TConfig::Button3Click));
    ui_->lstqueue->installEventFilter(this);  // keys; the viewport already has the filter
    // The header highlights no section: with a selection model of its own it is not repainted
    // (nor laid out again) at every change of the lines' selection.
    QHeaderView* header = ui_->lstqueue->header();
    if (!header->highlightSections())
        header->setSelectionModel(new QItemSelectionModel(header->model(), header));
}

// --- the list's selection events ---

void TConfig::lstqueueSelectItem(const QItemSelection& selected, const QItemSelection& deselected) {
    // The commands that select lines themselves (moves, clearing) set LoadingControls and
    // show their own state.
    if (ctx_.flags.LoadingControls) return;
    if (queue_.Header.FolderQueue() == 1 || queue_.Header.EntryCount() == 0) return;
    // Qt reports a whole change at once; the line that changed last in it is the one under
    // the cursor, else the last line of the change, a selected line before a deselected one.
    const int current = ui_->lstqueue->currentIndex().row();
    int line = -1;
    for (const QItemSelection* change : {&selected, &deselected}) {
        if (line >= 0) break;
        if (current >= 0 && change->contains(listModel_->index(current, 0))) {
            line = current;
            break;
        }
        for (const QItemSelectionRange& range : *change) line = std::max(line, range.bottom());
    }
    if (line < 0 || std::size_t(line) >= list_.Lines.size()) return;
    LoadingControlsScope loading(ctx_.flags);
    SelectedListIndex_ = line;
    missingReportedSlot_ = 0;  // a new selection reports a missing file again
    const int entry = list_.Lines[std::size_t(line)].EntryNumber;
    if (entry >= 1 && entry <= kMaxEntries) {
        SelectedSlot_ = queue_.Header.EntryOrder(entry - 1);
        // A preview step under way owns the record buffer; the release reads it again.
        selectedRecordLine_ = -1;
        if (!(ctx_.flags.ChoosingPicture || ctx_.flags.Presenting) &&
            ReadPanelRecord(SelectedSlot_)) {
            selectedRecord_ = queue_.Record;
            selectedRecordLine_ = line;
        }
    }
    EnableSelectionCommands();
}

bool TConfig::PropertiesEventFilter(QObject* watched, QEvent* event) {
    // The view acts on a release itself (a click on a line already selected selects it alone),
    // so the panel follows once the view has handled the event.
    if (watched == ui_->lstqueue->viewport() && event->type() == QEvent::MouseButtonRelease) {
        QMetaObject::invokeMethod(this, Guard(&TConfig::lstqueueMouseUp), Qt::QueuedConnection);
    } else if (watched == ui_->lstqueue && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) listKeysDown_.insert(key->key());
    } else if (watched == ui_->lstqueue && event->type() == QEvent::FocusOut) {
        listKeysDown_.clear();
    } else if (watched == ui_->lstqueue && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key held down repeats its press; only the last release counts. The release of a
        // key pressed elsewhere (the Return that closed a message box) is no list key.
        if (!key->isAutoRepeat() && listKeysDown_.erase(key->key()) > 0) {
            const int code = key->key();
            QMetaObject::invokeMethod(this, GuardBody([this, code] { lstqueueKeyUp(code); }),
                                      Qt::QueuedConnection);
        }
    }
    return false;
}

void TConfig::lstqueueMouseUp() {
    if (queue_.Header.FolderQueue() == 1) return;
    SelectionChanged();
}

void TConfig::lstqueueKeyUp(int key) {
    if (queue_.Header.FolderQueue() == 1) return;
    SelectionChanged();
    if (key == Qt::Key_Delete) mnupopdeleteClick();
}

void TConfig::SelectionChanged() {
    if (ctx_.flags.LoadingControls || queue_.QueueFileBusy) return;
    if (queue_.Header.EntryCount() == 0 && queue_.Header.FolderQueue() == 0) return;
    // A picture still loading for the panel, or a preview step, holds the buffers: the
    // refresh runs after them.
    if (showingPicture_ || ctx_.flags.ChoosingPicture || ctx_.flags.Presenting) {
        if (!refreshPending_) {
            refreshPending_ = true;
            QTimer::singleShot(kRefreshRetryMs, this, GuardBody([this] {
                                   refreshPending_ = false;
                                   SelectionChanged();
                               }));
        }
        return;
    }
    const std::vector<bool> selected = SelectedLines();
    const int first = SelectedIndexFrom(selected, 0);
    if (first < 0) {
        SelectionMode_ = 0;
    } else if (SelectedIndexFrom(selected, first + 1) < 0) {
        SelectionMode_ = 1;
        if (ReadSelectedLine(first)) {
            EnableSelectionCommands();
            ShowSelectedPicture();
        }
        return;
    } else {
        SelectionMode_ = 2;
    }
    RefreshProperties();
}

bool TConfig::ReadSelectedLine(int line) {
    if (line < 0 || std::size_t(line) >= list_.Lines.size()) return false;
    const int entry = list_.Lines[std::size_t(line)].EntryNumber;
    if (entry < 1 || entry > kMaxEntries) return false;
    SelectedListIndex_ = line;
    SelectedSlot_ = queue_.Header.EntryOrder(entry - 1);
    if (selectedRecordLine_ == line) {
        // Used once: a later release without a selection event reads the file again.
        selectedRecordLine_ = -1;
        queue_.Record = selectedRecord_;
        return true;
    }
    return ReadPanelRecord(SelectedSlot_);
}

bool TConfig::ReadPanelRecord(int slot) {
    if (slot < 1 || slot > kMaxEntries) return false;
    for (int attempt = 0; attempt < kPanelAttempts; ++attempt)
        if (ReadImageRecord(ctx_, queue_, slot)) return true;
    return false;
}

bool TConfig::WritePanelRecord(int slot) {
    if (slot < 1 || slot > kMaxEntries) return false;
    for (int attempt = 0; attempt < kPanelAttempts; ++attempt)
        if (WriteImageRecord(ctx_, queue_, slot)) return true;
    return false;
}

void TConfig::EnableSelectionCommands() {
    const std::vector<bool> selected = SelectedLines();
    const int first = SelectedIndexFrom(selected, 0);
    // The last line deselected leaves nothing for the commands to act on.
    const bool any = first >= 0;
    const bool one = any && SelectedIndexFrom(selected, first + 1) < 0;
    const bool movable = any && queue_.Header.SortedByName() == 0;
    ui_->image190->setEnabled(movable);
    ui_->image191->setEnabled(movable);
    for (QAction* a : {ui_->MenuDelt, ui_->mnuRelink, ui_->mnuResiz, ui_->mnuSound})
        a->setEnabled(any);
    ui_->mnuTileOn->setChecked(false);
    ui_->MnuTileOff->setChecked(false);
    ui_->mnupopedit->setEnabled(one);
    ui_->menuedit->setEnabled(one);
    if (one) (queue_.Record.Tiled() == 1 ? ui_->mnuTileOn : ui_->MnuTileOff)->setChecked(true);
}

// --- what the panel shows ---

void TConfig::ShowTiling(int tiled, bool withMenu) {
    LoadingControlsScope loading(ctx_.flags);
    // Neither button checked needs the group's exclusiveness off for the moment.
    tilingGroup_->setExclusive(false);
    ui_->option10->setChecked(tiled == 1);
    ui_->option11->setChecked(tiled == 0);
    tilingGroup_->setExclusive(true);
    if (withMenu) {
        ui_->mnuTileOn->setChecked(tiled == 1);
        ui_->MnuTileOff->setChecked(tiled == 0);
    }
}

void TConfig::ShowStatusIcon(int icon) {
    if (icon < 0 || std::size_t(icon) >= statusIcons_.size()) icon = -1;
    if (icon == shownStatusIcon_) return;
    shownStatusIcon_ = icon;
    if (icon >= 0)
        ui_->Image3->setPixmap(statusIcons_[std::size_t(icon)].pixmap(ui_->Image3->size()));
    else {
        // Empty, the icon keeps its place and size: a transparent picture, not no picture.
        QPixmap none(ui_->Image3->size());
        none.fill(Qt::transparent);
        ui_->Image3->setPixmap(none);
    }
}

void TConfig::FixPanelLineSizes() {
    if (panelLinesFixed_ || !ui_->Frame1->isVisible()) return;
    panelLinesFixed_ = true;
    for (QLabel* l : {ui_->label16, ui_->lblImageSize, ui_->label18, ui_->label19, ui_->label22})
        l->setFixedSize(l->size());
}

void TConfig::ShowPreviewScreen(bool thumbnail) {
    ui_->picture3->setVisible(thumbnail);
    ui_->picture1->setVisible(!thumbnail);
}

void TConfig::RefreshProperties() {
    FixPanelLineSizes();
    if (SelectionMode_ == 1) {
        // A dialog or command before this may have left another record in the buffer.
        const std::vector<bool> selected = SelectedLines();
        const int first = SelectedIndexFrom(selected, 0);
        if (first >= 0 && SelectedIndexFrom(selected, first + 1) < 0 && ReadSelectedLine(first))
            ShowSelectedPicture();
        return;
    }
    ShowPreviewScreen(false);
    if (SelectionMode_ == 2) {
        ui_->Frame1->setTitle(kImagePropertiesCaption);
        ui_->label16->setText(kSeveralSelectedLine);
        for (QLabel* l : {ui_->lblImageSize, ui_->label18, ui_->label19, ui_->label22}) l->clear();
        ShowTiling(-1, true);
        ShowStatusIcon(-1);
        return;
    }
    const QueueHeader& header = queue_.Header;
    ui_->Frame1->setTitle(kQueueDefaultsCaption);
    ui_->label16->setText(kDefaultsLine1);
    ui_->lblImageSize->setText(kDefaultsLine2);
    ui_->label18->setText(shown(DefaultResizeText(true, header.SmallResizeMode())));
    ui_->label19->setText(shown(DefaultResizeText(false, header.LargeResizeMode())));
    const std::string sound =
        DefaultSoundText(header.DefaultSoundOff() != 0, queue_.DefaultSound, &SoundFileExists);
    ui_->label22->setText(shown(sound));
    ui_->label22->setToolTip(shown(sound));
    ShowTiling(header.DefaultTiled() == 1 ? 1 : 0, true);
    ShowStatusIcon(-1);
}

void TConfig::ShowListIcon(int line) {
    if (line < 0 || std::size_t(line) >= list_.Lines.size()) return;
    const int icon = ListIconFor(queue_);
    if (list_.Lines[std::size_t(line)].ImageIndex == icon) return;
    list_.Lines[std::size_t(line)].ImageIndex = icon;
    listModel_->linesChanged(line, line);
}

void TConfig::ShowSelectedPicture() {
    if (queue_.QueueFileBusy || showingPicture_) return;
    FixPanelLineSizes();
    // Whatever fails below, the cursor and LoadingControls come back and the panel stays as
    // far as it was filled.
    FlagScope showing(showingPicture_, true);
    // A selection event during the load moves these on; this picture keeps its own.
    const int line = SelectedListIndex_;
    const std::string path = SplitPath(queue_.Record.ImagePath()).FullPath;
    const std::int32_t stamp = FileAge(path);
    const bool current =
        queue_.Record.HasThumbnail() == 1 && stamp != -1 && stamp == queue_.Record.FileStamp();
    // A missing file is reported once for each selection of it.
    const bool missing = stamp == -1 && !FileExists(path) && !FileExists(TrimBlanks(path));
    if (!current && !(missing && missingReportedSlot_ == SelectedSlot_)) {
        if (missing) missingReportedSlot_ = SelectedSlot_;
        const int slot = SelectedSlot_;
        // Messages run while the picture loads: the record is kept aside, since a selection
        // event meanwhile replaces the buffer, and the preview may not take the buffers.
        const ImageRecord record = queue_.Record;
        const bool previewRunning = Timer1_->isActive();
        Timer1_->stop();
        setBusyCursor(true);
        try {
            loading_.RecordChanged = false;
            LoadPictureChecked(ctx_, picknife1_, path);
            queue_.Record = record;
            if (picknife1_.Contents() == 1) {
                CaptureThumbnail(ctx_, queue_, loading_, picknife1_, picknife0_);
                if (loading_.RecordChanged) WritePanelRecord(slot);
                selectedRecordLine_ = -1;
            }
            picknife0_.SetAssignMode(0);
            picknife1_.SetAssignMode(0);
        } catch (const PictureBufferError&) {
            queue_.Record = record;
        }
        picknife1_.ClearImage();
        picknife0_.ClearImage();
        setBusyCursor(false);
        if (previewRunning) Timer1_->start();
    }

    ShowListIcon(line);
    ShowResizeState();
    // Summed advances can differ from the shaped text by a pixel of kerning here and there:
    // a small margin keeps the shortened path whole.
    const int width = std::max(1, ui_->label16->contentsRect().width() - kPathWidthMargin);
    ui_->label16->setText(shown(ShortenPathForDisplay(
        path, [this](const std::string& text) { return PathTextWidth(text); }, width)));
    ui_->label16->setToolTip(shown(path));

    if (queue_.Record.HasThumbnail() == 1) {
        const QImage thumbnail = ThumbnailToShow(ctx_, queue_, picknife1_);
        const ImageRecord& r = queue_.Record;
        ui_->lblImageSize->setText(
            shown(ImageSizeText(r.PictureWidth(), r.PictureHeight(), r.ColorBits())));
        ShowSoundState();
        LoadingControlsScope loading(ctx_.flags);
        // A thumbnail that does not decode leaves the preview screen showing. One that does
        // replaces the one shown in place, without uncovering the screen between the two.
        if (thumbnail.isNull()) {
            ui_->picture3->hide();
            ui_->picture3->clear();
            ShowPreviewScreen(false);
        } else {
            ui_->picture3->setPixmap(QPixmap::fromImage(thumbnail));
            ui_->picture3->resize(thumbnail.size());
            const QPoint screen = ui_->picture1->pos();
            const ThumbnailPlace place =
                ThumbnailPlaceOver(screen.x(), screen.y(), thumbnail.width(), thumbnail.height());
            ui_->picture3->move(place.left, place.top);
            ui_->picture3->raise();
            ShowPreviewScreen(true);
        }
    }
}

int TConfig::PathTextWidth(const std::string& text) {
    const QFontMetrics metrics = ui_->label16->fontMetrics();
    if (pathAdvanceFont_ != ui_->label16->font() || pathAdvance_[0] < 0) {
        pathAdvanceFont_ = ui_->label16->font();
        for (int c = 0; c < 128; ++c)
            pathAdvance_[std::size_t(c)] = metrics.horizontalAdvance(QChar(c));
    }
    int width = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 128) return metrics.horizontalAdvance(QString::fromStdString(text));
        width += pathAdvance_[byte];
    }
    return width;
}

void TConfig::ShowResizeState() {
    const ImageRecord& r = queue_.Record;
    const int icon = ListIconFor(queue_);
    ShowStatusIcon(icon);
    // label19 is set below: emptying it first would repaint it twice.
    ui_->Frame1->setTitle(kImagePropertiesCaption);
    // The check is made for the selected picture's own size, not for whatever the load buffer
    // holds by now.
    LoadingState target;
    target.TargetWidth = r.PictureWidth();
    target.TargetHeight = r.PictureHeight();
    ResizeCheck check = ResizeCheck::NotMade;
    if (icon == IconTiledNotResized || icon == IconTiledResized || icon == IconSingleResized) {
        const bool own = r.ResizeMode() == ResizeProportional || r.ResizeMode() == ResizeStretch;
        if (own && !OwnFixedSizeUsable(r.FixedSize(), r.FixedWidth(), r.FixedHeight(),
                                       ctx_.settings.ScreenWidth, ctx_.settings.ScreenHeight))
            check = ResizeCheck::Undetermined;
        else if (ComputeTargetSize(ctx_.settings, queue_, target, r.PictureWidth(),
                                   r.PictureHeight()))
            check = ResizeCheck::Resizes;
        else
            check = ResizeCheck::NotResized;
    }
    const ResizeLines lines =
        ResizeStateLines(icon, r.ResizeMode(), check, target.TargetWidth, target.TargetHeight);
    ui_->label18->setText(shown(lines.line1));
    ui_->label19->setText(shown(lines.line2));
    ShowTiling(r.Tiled() == 1 ? 1 : 0, false);
}

void TConfig::ShowSoundState() {
    const ImageRecord& r = queue_.Record;
    const std::string sound =
        PictureSoundText(r.SoundChoice(), r.SoundFile(), queue_.Header.DefaultSoundOff() == 1,
                         queue_.DefaultSound, &SoundFileExists);
    ui_->label22->setText(shown(sound));
    ui_->label22->setToolTip(shown(sound));
}

// --- tiling ---

void TConfig::option10Click(int tag) {
    if (ctx_.flags.LoadingControls) return;
    // A preview step under way owns the record buffer: the choice is applied after it.
    if (ctx_.flags.ChoosingPicture || ctx_.flags.Presenting || queue_.QueueFileBusy) {
        QTimer::singleShot(kRefreshRetryMs, this, GuardBody([this, tag] { option10Click(tag); }));
        return;
    }
    const bool tiled = tag == 0;
    ShowTiling(tiled ? 1 : 0, true);
    if (SelectionMode_ == 0) {
        queue_.Header.SetDefaultTiled(tiled ? 1 : 0);
        StoreQueueHeader();
        return;
    }
    const std::vector<bool> selected = SelectedLines();
    if (SelectedIndexFrom(selected, 0) < 0) return;
    setBusyCursor(true);
    for (int i = SelectedIndexFrom(selected, 0); i >= 0; i = SelectedIndexFrom(selected, i + 1)) {
        const int entry = list_.Lines[std::size_t(i)].EntryNumber;
        if (entry < 1 || entry > kMaxEntries) continue;
        const int slot = queue_.Header.EntryOrder(entry - 1);
        if (!ReadPanelRecord(slot)) continue;
        queue_.Record.SetTiled(tiled ? 1 : 0);
        list_.Lines[std::size_t(i)].ImageIndex = ListIconFor(queue_);
        WritePanelRecord(slot);
    }
    selectedRecordLine_ = -1;  // the records changed
    listModel_->linesChanged(0, int(list_.Lines.size()) - 1);
    RefreshProperties();
    setBusyCursor(false);
}

}  // namespace moravin
