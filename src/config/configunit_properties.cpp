// The image properties panel and the queue list's selection events.
#include "config/configunit.h"

#include "config/list_commands.h"

namespace moravin {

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

void TConfig::SelectionChanged() {}
void TConfig::RefreshProperties() {}
void TConfig::ShowSelectedPicture() {}

}  // namespace moravin
