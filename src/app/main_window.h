#pragma once
// Creates the one main window of the run mode, or runs the password change; returns false
// when the process is to end at once.

#include <QWidget>

#include <memory>

#include "imaging/picture_loading.h"
#include "queue/queue_state.h"
#include "saver/hack_options.h"
#include "settings/process_context.h"

namespace moravin {

// nullptr when there is no window to show (password mode, or a mode without one).
QWidget* CreateMainWindow(ProcessContext& ctx, QueueState& queue, LoadingState& loading);
// The window of the xscreensaver hack mode.
QWidget* CreateHackWindow(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                          const HackOptions& options);
// The password change of "/A": calls "PwdChangePasswordA" of "mpr.dll" with "SCRSAVE" when the
// library provides it. Returns whether the function was found.
bool RunPasswordChange(ProcessContext& ctx);

}  // namespace moravin
