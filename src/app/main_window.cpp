/*
 * Maps the run mode to a newly allocated window, builds the hack window separately, and runs the
 * password change without a window of its own.
 */
#include "app/main_window.h"

#include "config/configunit.h"
#include "saver/hack_window.h"
#include "saver/scrform.h"
#include "saver/ssaver.h"

namespace moravin {

QWidget* CreateMainWindow(ProcessContext& ctx, QueueState& queue, LoadingState& loading) {
    switch (ctx.startup.RunMode) {
        case ModeConfigure:
            return new TConfig(ctx, queue, loading);
        case ModeSaver:
            return new TLumoSaverForm(ctx, queue, loading);
        case ModePreview:
            return new TLumoScrForm(ctx, queue, loading);
        // Password mode ends here too, but startMode handles it before asking for a window.
        default:
            return nullptr;
    }
}

QWidget* CreateHackWindow(ProcessContext& ctx, QueueState& queue, LoadingState& loading,
                          const HackOptions& options) {
    return new HackWindow(ctx, queue, loading, options);
}

bool RunPasswordChange(ProcessContext& ctx) {
    const PwdChangePasswordFn change = ctx.platform.passwordLibraries().loadPwdChangePassword();
    if (!change) return false;
    // The function's own result is not looked at: true means only that it was found and called.
    change("SCRSAVE", ctx.startup.ParentWindow, 0, 0);
    return true;
}

}  // namespace moravin
