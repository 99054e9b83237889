// The start-up checks on the fake platform: switches, refusals, start-up values.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/startup_checks.h"
#include "platform/fake/fake_platform.h"
#include "settings/settings_catalogue.h"

using namespace moravin;
namespace fs = std::filesystem;

namespace {

// Runs the start-up checks against fake system services and a real folder tree, then reads the
// results back. The fixture makes an installation folder and a temporary folder, and registers the
// first as FilePath, without which the checks refuse to go on. A test sets up the fakes or the
// stored settings, calls run with a command line, and looks at the returned go-ahead, at the
// start-up values and at the messages shown. Settings and fakes keep their state from one run to
// the next within a test, and several tests build on that.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("moravin-start-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(install());
        fs::create_directories(temp());
        platform.fakeTempFolder.folder = temp();
        platform.fakeRegistry.writeValue(RegistryRoot::LocalMachine, kProgramSettingsKey,
                                         "FilePath", RegValue::string(install()));
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string install() const { return (root_ / "share").string(); }
    std::string temp() const { return (root_ / "tmp").string(); }
    // The default differs from any path expected here, so a setting that was never written cannot
    // pass for a stored one.
    std::string queueSetting() { return store.ReadSetting("QueueName", "<none>"); }
    bool run(std::vector<std::string> args) {
        // Cleared first, so that a value seen after a run was set by that run and not left by the
        // one before.
        values = StartupValues{};
        return RunStartupChecks(ctx, args);
    }
    std::string touch(const std::string& name) {
        const std::string path = (root_ / name).string();
        std::ofstream(path) << "x";
        return path;
    }

    fs::path root_;
    FakePlatform platform;
    SettingsStore store{platform.registry()};
    StartupValues values;
    RandomGenerator random;
    // Declared last because members are initialised in order of declaration and this one is built
    // from the four above.
    StartupContext ctx{platform, store, values, random};
};

}  // namespace

TEST_F(Startup, SwitchesPickTheRunMode) {
    struct Case {
        std::vector<std::string> args;
        bool goesOn;
        int mode;
    };
    // The mode is recorded even when the start is refused: /P with "abc" gives ModePreview but
    // does not go on, for want of a window handle. No argument at all means configuration, while
    // an empty argument is an unknown switch, as is one with a dash.
    const Case cases[] = {
        {{}, true, ModeConfigure},          {{"/c"}, true, ModeConfigure},
        {{"/c:4711"}, true, ModeConfigure}, {{"/C", "junk"}, true, ModeConfigure},
        {{"/s"}, true, ModeSaver},          {{"/S"}, true, ModeSaver},
        {{"/p", "123"}, true, ModePreview}, {{"/P", "abc"}, false, ModePreview},
        {{"/p"}, false, ModePreview},       {{"/a", "77"}, true, ModePassword},
        {{"/x"}, false, ModeUndecided},     {{"-s"}, false, ModeUndecided},
        {{""}, false, ModeUndecided},
    };
    for (const Case& c : cases) {
        const std::string label = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(run(c.args), c.goesOn) << label;
        EXPECT_EQ(values.RunMode, c.mode) << label;
        // What ends the program before its display is looked for agrees with the dispatch.
        EXPECT_EQ(IsModeSwitch(CommandSwitch(c.args)), c.mode != ModeUndecided) << label;
    }
    // The refusals in the table are silent.
    EXPECT_TRUE(platform.fakeDialogs.messages.empty());
}

TEST_F(Startup, WindowHandlesOfPreviewAndPassword) {
    ASSERT_TRUE(run({"/p", "4194307"}));
    EXPECT_EQ(values.ParentWindow, 4194307u);
    // Unlike the preview, the password change does not need a usable handle: a missing or
    // unreadable one becomes the desktop window.
    ASSERT_TRUE(run({"/a", "nonsense"}));
    EXPECT_EQ(values.ParentWindow, platform.fakeWindows.desktop);
    ASSERT_TRUE(run({"/a"}));
    EXPECT_EQ(values.ParentWindow, platform.fakeWindows.desktop);
    ASSERT_TRUE(run({"/A", "99"}));
    EXPECT_EQ(values.ParentWindow, 99u);
}

