// TConfig's commands on its queue list: file names or full paths, sorted or in queue order,
// moving the selected entries with the two held buttons, selecting all or none.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QTimer>
#include <QTreeView>

#include "config/configunit.h"
#include "config/list_commands.h"
#include "config/queue_list_model.h"
#include "config/queue_options.h"
#include "config/settings_rules.h"
#include "settings/loading_controls.h"
#include "settings/settings_catalogue.h"
#include "ui_configunit.h"

namespace moravin {

namespace {}  // namespace

// Call this before touching queue_ or list_. It ends no timer, so callers that must keep further
// steps away stop Timer1_ first.
void TConfig::WaitForPreviewStep() {
    preview_->WaitForStep();
}

void TConfig::ShowListDetails(bool fileNameOnly) {
    ui_->mnuFileName->setChecked(fileNameOnly);
    ui_->mnuFullPath->setChecked(!fileNameOnly);
}

// A menu action toggles its own check when clicked. Choosing the mode already in force, or
// clicking while controls load, therefore only puts both checks back.
void TConfig::mnuListDetailsClick(bool fileNameOnly) {
    if (ctx_.flags.LoadingControls || ctx_.settings.FileNameOnly == fileNameOnly) {
        ShowListDetails(ctx_.settings.FileNameOnly);
        return;
    }
    // Set before RefillList, which takes no mode and hands FillQueueList the settings through
    // ctx_.
    ctx_.settings.FileNameOnly = fileNameOnly;
    Timer1_->stop();
    WaitForPreviewStep();
    ShowListDetails(fileNameOnly);
    RefillList();
    ctx_.store.WriteSetting(setting::TruncateFileName, TrueFalseText(fileNameOnly));
    Timer1_->start();
}

void TConfig::RefillList() {
    list_.Lines.clear();
    // The first reload lets the view drop the old rows before the filling starts; the second shows
    // the new ones.
    listModel_->reload();
    ctx_.flags.ListFilled = false;
    FillQueueList(ctx_, queue_, list_, this);
    listModel_->reload();
    ShowColumnWidth();
}

void TConfig::mnuSortNameClick() {
    Timer1_->stop();
    WaitForPreviewStep();
    ui_->mnuSortName->setChecked(true);
    ui_->mnuUnSort->setChecked(false);
    queue_.Header.SetSortedByName(1);
    StoreQueueHeader();
    // The list's own order changes; the queue order in EntryOrder stays.
    SortQueueListByName(list_, ctx_.platform.collation());
    listModel_->reload();
    // The selection goes by row, and after sorting the same rows hold other entries.
    ClearSelection();
    Timer1_->start();
}

void TConfig::mnuUnSortClick() {
    Timer1_->stop();
    WaitForPreviewStep();
    ui_->mnuSortName->setChecked(false);
    ui_->mnuUnSort->setChecked(true);
    queue_.Header.SetSortedByName(0);
    StoreQueueHeader();
    // Sorting rearranged list_ itself, so the queue order can only come back by filling the list
    // anew from the queue.
    RefillList();
    ClearSelection();
    Timer1_->start();
}

void TConfig::mnuSelectAllClick() {
    ui_->lstqueue->selectAll();
    SelectionChanged();  // no release over the list follows a menu command
}

// The result runs parallel to list_.Lines: rows 1 and 3 of four lines give false, true, false,
// true. Rows beyond the lines are skipped.
std::vector<bool> TConfig::SelectedLines() const {
    std::vector<bool> selected(list_.Lines.size(), false);
    for (const QModelIndex& index : ui_->lstqueue->selectionModel()->selectedRows())
        if (index.row() >= 0 && std::size_t(index.row()) < selected.size())
            selected[std::size_t(index.row())] = true;
    return selected;
}

// Neighbouring lines are joined into one range: true, true, false, true becomes rows 0 to 1 and
// row 3. This replaces the former selection.
void TConfig::SelectLines(const std::vector<bool>& selected) {
    QItemSelection selection;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (!selected[i]) continue;
        std::size_t end = i;
        while (end + 1 < selected.size() && selected[end + 1]) ++end;
        selection.select(listModel_->index(int(i), 0), listModel_->index(int(end), 0));
        i = end;
    }
    ui_->lstqueue->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TConfig::MoveSelection(int direction) {
    // While this is set, lstqueueSelectItem ignores the selection events that SelectLines causes.
    LoadingControlsScope loading(ctx_.flags);
    std::vector<bool> selected = SelectedLines();
    const int shown = MoveSelectionStep(list_, selected, queue_.Header, direction);
    if (shown >= 0) {
        listModel_->linesChanged(0, int(list_.Lines.size()) - 1);
        SelectLines(selected);
        ui_->lstqueue->scrollTo(listModel_->index(shown, 0));
    }
    StoreQueueHeader();
    // The button may have been released during the move; only a held one asks for another tick.
    if (MoveDirection_ != kNoMove) Timer3_->start();
}

// The tag is the direction itself. A list sorted by name does not move, because its lines do not
// stand in queue order.
void TConfig::image191MouseDown(int tag) {
    if (queue_.Header.SortedByName() != 0) return;
    MoveDirection_ = tag;
    Timer3_->setInterval(kFirstMoveInterval);
    Timer3_->start();
}

void TConfig::image190MouseUp() {
    // Cleared before the timer stops, so a move in progress finds no direction and does not start
    // it again.
    MoveDirection_ = kNoMove;
    Timer3_->stop();
}

// The timer is stopped during the move, so a slow one cannot overlap the next tick.
// NextMoveInterval works from the interval that just ran, which sets the pace while the button
// stays down.
void TConfig::Timer3Timer() {
    Timer3_->stop();
    const int interval = Timer3_->interval();
    if (MoveDirection_ != kNoMove) MoveSelection(MoveDirection_);
    Timer3_->setInterval(NextMoveInterval(interval));
    if (MoveDirection_ == kNoMove) Timer3_->stop();
}

}  // namespace moravin
