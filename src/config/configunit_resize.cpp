// The resize commands of the configuration window: the default resize dialog for the queue's
// header and the per-picture dialog for the selected pictures' records.
#include <optional>

#include "config/configunit.h"
#include "config/defresiz.h"
#include "config/help_window.h"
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
        Tdefresize dialog(ctx_, queue_.Header, *help_, [this] { StoreQueueHeader(); }, this);
        dialog.exec();
    }
    RefreshProperties();
}

void TConfig::ResizeSelectedPictures() {
    if (ctx_.flags.LoadingControls || queue_.QueueFileBusy) return;
    const std::vector<int> selectedSlots = SelectedSlots();
    if (selectedSlots.empty()) return;

    std::optional<ImageRecord> first;
    if (ReadImageRecord(ctx_, queue_, selectedSlots.front())) first = queue_.Record;
    PictureResizeChoice choice;
    {
        TimgResize dialog(first ? &*first : nullptr, ctx_.settings.ScreenWidth, ctx_.settings.ScreenHeight,
                          *help_, this);
        dialog.exec();
        if (!dialog.ClosedWithOk()) return;
        choice = dialog.Choice();
    }

    // Every selected line in list order; a record that cannot be read is left alone.
    const std::vector<bool> selected = SelectedLines();
    int firstChanged = -1;
    int lastChanged = -1;
    for (int i = SelectedIndexFrom(selected, 0); i >= 0; i = SelectedIndexFrom(selected, i + 1)) {
        QueueListLine& line = list_.Lines[std::size_t(i)];
        if (line.EntryNumber < 1 || line.EntryNumber > kMaxEntries) continue;
        const int slot = queue_.Header.EntryOrder(line.EntryNumber - 1);
        if (!ReadImageRecord(ctx_, queue_, slot)) continue;
        ApplyPictureResize(queue_.Record, choice);
        WriteImageRecord(ctx_, queue_, slot);
        line.ImageIndex = ListIconFor(queue_);
        if (firstChanged < 0) firstChanged = i;
        lastChanged = i;
    }
    if (firstChanged >= 0) listModel_->linesChanged(firstChanged, lastChanged);
}

}  // namespace moravin
