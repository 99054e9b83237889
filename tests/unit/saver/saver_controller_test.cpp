// The saver's rules: what input ends it, the password question, the deferred close, the
// show timing and the green time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_process.h"
#include "saver/saver_controller.h"

using namespace moravin;

namespace {

// Records what the controller asks of its window and carries nothing out: no window closes and no
// timer fires, so a test makes the follow-up calls, such as FormClose or Timer2Timer, itself.
struct Window : SaverWindowActions {
    void requestClose() override { ++closeRequests; }
    void setShowTimerInterval(int ms) override { interval = ms; }
    void startDeferredCloseTimer() override { ++deferrals; }
    void stopGreenTimer() override { greenStopped = true; }
    void setTitle(const char* t) override { title = t; }
    void hideWindow() override { hidden = true; }
    // Differs from the parent window of 77 in the password test, so that the test can tell which
    // of the two owns the question.
    WindowHandle saverWindowHandle() override { return 0x2a00007; }
    void presentAfterRefusedPassword() override { ++presentations; }
    int closeRequests = 0, interval = 0, deferrals = 0, presentations = 0;
    bool greenStopped = false, hidden = false;
    // Without the space: a closing saver renames itself to "Lumo SaverForm", and the tests look
    // for that difference.
    std::string title = "LumoSaverForm";
};

// The window is declared before the controller, which takes a reference to it while being built.
// The constructor's body runs after both, so the run mode, platform and flags are set on a
// finished controller.
struct Saver : FakeProcess {
    Window window;
    SaverController saver{ctx, window};
    Saver() {
        startup.RunMode = ModeSaver;
        // On platform 2 no password is asked for; the tests that need the question set 1.
        startup.OsPlatform = 2;
        flags.SaverActive = true;
    }
};

}  // namespace

TEST(SaverExitRules, KeysAndButtonsCloseClicksOnlyOnceActive) {
    Saver s;
    s.flags.SaverActive = false;
    s.saver.FormClick();
    EXPECT_EQ(s.window.closeRequests, 0);  // a click before the show runs does not close
    s.saver.FormKeyDown();
    EXPECT_EQ(s.window.closeRequests, 1);
    EXPECT_TRUE(s.flags.Closing);

    // A new saver for each kind of input, so that a count of 1 can come from that input alone.
    Saver b;
    b.saver.FormMouseDown();
    EXPECT_EQ(b.window.closeRequests, 1);
    Saver c;
    c.saver.FormClick();
    EXPECT_EQ(c.window.closeRequests, 1);
}

TEST(SaverExitRules, MouseSensitivitySixClosesOnTheEighthMove) {
    Saver s;
    s.settings.MouseSensitivity = 6;
    // Seven moves must leave the count at 0, so that a saver closing too early fails with the
    // number of the move.
    for (int move = 1; move <= 7; ++move) {
        s.saver.FormMouseMove();
        EXPECT_EQ(s.window.closeRequests, 0) << "move " << move;
    }
    s.saver.FormMouseMove();
    EXPECT_EQ(s.window.closeRequests, 1);
}

TEST(SaverExitRules, NothingActsWhileThePasswordPromptIsOpen) {
    Saver s;
    s.flags.PasswordPromptOpen = true;
    s.saver.FormKeyDown();
    s.saver.FormMouseDown();
    s.saver.FormClick();
    for (int i = 0; i < 30; ++i) s.saver.FormMouseMove();
    EXPECT_EQ(s.window.closeRequests, 0);
    // Moves made during the prompt are not even counted, so they cannot add up to a close once it
    // has gone.
    EXPECT_EQ(s.saver.state().MouseMoves, 0);
}

TEST(SaverPassword, NtFamilyAsksNothing) {
    Saver s;
    s.settings.PasswordProtected = true;
    EXPECT_TRUE(s.saver.FormCloseQuery());
    EXPECT_TRUE(s.platform.fakePasswords.verifyCalls.empty());
}

