#pragma once
// The saver window's rules without its widget: which input ends the saver, the password
// question on closing, the deferral of a close while a picture change runs, the show timing
// and the green-time minutes. The window forwards its events here and carries out what the
// controller asks through SaverWindowActions.

#include <cstdint>

#include "platform/password_libraries.h"
#include "settings/process_context.h"

namespace moravin {

struct SaverState {
    bool PasswordVerified = false;
    int MouseMoves = 0;
    int IgnoreInputCount = 0;
    bool ChangingPicture = false;
    int CloseRetries = 0;
    bool LongInterval = false;
    int TickCount = 0;
    int GreenMinutes = 0;
    bool ChangingStopped = false;
    bool FixedImageShown = false;
    bool ShutDown = false;  // the final shutdown ran; later close requests do nothing
    // Changes of the other monitors' shows now on the stack: the close waits for them as for
    // the saver window's own change.
    int MonitorChanges = 0;
    // The close has passed the password question: no show starts another change.
    bool CloseRequested = false;
};

inline constexpr int kMaxCloseRetries = 25;

// What the controller asks of the window.
class SaverWindowActions {
public:
    virtual ~SaverWindowActions() = default;
    virtual void requestClose() = 0;  // runs the close query, then the close
    virtual void setShowTimerInterval(int milliseconds) = 0;
    virtual void startDeferredCloseTimer() = 0;  // one shot, one second
    virtual void stopGreenTimer() = 0;
    virtual void setTitle(const char* title) = 0;
    virtual void hideWindow() = 0;
    // The saver window's own handle: the owner of the password question.
    virtual WindowHandle saverWindowHandle() = 0;
    // Shows the present state again after a refused password (no prepared picture: this only
    // clears the presentation's state).
    virtual void presentAfterRefusedPassword() = 0;
};

enum class CloseDecision { Deferred, ShutDown, AlreadyDone };

class SaverController {
public:
    SaverController(ProcessContext& ctx, SaverWindowActions& window) : ctx_(ctx), window_(window) {}

    SaverState& state() { return state_; }

    // Exit rules; none acts while the password prompt is open.
    void FormKeyDown();
    void FormMouseDown();
    void FormClick();
    void FormMouseMove();

    // The close query: true when the window may close.
    bool FormCloseQuery();
    // The close: either deferred (a picture change is running) or the one shutdown.
    CloseDecision FormClose();
    // The deferred-close timer fired.
    void Timer2Timer();
    // The green-time minute timer fired.
    void Timer3Timer();

    // Loads the show settings and sets the show timer's interval; long intervals tick 100
    // times per picture period.
    void ApplyShowTiming();
    // The show timer was switched on: a picture period counts from now (the end of a
    // transition, or a failed choice).
    void ShowTimerStarted();
    // Whether a tick of the show timer ends a picture period (long-interval mode counts
    // ticks). A timer may fire early; a tick before the whole period has passed since the
    // timer was switched on is no period: the timer is set to fire when the period is over,
    // and goes back to its interval after that tick.
    bool CountShowTick();

private:
    void closeNow();
    ProcessContext& ctx_;
    SaverWindowActions& window_;
    SaverState state_;
    int timerInterval_ = 0;  // the show timer's own interval
    std::int64_t periodMilliseconds_ = 0;
    std::int64_t periodStart_ = 0;
    // False until the timer is first switched on: the first picture comes at once.
    bool periodStarted_ = false;
    bool intervalShortened_ = false;
};

}  // namespace moravin