TEST_F(Startup, RunningSaverRefusesEverySwitchAndConfigurationRefusesASecondOne) {
    platform.fakeWindows.addForeignWindow("TLumoSaverForm",
                                          "Lumo SaverForm");  // a closing saver does not count
    EXPECT_TRUE(run({"/s"}));
    platform.fakeWindows.addForeignWindow("TLumoSaverForm", "LumoSaverForm");
    // The argument "5" is a valid handle, so /p is refused here because of the running saver and
    // not for a missing window.
    for (const char* s : {"/s", "/c", "/p", "/a"}) EXPECT_FALSE(run({s, "5"})) << s;

    // A fresh platform is needed because the saver window added above would go on refusing
    // everything. Its registry starts without FilePath, so that is written again.
    FakePlatform other;
    SettingsStore otherStore(other.registry());
    other.fakeRegistry.writeValue(RegistryRoot::LocalMachine, kProgramSettingsKey, "FilePath",
                                  RegValue::string(install()));
    StartupContext otherCtx{other, otherStore, values, random};
    other.fakeWindows.addForeignWindow("TConfig", kApplicationTitle);
    EXPECT_FALSE(RunStartupChecks(otherCtx, {"/c"}));
    EXPECT_TRUE(RunStartupChecks(otherCtx, {"/s"}));
    EXPECT_TRUE(RunStartupChecks(otherCtx, {"/p", "1"}));  // previews may run side by side
}

TEST_F(Startup, SaverStartedBesideAnotherThatHasNoWindowYetEndsByTheLock) {
    // The other saver won the lock; its window is not up yet.
    platform.fakeSaverLock.heldElsewhere = true;
    EXPECT_FALSE(run({"/s"}));
    // A saver that lost the lock must not end up marked as its holder.
    EXPECT_FALSE(platform.fakeSaverLock.held);
    // Only savers take the lock.
    for (const char* s : {"/c", "/p", "/a"}) EXPECT_TRUE(run({s, "5"})) << s;

    platform.fakeSaverLock.heldElsewhere = false;
    EXPECT_TRUE(run({"/S"}));
    EXPECT_TRUE(platform.fakeSaverLock.held);  // kept for the saver's life
}
TEST_F(Startup, SecureDesktopSaverEndsOnlyOnTheNtFamily) {
    // The saver's desktop cannot be opened. With the fake's default version this ends the saver;
    // the same result is ignored once the platform number is 1.
    platform.fakeVersion.saverDesktop = DesktopOpenResult::AccessDenied;
    EXPECT_FALSE(run({"/s"}));
    platform.fakeVersion.info = {1, 4, 10};  // the other family is not tested
    EXPECT_TRUE(run({"/s"}));
    // Major and minor version are joined into one number: 4 and 10 give 410.
    EXPECT_EQ(values.OsVersion, 410);
    EXPECT_EQ(values.OsPlatform, 1);
}

TEST_F(Startup, MissingInstallationFolderShowsItsMessageExceptForThePreview) {
    // Emptying the whole hive takes away the FilePath that SetUp wrote.
    platform.fakeRegistry.hive(RegistryRoot::LocalMachine) = Hive{};
    EXPECT_FALSE(run({"/p", "123"}));
    EXPECT_TRUE(platform.fakeDialogs.messages.empty());
    EXPECT_FALSE(run({"/s"}));
    ASSERT_EQ(platform.fakeDialogs.messages.size(), 1u);
    EXPECT_EQ(platform.fakeDialogs.messages[0].text,
              "Moravin cannot find the path where its support files are installed.  You will need "
              "to rerun the "
              "program setup.  The screen saver cannot run until you do.");
    // A FilePath naming no folder is the same as none.
    platform.fakeRegistry.writeValue(RegistryRoot::LocalMachine, kProgramSettingsKey, "FilePath",
                                     RegValue::string(install() + "/gone"));
    // The configuration run adds its own message to the saver's, which makes two.
    EXPECT_FALSE(run({}));
    EXPECT_EQ(platform.fakeDialogs.messages.size(), 2u);
}

