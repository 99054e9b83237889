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
#include "config/properties_panel.h"
#include "config/queue_list_model.h"
#include "imaging/file_age.h"
#include "imaging/panel_picture.h"
#include "queue/queue_file.h"
#include "settings/conversions.h"
#include "settings/loading_controls.h"
#include "ui_configunit.h"

namespace moravin {

namespace {

// A refresh asked for while a preview step holds the record buffer runs again this much later.
constexpr int kRefreshRetryMs = 20;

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
    panel_ = new PropertiesPanel(
        ctx_, queue_,
        PanelControls{ui_->Frame1, ui_->label16, ui_->lblImageSize, ui_->label18, ui_->label19,
                      ui_->label22, ui_->Label4, ui_->Image3, ui_->picture3, ui_->picture1,
                      ui_->option10, ui_->option11, ui_->mnuTileOn, ui_->MnuTileOff, ui_->Button2,
                      ui_->Button3},
        this);
    tilingGroup_ = panel_->tilingGroup();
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
            ReadPanelRecord(ctx_, queue_, SelectedSlot_)) {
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
    return ReadPanelRecord(ctx_, queue_, SelectedSlot_);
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

void TConfig::RefreshProperties() {
    if (SelectionMode_ == 1) {
        // A dialog or command before this may have left another record in the buffer.
        panel_->FixLineSizes();
        const std::vector<bool> selected = SelectedLines();
        const int first = SelectedIndexFrom(selected, 0);
        if (first >= 0 && SelectedIndexFrom(selected, first + 1) < 0 && ReadSelectedLine(first))
            ShowSelectedPicture();
        return;
    }
    if (SelectionMode_ == 2)
        panel_->ShowSeveralSelected();
    else
        panel_->ShowQueueDefaults();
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
    panel_->FixLineSizes();
    // Whatever fails below, the cursor and LoadingControls come back and the panel stays as
    // far as it was filled.
    FlagScope showing(showingPicture_, true);
    // A selection event during the load moves these on; this picture keeps its own.
    const int line = SelectedListIndex_;
    const std::string path = SplitPath(queue_.Record.ImagePath()).FullPath;
    const std::int32_t stamp = FileAge(path);
    // A missing file is reported once for each selection of it.
    const bool missing = stamp == -1 && !FileExists(path) && !FileExists(TrimBlanks(path));
    if (!ThumbnailIsCurrent(queue_.Record, stamp) &&
        !(missing && missingReportedSlot_ == SelectedSlot_)) {
        if (missing) missingReportedSlot_ = SelectedSlot_;
        // Messages run while the picture loads: the preview may not take the buffers.
        const bool previewRunning = Timer1_->isActive();
        Timer1_->stop();
        setBusyCursor(true);
        if (RefreshThumbnail(ctx_, queue_, loading_, picknife1_, picknife0_, path, SelectedSlot_))
            selectedRecordLine_ = -1;
        setBusyCursor(false);
        if (previewRunning) Timer1_->start();
    }
    ShowListIcon(line);
    panel_->ShowPicture(path);
    if (queue_.Record.HasThumbnail() == 1)
        panel_->ShowThumbnail(PanelThumbnail(ctx_, queue_, picknife1_));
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
    panel_->ShowTiling(tiled ? 1 : 0, true);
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
        if (!ReadPanelRecord(ctx_, queue_, slot)) continue;
        queue_.Record.SetTiled(tiled ? 1 : 0);
        list_.Lines[std::size_t(i)].ImageIndex = ListIconFor(queue_);
        WritePanelRecord(ctx_, queue_, slot);
    }
    selectedRecordLine_ = -1;  // the records changed
    listModel_->linesChanged(0, int(list_.Lines.size()) - 1);
    RefreshProperties();
    setBusyCursor(false);
}

}  // namespace moravin