// Follows one saver through a refusal, two ignored inputs, a new request and an accepted password;
// each step relies on the state the one before it left.
TEST(SaverPassword, RefusedPasswordIgnoresTwoInputsThenAsksAgain) {
    Saver s;
    s.startup.OsPlatform = 1;
    s.startup.ParentWindow = 77;  // not the owner: the question belongs to the saver window
    s.settings.PasswordProtected = true;
    s.platform.fakePasswords.passwordAccepted = false;
    s.platform.fakeCursor.count = -5;
    // Set as an input asking for the close would leave it; the refusal must clear it again, along
    // with the open prompt, or the saver would go on as if it were closing.
    s.flags.Closing = true;
    EXPECT_FALSE(s.saver.FormCloseQuery());
    EXPECT_EQ(s.platform.fakePasswords.verifyCalls, std::vector<WindowHandle>{0x2a00007});
    EXPECT_FALSE(s.flags.Closing);
    EXPECT_FALSE(s.flags.PasswordPromptOpen);
    EXPECT_TRUE(s.platform.fakeCursor.blank());
    EXPECT_EQ(s.window.presentations, 1);

    // A key and a click draw on the same allowance of two, so the third input, whatever its kind,
    // asks for the close again.
    s.saver.FormKeyDown();
    s.saver.FormClick();
    EXPECT_EQ(s.window.closeRequests, 0);
    s.saver.FormKeyDown();
    EXPECT_EQ(s.window.closeRequests, 1);

    s.platform.fakePasswords.passwordAccepted = true;
    EXPECT_TRUE(s.saver.FormCloseQuery());
    EXPECT_EQ(s.platform.fakePasswords.verifyCalls.size(), 2u);
    // Accepted: the prompt stays marked open while the window closes, so input does nothing.
    EXPECT_TRUE(s.flags.PasswordPromptOpen);
    s.saver.FormKeyDown();
    EXPECT_EQ(s.window.closeRequests, 1);
    EXPECT_TRUE(s.saver.FormCloseQuery());  // settled once: no further question
    EXPECT_EQ(s.platform.fakePasswords.verifyCalls.size(), 2u);
}

TEST(SaverPassword, MissingLibraryLetsTheSaverEnd) {
    Saver s;
    s.startup.OsPlatform = 1;
    s.settings.PasswordProtected = true;
    // With no library to ask, the close is allowed and the prompt stays marked open, just as after
    // an accepted password.
    s.platform.fakePasswords.hasPasswordCpl = false;
    EXPECT_TRUE(s.saver.FormCloseQuery());
    EXPECT_TRUE(s.flags.PasswordPromptOpen);
}

TEST(SaverClose, ClosingDuringAPictureChangeIsDeferredAtMostTwentyFiveTimes) {
    Saver s;
    // Never cleared in this test, so only the limit on retries can end the loop: every FormClose
    // is deferred until Timer2Timer has run kMaxCloseRetries times, then the saver shuts down in
    // spite of the change.
    s.saver.state().ChangingPicture = true;
    int rounds = 0;
    while (s.saver.FormClose() == CloseDecision::Deferred) {
        EXPECT_EQ(s.window.title, "Lumo SaverForm");
        s.saver.Timer2Timer();
        // Keeps a controller that defers without end from hanging the test.
        ASSERT_LT(++rounds, 100);
    }
    EXPECT_EQ(rounds, kMaxCloseRetries);
    EXPECT_TRUE(s.flags.StopShow);
    EXPECT_FALSE(s.flags.SaverActive);
    // Exactly one entry, false: the deferred rounds report nothing to the desktop, only the
    // shutdown does.
    EXPECT_EQ(s.platform.fakeDesktop.runningHistory, std::vector<bool>{false});
    EXPECT_GE(s.platform.fakeCursor.count, 5);
    // The shutdown runs once; a later close request does nothing.
    EXPECT_EQ(s.saver.FormClose(), CloseDecision::AlreadyDone);
    EXPECT_EQ(s.platform.fakeDesktop.runningHistory.size(), 1u);
}

TEST(SaverClose, AnotherMonitorsChangeHoldsTheCloseBackUntilItEnds) {
    Saver s;
    // ChangingPicture stays false here, so the count of the other monitors' changes must hold the
    // close back by itself.
    s.saver.state().MonitorChanges = 1;
    EXPECT_EQ(s.saver.FormClose(), CloseDecision::Deferred);
    EXPECT_TRUE(s.saver.state().CloseRequested);  // no show starts another change now
    // A deferred close leaves the show's stop flag alone; it is set by the shutdown.
    EXPECT_FALSE(s.flags.StopShow);
    s.saver.state().MonitorChanges = 0;
    s.saver.Timer2Timer();
    EXPECT_EQ(s.saver.FormClose(), CloseDecision::ShutDown);
}

TEST(SaverClose, NoPictureChangeShutsDownAtOnce) {
    Saver s;
    // No input came first, so FormClose has to set Closing itself.
    EXPECT_EQ(s.saver.FormClose(), CloseDecision::ShutDown);
    EXPECT_TRUE(s.flags.Closing);
    EXPECT_TRUE(s.window.hidden);
}

