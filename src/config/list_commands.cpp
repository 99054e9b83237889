/*
 * Moves the selected lines of the queue one place per call and keeps three things in step: the
 * visible lines, the selection flags and the slot order in the header. The two search functions
 * walk the selection from the side the lines move towards, so each line finds the place ahead of
 * it already settled.
 */
#include "config/list_commands.h"

#include <algorithm>
#include <utility>

namespace moravin {

namespace {

void swapLines(QueueList& list, QueueHeader& header, int a, int b) {
    QueueListLine& first = list.Lines[std::size_t(a)];
    QueueListLine& second = list.Lines[std::size_t(b)];
    std::swap(first.Caption, second.Caption);
    std::swap(first.ImageIndex, second.ImageIndex);
    // Entry numbers count from 1 and slots from 0. If either number is out of range, the order in
    // the header stays unchanged.
    const int entryA = first.EntryNumber - 1;
    const int entryB = second.EntryNumber - 1;
    if (entryA < 0 || entryB < 0 || entryA >= kMaxEntries || entryB >= kMaxEntries) return;
    const int slotA = header.EntryOrder(entryA);
    header.SetEntryOrder(entryA, header.EntryOrder(entryB));
    header.SetEntryOrder(entryB, slotA);
}

}  // namespace

int SelectedIndexFrom(const std::vector<bool>& selected, int i) {
    for (int k = std::max(i, 0); k < static_cast<int>(selected.size()); ++k)
        if (selected[std::size_t(k)]) return k;
    return -1;
}

int SelectedIndexDownFrom(const std::vector<bool>& selected, int i) {
    if (i >= static_cast<int>(selected.size())) i = static_cast<int>(selected.size()) - 1;
    for (int k = i; k >= 0; --k)
        if (selected[std::size_t(k)]) return k;
    return -1;
}

int MoveSelectionStep(QueueList& list, std::vector<bool>& selected, QueueHeader& header,
                      int direction) {
    const int count = static_cast<int>(list.Lines.size());
    selected.resize(std::size_t(count), false);
    int scrollTo = -1;
    if (direction == kMoveUp) {
        // blocked is the last selected line that has settled, or -1 if the top is free. A line
        // moves only with a gap of 2 or more: with 0, 1 and 3 selected, 1 stays because 1 - 0 is
        // 1, and 3 moves to 2.
        int blocked = !selected.empty() && selected[0] ? 0 : -1;
        int i = SelectedIndexFrom(selected, 1);
        while (i != -1) {
            if (i - blocked < 2) {
                blocked = i;
                i = SelectedIndexFrom(selected, i + 1);
                continue;
            }
            swapLines(list, header, i, i - 1);
            selected[std::size_t(i - 1)] = true;
            selected[std::size_t(i)] = false;
            blocked = i - 1;
            if (scrollTo < 0) scrollTo = i - 1;
            // The flag at i was just cleared, so this finds the next selected line further down.
            i = SelectedIndexFrom(selected, i);
        }
    } else if (direction == kMoveDown) {
        // The mirror image, from the bottom up: of 5 lines with 2 and 4 selected, 4 stays at the
        // edge and 2 moves to 3, which is returned.
        int blocked = count;
        int d = SelectedIndexDownFrom(selected, count - 1);
        while (d != -1) {
            if (blocked - d < 2 || d > count - 2) {
                blocked = d;
                d = SelectedIndexDownFrom(selected, d - 1);
                continue;
            }
            swapLines(list, header, d, d + 1);
            selected[std::size_t(d + 1)] = true;
            selected[std::size_t(d)] = false;
            blocked = d + 1;
            if (scrollTo < 0) scrollTo = d + 1;
            d = SelectedIndexDownFrom(selected, d);
        }
    }
    return scrollTo;
}

int NextMoveInterval(int current) {
    if (current == kFirstMoveInterval) return kSecondMoveInterval;
    if (current == kSecondMoveInterval) return kRepeatMoveInterval;
    // Other values pass through, so the repeat settles at 50.
    return current;
}

}  // namespace moravin