TEST_F(Startup, QueueFileFallsBackToUntitledInTheInstallationFolderAndIsStored) {
    const std::string untitled = install() + "/untitled.qu3";
    const std::string good = touch("mine.QU3");
    const std::string text = touch("notes.txt");
    struct Case {
        std::string stored;
        std::string expected;
    };
    // The fallbacks cover an empty name, an existing file with the wrong extension and a right
    // extension with no file behind it. The upper-case mine.QU3 shows that the extension's case
    // does not matter.
    for (const Case& c : {Case{"", untitled}, Case{text, untitled},
                          Case{(root_ / "missing.qu3").string(), untitled}, Case{good, good}}) {
        store.WriteSetting("QueueName", c.stored);
        ASSERT_TRUE(run({"/s"}));
        EXPECT_EQ(values.QueueFileName, c.expected) << c.stored;
        // The fallback is written back to the settings, so the stored name and the one in use
        // agree after the run.
        EXPECT_EQ(queueSetting(), c.expected) << c.stored;
    }
}

TEST_F(Startup, OnlyAFirstStartLooksForTheUsersPictures) {
    const std::string pictures = (root_ / "Pictures").string();
    fs::create_directories(pictures);
    std::ofstream(pictures + "/cat.jpg") << "x";
    platform.fakeTempFolder.pictures = {pictures};
    // Neither a queue's name nor the default queue file: a first start.
    ASSERT_TRUE(run({"/s"}));
    EXPECT_EQ(values.FirstStartFolder, pictures + "/");
    EXPECT_EQ(values.QueueFileName, install() + "/untitled.qu3");
    // The search for pictures looks into subfolders, and a first start switches the matching
    // setting on as well.
    EXPECT_EQ(store.ReadSetting("IncludeSubfolders", ""), "True");
    // A name is stored now (as a queue the user chose would be, even one gone since).
    ASSERT_TRUE(run({"/c"}));
    EXPECT_EQ(values.FirstStartFolder, "");
    // With the name blanked, the default queue file put in place next is the one thing that keeps
    // this from being a first start again. Either of the two is enough.
    store.WriteSetting("QueueName", "");
    touch("share/untitled.qu3");
    ASSERT_TRUE(run({"/p", "5"}));
    EXPECT_EQ(values.FirstStartFolder, "");
}

TEST_F(Startup, ASystemWideInstallationKeepsEachUsersDefaultQueueInTheirDataFolder) {
    // An installation folder owned by someone else (root's /usr/share/moravin for a user) is
    // no one's to write; the user's data folder takes the default queue.
    if (::geteuid() != 0) GTEST_SKIP() << "giving the folder to another user needs root";
    // The test runs as root, so giving the folder to another user id makes owner and user differ,
    // which marks the installation as shared.
    ASSERT_EQ(::chown(install().c_str(), 65534, 65534), 0);
    platform.fakeTempFolder.dataFolder = (root_ / "data").string();
    store.WriteSetting("QueueName", "");
    ASSERT_TRUE(run({"/s"}));
    EXPECT_EQ(values.QueueFileName, (root_ / "data" / "untitled.qu3").string());
    EXPECT_EQ(queueSetting(), values.QueueFileName);

    // Without a data folder to be had, the design's place is kept.
    platform.fakeTempFolder.dataFolder.clear();
    // The name stored by the run above has no file behind it, so the default is worked out afresh,
    // this time without a data folder.
    ASSERT_TRUE(run({"/s"}));
    EXPECT_EQ(values.QueueFileName, install() + "/untitled.qu3");
}

TEST(SharedInstallation, AnotherUsersFolderOrOneUnderUsrIsNoOnesToWrite) {
    struct Case {
        const char* folder;
        unsigned owner, user;
        bool shared;
    };
    // A folder is shared when its owner is not the user, or when it lies under /usr whoever runs
    // the program. The path is resolved first, so /usr/../opt counts as /opt; /usr2 merely begins
    // with the same letters, and a relative path with usr inside it does not count.
    for (const Case& c :
         {Case{"/usr/share/moravin", 0, 1000, true},
          // root running the package's program must not write beside its files
          Case{"/usr/share/moravin", 0, 0, true}, Case{"/usr/local/share/moravin", 0, 0, true},
          Case{"/usr/../opt/share/moravin", 0, 0, false},
          Case{"/opt/moravin/share/moravin", 0, 0, false}, Case{"/usr2/share/moravin", 0, 0, false},
          Case{"/home/me/prefix/share/moravin", 1000, 1000, false},
          Case{"/home/me/prefix/share/moravin", 1000, 1001, true},
          Case{"prefix/usr/share/moravin", 1000, 1000, false}})
        EXPECT_EQ(IsSharedInstallation(c.folder, c.owner, c.user), c.shared)
            << c.folder << " " << c.owner << " " << c.user;
}

