/*
 * Decides when input ends the saver and when the next picture is due, leaving the timers and the
 * window itself to SaverWindowActions. Input that ends the saver sets Closing and requests a
 * close, which runs FormCloseQuery and, if that agrees, FormClose. A close during a picture change
 * is put off, and Timer2Timer sends it through the same two steps again. For the show,
 * ApplyShowTiming sets the period, and CountShowTick measures it from the last ShowTimerStarted.
 */
#include "saver/saver_controller.h"

#include "platform/cursor.h"

namespace moravin {

void SaverController::closeNow() {
    ctx_.flags.Closing = true;
    window_.requestClose();
}

void SaverController::FormKeyDown() {
    if (ctx_.flags.PasswordPromptOpen) return;
    if (state_.IgnoreInputCount > 0) {
        --state_.IgnoreInputCount;
        return;
    }
    closeNow();
}

void SaverController::FormMouseDown() {
    FormKeyDown();
}

void SaverController::FormClick() {
    if (ctx_.flags.PasswordPromptOpen) return;
    if (state_.IgnoreInputCount > 0) {
        --state_.IgnoreInputCount;
        return;
    }
    if (ctx_.flags.SaverActive) closeNow();
}

// With a MouseSensitivity of 3, four moves are counted and the fifth closes. Moves swallowed by
// IgnoreInputCount are counted too.
void SaverController::FormMouseMove() {
    if (ctx_.flags.PasswordPromptOpen) return;
    if (state_.IgnoreInputCount > 0) {
        --state_.IgnoreInputCount;
        ++state_.MouseMoves;
        return;
    }
    if (state_.MouseMoves > ctx_.settings.MouseSensitivity && ctx_.flags.SaverActive)
        closeNow();
    else
        ++state_.MouseMoves;
}

bool SaverController::FormCloseQuery() {
    if (!ctx_.settings.PasswordProtected || ctx_.startup.OsPlatform == 2 || state_.PasswordVerified)
        return true;
    // A close requested while the question is still open is refused, so a second prompt cannot
    // start.
    if (ctx_.flags.PasswordPromptOpen) return false;
    ctx_.flags.PasswordPromptOpen = true;
    Cursor& cursor = ctx_.platform.cursor();
    ShowCursorUntil(cursor, true, 5);
    if (const VerifyScreenSavePwdFn verify =
            ctx_.platform.passwordLibraries().loadVerifyScreenSavePwd()) {
        if (!verify(window_.saverWindowHandle())) {
            ShowCursorUntil(cursor, false, -5);
            ctx_.flags.Closing = false;
            // The next two input events, of whatever kind, are swallowed instead of raising the
            // question again at once.
            state_.IgnoreInputCount = 2;
            ctx_.flags.PasswordPromptOpen = false;
            window_.presentAfterRefusedPassword();
            return false;
        }
    }
    // Accepted, or no password routine to ask: the question is settled. The prompt stays
    // marked open, so that neither input nor a picture change acts while the window closes.
    state_.PasswordVerified = true;
    return true;
}

CloseDecision SaverController::FormClose() {
    if (state_.ShutDown) return CloseDecision::AlreadyDone;
    window_.setTitle("Lumo SaverForm");
    // No longer a running saver, to the window search and to the lock alike.
    ctx_.platform.saverInstanceLock().release();
    window_.hideWindow();
    // Needed on a retry too: PreparePicture clears Closing when it starts a picture.
    ctx_.flags.Closing = true;
    state_.CloseRequested = true;
    // CloseRetries grows by one per Timer2Timer, so after 25 deferrals the shutdown goes ahead
    // even if a change is still running.
    if ((state_.ChangingPicture || state_.MonitorChanges > 0) &&
        state_.CloseRetries < kMaxCloseRetries) {
        window_.startDeferredCloseTimer();
        return CloseDecision::Deferred;
    }
    state_.ShutDown = true;
    ctx_.platform.desktopSession().setScreenSaverRunning(false);
    ctx_.flags.StopShow = true;
    ctx_.flags.SaverActive = false;
    window_.hideWindow();
    ctx_.platform.eventPump().sleep(250);
    ShowCursorUntil(ctx_.platform.cursor(), true, 5);
    return CloseDecision::ShutDown;
}

void SaverController::Timer2Timer() {
    ++state_.CloseRetries;
    window_.requestClose();
}

void SaverController::Timer3Timer() {
    ++state_.GreenMinutes;
    // The count is already 1 at the first test, so a GreenTime of 0 does not stop the changes.
    if (state_.GreenMinutes == ctx_.settings.GreenTime) {
        state_.ChangingStopped = true;
        window_.stopGreenTimer();
    }
}

void SaverController::ApplyShowTiming() {
    LoadSaverSettings(ctx_.settings, ctx_.store, ctx_.startup);
    state_.LongInterval = false;
    if (ctx_.settings.PictureSeconds <= 32) {
        timerInterval_ = ctx_.settings.PictureSeconds * 1000;
    } else {
        // A hundredth of the period: 60 seconds give 600 ms, and 100 such ticks make the minute.
        timerInterval_ = ctx_.settings.PictureSeconds * 10;
        state_.LongInterval = true;
    }
    periodMilliseconds_ = std::int64_t(ctx_.settings.PictureSeconds) * 1000;
    intervalShortened_ = false;
    window_.setShowTimerInterval(timerInterval_);
}

void SaverController::ShowTimerStarted() {
    periodStart_ = ctx_.platform.clock().milliseconds();
    periodStarted_ = true;
}

bool SaverController::CountShowTick() {
    if (state_.LongInterval) {
        // The count is not reset here, so the extra tick after an early hundredth one passes this
        // test as well.
        ++state_.TickCount;
        if (state_.TickCount < 100) return false;
    }
    if (periodStarted_) {
        const std::int64_t elapsed = ctx_.platform.clock().milliseconds() - periodStart_;
        // With a 5000 ms period, a tick at 4990 ms sets the timer to 10 ms and is not counted as
        // the end.
        const std::int64_t left = periodMilliseconds_ - elapsed;
        if (left > 0) {
            window_.setShowTimerInterval(int(left));
            intervalShortened_ = true;
            return false;
        }
    }
    if (intervalShortened_) {
        window_.setShowTimerInterval(timerInterval_);
        intervalShortened_ = false;
    }
    return true;
}

}  // namespace moravin