TEST(SaverTiming, LongIntervalsTickAHundredTimesPerPicture) {
    Saver s;
    // 33 seconds are split into a hundred ticks: 33000 / 100 = 330 ms each.
    s.store.WriteSetting("SCTime", "33");
    s.saver.ApplyShowTiming();
    EXPECT_EQ(s.window.interval, 330);
    EXPECT_TRUE(s.saver.state().LongInterval);
    int periods = 0;
    // ShowTimerStarted is not called here, so the ticks alone make the period, and 300 of them
    // give three.
    for (int tick = 0; tick < 300; ++tick)
        if (s.saver.CountShowTick()) {
            ++periods;
            s.saver.state().TickCount = 0;  // the engine resets it after each change
        }
    EXPECT_EQ(periods, 3);

    // One second less is still a single tick of the full 32000 ms, and that one tick ends the
    // period.
    s.store.WriteSetting("SCTime", "32");
    s.saver.ApplyShowTiming();
    EXPECT_EQ(s.window.interval, 32000);
    EXPECT_FALSE(s.saver.state().LongInterval);
    EXPECT_TRUE(s.saver.CountShowTick());
}

// Timers fire early by up to a twentieth of their interval: a tick before the period has
// passed since the transition's end changes nothing and waits for the rest of the period.
TEST(SaverTiming, NoPeriodEndsBeforeItsTimeHasPassed) {
    struct Case {
        const char* seconds;
        int ticksBeforeTheLast;  // ticks that are no period in any case
        int tickInterval;
    };
    // 6 seconds are one tick of 6000 ms, with none before it; 40 seconds are a hundred ticks of
    // 400 ms, 99 of them before the last.
    for (const Case c : {Case{"6", 0, 6000}, Case{"40", 99, 400}}) {
        Saver s;
        // A reference to the fake clock: time passes only where the test changes it.
        std::int64_t& now = s.platform.fakeClock.now;
        s.store.WriteSetting("SCTime", c.seconds);
        s.saver.ApplyShowTiming();
        // At 99 the next tick is the hundredth, so the 40-second case need not wait a whole period
        // for its first picture.
        s.saver.state().TickCount = 99;  // as the window sets up
        EXPECT_TRUE(s.saver.CountShowTick()) << "the first picture comes at once";
        s.saver.state().TickCount = 0;
        const std::int64_t period = std::stoi(c.seconds) * 1000;
        // The second round starts from what the first left behind, and so shows that the shortened
        // interval is gone.
        for (int round = 0; round < 2; ++round) {
            s.saver.ShowTimerStarted();  // the transition ended
            const std::int64_t ended = now;
            for (int tick = 0; tick < c.ticksBeforeTheLast; ++tick)
                EXPECT_FALSE(s.saver.CountShowTick());
            // For 6 seconds this is 5700 ms after the transition's end: the tick is refused and
            // the timer set to the missing 300 ms. For 40 seconds it is 38000 ms, with 2000 to go.
            now = ended + period - period / 20;  // the last tick comes early
            EXPECT_FALSE(s.saver.CountShowTick()) << c.seconds;
            EXPECT_EQ(s.window.interval, period / 20) << "fires again when the period is over";
            now = ended + period;
            EXPECT_TRUE(s.saver.CountShowTick()) << c.seconds;
            EXPECT_EQ(s.window.interval, c.tickInterval) << "back to its own interval";
            s.saver.state().TickCount = 0;
            // Moves the next start away from the last tick. A rest reckoned from that tick would
            // be 50 ms in the 6-second case and not 300, which the interval check would notice.
            now += 250;  // presenting the next picture
        }
    }
}

TEST(SaverClose, ClosingGivesUpTheInstanceLockWhenTheTitleChanges) {
    Saver s;
    // The lock must really be held first, or finding it free afterwards would prove nothing.
    ASSERT_TRUE(s.platform.fakeSaverLock.acquire());
    // Keeps the close at the deferred stage, so the lock has to go with the new title and not wait
    // for the shutdown.
    s.saver.state().ChangingPicture = true;
    EXPECT_EQ(s.saver.FormClose(), CloseDecision::Deferred);
    EXPECT_EQ(s.window.title, "Lumo SaverForm");
    EXPECT_FALSE(s.platform.fakeSaverLock.held) << "a closing saver lets a new one start";
}

TEST(SaverGreenTime, ChangingStopsWhenTheMinutesAreReached) {
    Saver s;
    s.settings.GreenTime = 2;
    // Each call stands for one minute: with a limit of 2 the first changes nothing, and the second
    // stops the picture changes and the timer itself.
    s.saver.Timer3Timer();
    EXPECT_FALSE(s.saver.state().ChangingStopped);
    s.saver.Timer3Timer();
    EXPECT_TRUE(s.saver.state().ChangingStopped);
    EXPECT_TRUE(s.window.greenStopped);
}