TEST_F(Startup, UnwritableSettingsDoNotKeepTheProgramFromStarting) {
    platform.fakeRegistry.failWrites = true;
    ASSERT_TRUE(run({"/s"}));
    // The default name is still used for this run although it could not be stored.
    EXPECT_EQ(values.QueueFileName, install() + "/untitled.qu3");
}

TEST_F(Startup, TemporaryFolderFromTheSettingTheSystemOrTheInstallation) {
    ASSERT_TRUE(run({"/s"}));
    EXPECT_EQ(values.TempFolder, temp());
    EXPECT_EQ(values.WallpaperBitmapPath, temp() + "/moravin.bmp");
    store.WriteSetting("TempDirectory", (root_ / "nowhere").string());
    ASSERT_TRUE(run({"/s"}));
    // A setting that names a missing folder leads straight to the installation folder, even though
    // the system's temporary folder is still there. The system's folder is used when the setting
    // is empty or absent.
    EXPECT_EQ(values.TempFolder, install());
    fs::create_directories(root_ / "mine");
    store.WriteSetting("TempDirectory", (root_ / "mine").string());
    ASSERT_TRUE(run({"/s"}));
    EXPECT_EQ(values.TempFolder, (root_ / "mine").string());
    store.WriteSetting("TempDirectory", "");
    platform.fakeTempFolder.folder = "";
    ASSERT_TRUE(run({"/s"}));
    EXPECT_EQ(values.TempFolder, install());
}

TEST_F(Startup, ColorDepthIsNormalised) {
    struct Case {
        int bits, planes, expected;
    };
    // Bits and planes are multiplied before the depth is chosen: 2 bits in 4 planes make 8. Depths
    // in between go down to the next class, 12 to 8 and 6 to 4, while 15, 16 and 32 become 24.
    for (const Case& c : {Case{32, 1, 24}, Case{16, 1, 24}, Case{15, 1, 24}, Case{24, 1, 24},
                          Case{12, 1, 8}, Case{8, 1, 8}, Case{6, 1, 4}, Case{4, 1, 4},
                          Case{1, 1, 1}, Case{1, 4, 4}, Case{2, 4, 8}}) {
        platform.fakeScreens.bits = c.bits;
        platform.fakeScreens.planes = c.planes;
        ASSERT_TRUE(run({"/s"}));
        EXPECT_EQ(values.DisplayColorBits, c.expected) << c.bits << "x" << c.planes;
    }
}

TEST_F(Startup, PriorityAboveNormalClassValueIsLowered) {
    platform.fakePriority.current = IdlePriorityClass;
    ASSERT_TRUE(run({"/s"}));
    EXPECT_EQ(platform.fakePriority.current, NormalPriorityClass);
    // The first run has already set the priority to normal. With the counter back at zero, the
    // second run shows that a priority which is already right is left alone.
    platform.fakePriority.setCalls = 0;
    ASSERT_TRUE(run({"/s"}));
    EXPECT_EQ(platform.fakePriority.setCalls, 0);
}

TEST_F(Startup, OldSystemIsRefusedWithAMessageOnlyInConfiguration) {
    platform.fakeVersion.info = {1, 3, 95};
    EXPECT_FALSE(run({"/s"}));
    EXPECT_TRUE(platform.fakeDialogs.messages.empty());
    EXPECT_FALSE(run({"/c"}));
    // One message after two refusals: the saver's was silent and the configuration's was not.
    ASSERT_EQ(platform.fakeDialogs.messages.size(), 1u);
    EXPECT_EQ(platform.fakeDialogs.messages[0].text,
              "This program requires Win95, Win98 or WinNT 4.0 or greater.  Program cannot run.");
}

TEST_F(Startup, RandomGeneratorIsSeededExceptForThePasswordChange) {
    random.seed(1);
    // The first number a generator seeded with 1 gives. Meeting it again after a run proves that
    // the run neither reseeded the generator nor drew from it.
    const auto unseeded = RandomGenerator(1)();
    ASSERT_TRUE(run({"/a"}));
    EXPECT_EQ(random(), unseeded);
    // The comparison above used up a number, so the generator is set back to the same starting
    // point before the saver's run.
    random.seed(1);
    ASSERT_TRUE(run({"/s"}));
    EXPECT_NE(random(), unseeded);
}
