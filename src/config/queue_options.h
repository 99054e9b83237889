#pragma once
// The queue-wide options the configuration window changes in the queue header: the display
// order and "Start With First Image", how the window shows them, and the one place where the
// window writes the header back.

#include "queue/queue_state.h"
#include "settings/process_context.h"

namespace moravin {

inline constexpr int kSequentialOrder = 1;
inline constexpr int kRandomOrder = 2;
// Tags of the two order buttons, which lie on the same spot and show the current order.
inline constexpr int kSequentialButtonTag = 1;  // SpeedButton3 "Sequential"
inline constexpr int kRandomButtonTag = 2;      // SpeedButton2 "Random"

// What the order menu items, the two buttons and "Start With First Image" show.
struct DisplayOrderView {
    bool sequentialChecked = false;
    bool randomChecked = false;
    bool sequentialButtonVisible = false;
    bool randomButtonVisible = false;
    bool startFirstEnabled = false;
    bool startFirstChecked = false;
    bool operator==(const DisplayOrderView&) const = default;
};
// Random order hides the start flag (unchecked and disabled) but keeps its value.
DisplayOrderView DisplayOrderViewOf(int displayOrder, int startWithFirst);

// A click on the button that shows one order switches to the other.
int DisplayOrderAfterClick(int buttonTag);

// Inverts StartWithFirst; once set, the next sequential show starts at the first picture, so
// the stored and the engine's last position both become 0. Returns the new value.
bool ToggleStartWithFirst(QueueState& queue);

inline constexpr const char* kQueueUnchangeableTail =
    " cannot be changed.  Your changes to its options are kept until Moravin ends.";

// Writes the header after an option change, with the header write's retries. A header that
// cannot be written leaves the change in memory, and the user is told once (failureReported
// remembers it). Returns whether it was written.
bool StoreQueueOptions(ProcessContext& ctx, QueueState& queue, bool& failureReported);

}  // namespace moravin
