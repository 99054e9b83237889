// The resize commands of the configuration window: the default resize dialog for the queue's
// header and the per-picture dialog for the selected pictures' records.
#include <optional>

#include "config/configunit.h"
#include "config/defresiz.h"
#include "config/help.h"
#include "config/imgresiz.h"
#include "config/list_commands.h"
#include "config/queue_list_model.h"
#include "queue/queue_file.h"
#include "ui_configunit.h"

namespace moravin {

void TConfig::Button2Click() {
    {
        PreviewPause pause(*this);
        switch (SelectionMode_) {
            case 0:
                ShowDefaultResizeDialog();
                break;
            case 1:
                ResizeSelectedPictures();
                ShowSelectedPicture();
                break;
            case 2:
                ResizeSelectedPictures();
                break;
            default:
                break;
        }
    }
    if (ui_->Tab1->currentWidget() == ui_->TabSheet1) ui_->lstqueue->setFocus();
}

void TConfig::mnuResizClick() {
    Button2Click();
}

void TConfig::mnuDefaultResizeClick() {
    PreviewPause pause(*this);
    ShowDefaultResizeDialog();
}

void TConfig::ShowDefaultResizeDialog() {
    {
        Tdefresize dialog(
            ctx_, queue_.Header, *help_, [this] { StoreQueueHeader(); }, this);
        dialog.exec();
    }
    RefreshProperties();
}

void TConfig::ResizeSelectedPictures() {
    if (ctx_.flags.LoadingControls || queue_.QueueFileBusy) return;
    // The selected lines in list order, with their slots found through their entry numbers.
    const std::vector<bool> selected = SelectedLines();
    std::vector<std::pair<int, int>> chosen;  // list line, slot
    for (int i = SelectedIndexFrom(selected, 0); i >= 0; i = SelectedIndexFrom(selected, i + 1)) {
        const int entry = list_.Lines[std::size_t(i)].EntryNumber;
        if (entry >= 1 && entry <= kMaxEntries)
            chosen.emplace_back(i, queue_.Header.EntryOrder(entry - 1));
    }
    if (chosen.empty()) return;

    std::optional<ImageRecord> first;
    if (ReadImageRecord(ctx_, queue_, chosen.front().second)) first = queue_.Record;
    PictureResizeChoice choice;
    {
        TimgResize dialog(first ? &*first : nullptr, ctx_.settings.ScreenWidth,
                          ctx_.settings.ScreenHeight, *help_, this);
        dialog.exec();
        if (!dialog.ClosedWithOk()) return;
        choice = dialog.Choice();
    }

    // A record that cannot be read or written keeps its icon.
    const auto apply = [&choice](ImageRecord& record) { ApplyPictureResize(record, choice); };
    int firstChanged = -1;
    int lastChanged = -1;
    for (const auto& [line, slot] : chosen) {
        if (std::size_t(line) >= list_.Lines.size()) break;
        // The four fields alone are written back, in the record's one access.
        if (!PatchImageRecord(ctx_, queue_, slot, kPictureResizeFields, apply)) continue;
        list_.Lines[std::size_t(line)].ImageIndex = ListIconFor(queue_);
        if (firstChanged < 0) firstChanged = line;
        lastChanged = line;
    }
    if (firstChanged >= 0) listModel_->linesChanged(firstChanged, lastChanged);
}

}  // namespace moravin
