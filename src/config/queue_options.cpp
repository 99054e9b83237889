/*
 * Turns the stored order and start flag into control states, changes them in the in-memory queue
 * and saves the header. ToggleStartWithFirst changes memory alone, so its caller has to follow it
 * with StoreQueueOptions for the change to reach the file.
 */
#include "config/queue_options.h"

#include "platform/dialogs.h"
#include "queue/paths.h"
#include "queue/queue_file.h"

namespace moravin {

DisplayOrderView DisplayOrderViewOf(int displayOrder, int startWithFirst) {
    DisplayOrderView view;
    const bool random = displayOrder == kRandomOrder;
    view.sequentialChecked = !random;
    view.randomChecked = random;
    view.sequentialButtonVisible = !random;
    view.randomButtonVisible = random;
    view.startFirstEnabled = !random;
    view.startFirstChecked = !random && startWithFirst == 1;
    return view;
}

int DisplayOrderAfterClick(int buttonTag) {
    return buttonTag == kSequentialButtonTag ? kRandomOrder : kSequentialOrder;
}

bool ToggleStartWithFirst(QueueState& queue) {
    // Any stored value other than 1 counts as off, so the first toggle from such a value sets 1.
    const bool set = queue.Header.StartWithFirst() != 1;
    queue.Header.SetStartWithFirst(set ? 1 : 0);
    if (set) {
        queue.Header.SetLastPosition(0);
        queue.CurrentPosition = 0;
    }
    return set;
}

bool StoreQueueOptions(ProcessContext& ctx, QueueState& queue, bool& failureReported) {
    if (WriteQueueHeader(ctx, queue)) return true;
    // Busy is not a failure of the file: another access of this window is under way.
    if (queue.QueueFileBusy || failureReported) return false;
    // Set before the box opens, so a further failed write stays silent, even while the box is
    // still up.
    failureReported = true;
    ctx.platform.dialogs().messageBox(
        SplitPath(ctx.startup.QueueFileName).FileName + kQueueUnchangeableTail, kApplicationTitle,
        MessageButtons::Ok, MessageIcon::Warning);
    return false;
}

}  // namespace moravin
