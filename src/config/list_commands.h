#pragma once
// The queue list's selection helpers and the move of the selected lines, over the list, a
// selection flag per line and the queue header; no widgets. Indexes are 0-based list lines.

#include <vector>

#include "queue/queue_header.h"
#include "queue/queue_list.h"

namespace moravin {

inline constexpr int kMoveUp = 0;
inline constexpr int kMoveDown = 1;
inline constexpr int kNoMove = -1;

// The first selected line at or after i, or -1.
int SelectedIndexFrom(const std::vector<bool>& selected, int i);
// The last selected line at or before i (i beyond the end counts as the last line), or -1.
int SelectedIndexDownFrom(const std::vector<bool>& selected, int i);

// One move step of the selected lines up or down. A line at the edge cannot move, nor a
// selected line right next to one that could not. Two lines swap their captions and icons;
// the entry numbers stay with the positions, and the two entries' slots swap in EntryOrder.
// Returns the line the view should scroll to show (-1 when nothing moved).
int MoveSelectionStep(QueueList& list, std::vector<bool>& selected, QueueHeader& header,
                      int direction);

// The repeat of a held move button: at once, again after half a second, then every 50 ms.
inline constexpr int kFirstMoveInterval = 1;
inline constexpr int kSecondMoveInterval = 500;
inline constexpr int kRepeatMoveInterval = 50;
int NextMoveInterval(int current);

}  // namespace moravin
