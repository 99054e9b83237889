// The password change of "/A": the library's function is called with the owner window.

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "platform/fake/fake_process.h"

using namespace moravin;

// One fake process runs the password change twice, first with the library present and then without
// it, and the fake's list of calls shows whether the change was passed on.
TEST(PasswordMode, CallsThePasswordChangeWithTheOwnerWhenTheLibraryIsThere) {
    FakeProcess process;
    FakePlatform& platform = process.platform;
    StartupValues& startup = process.startup;
    ProcessContext& ctx = process.ctx;
    startup.RunMode = ModePassword;
    startup.ParentWindow = 4242;
    EXPECT_TRUE(RunPasswordChange(ctx));
    ASSERT_EQ(platform.fakePasswords.changeCalls.size(), 1u);
    EXPECT_EQ(platform.fakePasswords.changeCalls[0].keyName, "SCRSAVE");
    EXPECT_EQ(platform.fakePasswords.changeCalls[0].owner, 4242u);
    EXPECT_EQ(platform.fakePasswords.changeCalls[0].reserved1, 0u);
    EXPECT_EQ(platform.fakePasswords.changeCalls[0].reserved2, 0u);

    platform.fakePasswords.hasMpr = false;
    EXPECT_FALSE(RunPasswordChange(ctx));
    // Still 1, the call from the first half: without the library nothing is added.
    EXPECT_EQ(platform.fakePasswords.changeCalls.size(), 1u);
    QueueState queue;
    LoadingState loading;
    // RunMode is still ModePassword, and this mode gets no window.
    EXPECT_EQ(CreateMainWindow(ctx, queue, loading), nullptr);
}
