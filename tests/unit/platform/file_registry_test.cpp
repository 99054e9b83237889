// The registry on hive files: nothing cached, damaged files reported once and never
// overwritten, concurrent writers lose nothing, a killed writer leaves a whole file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <variant>

#include "platform/hive_format.h"
#include "platform/linux/file_registry.h"

using namespace moravin;
namespace fs = std::filesystem;

namespace {

// Runs FileRegistry against real hive files in a folder of its own that each test creates and
// removes. The tests work from both ends: they write through the registry and examine the file, or
// plant a file and check what the registry returns, throws and reports. Reports arrive through a
// callback and gather in one list of the fixture, shared by the registries that make() builds.
// Forked writers, changed file modes, planted links and environment variables supply the
// surroundings a hive meets, and what is changed outside the folder has to be put back by the test
// itself.
constexpr const char* kKey = "Software\\VB and VBA Program Settings\\Tavrin\\Moravin";

// GoogleTest builds a new fixture object for each test, so the folder and the report list start
// out fresh every time.
class FileRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps runs at the same time apart and the test name keeps the tests of
        // one run apart: process 4711 would use
        // moravin-hive-4711-AReadOnlyHiveIsReadButNotReplaced.
        dir_ = fs::temp_directory_path() /
               ("moravin-hive-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and process ids come round again, so a
        // folder of the same name may still hold old hives.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Only names the path. No hive exists until a test plants one or a write creates it.
    std::string user() const { return (dir_ / "user.reg").string(); }
    std::string machine() const { return (dir_ / "machine.reg").string(); }
    // The callback holds the fixture's address, so the registry must not outlive the test. Each
    // call gives a separate instance on the same two files, which lets a test play a second
    // program.
    FileRegistry make() {
        return FileRegistry(user(), machine(),
                            [this](const std::string& m) { reports_.push_back(m); });
    }
    // Binary mode hands back the bytes as stored, so line ends and the zero bytes of UTF-16 can be
    // compared. A file that cannot be opened gives an empty string.
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Truncates and rewrites in place, so an existing file keeps its inode and its mode. The
    // temporary stream closes at the end of the statement, so the text is in the file before the
    // next line runs.
    static void spit(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path dir_;
    // Messages in the order they came. The test that runs several cases clears the list between
    // them, because it checks the count for each.
    std::vector<std::string> reports_;
};

}  // namespace

TEST_F(FileRegistryTest, WritesAreSeenByTheNextReadAndByAnotherInstance) {
    FileRegistry a = make();
    // Both instances exist before the first write, so a copy of the hive taken at construction
    // would already be out of date for the reads below.
    FileRegistry b = make();
    EXPECT_FALSE(a.readValue(RegistryRoot::CurrentUser, kKey, "SCTime"));
    a.writeValue(RegistryRoot::CurrentUser, kKey, "SCTime", RegValue::string("30"));
    // Asked for in another case than it was written in: value names match regardless of case.
    EXPECT_EQ(a.readValue(RegistryRoot::CurrentUser, kKey, "sctime")->text, "30");
    // Nothing is cached: a change made by someone else is read at once.
    b.writeValue(RegistryRoot::CurrentUser, kKey, "SCTIME", RegValue::string("45"));
    // The write under SCTIME replaced the value stored as SCTime and added no second one, so the
    // first spelling now reads 45.
    EXPECT_EQ(a.readValue(RegistryRoot::CurrentUser, kKey, "SCTime")->text, "45");
    // The roots are separate files.
    EXPECT_FALSE(a.readValue(RegistryRoot::LocalMachine, kKey, "SCTime"));
    // Reading from a hive that does not exist must not create it.
    EXPECT_FALSE(fs::exists(machine()));
    // Not readable by others: settings may name private folders.
    struct stat st {};
    ASSERT_EQ(::stat(user().c_str(), &st), 0);
    // The mask covers the bits of group and others: mode 0600 gives 0 and passes, while 0640 gives
    // 040 and fails.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(FileRegistryTest, ValuesOfOtherTypesSurviveAWrite) {
    spit(user(),
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
         "\"UserPreferencesMask\"=hex:9e,1e,07,80,12,00,00,00\n\"ScreenSaveUsePassword\"=dword:"
         "00000001\n");
    FileRegistry r = make();
    // This value is new to the key, so the file is rewritten around two values that the call does
    // not name.
    r.writeValue(RegistryRoot::CurrentUser, "Control Panel\\Desktop", "tilewallpaper",
                 RegValue::string("1"));
    const std::string text = slurp(user());
    // Compared in the file's text and not through the registry, because the binary value has to
    // come out digit for digit as it went in.
    EXPECT_NE(text.find("\"UserPreferencesMask\"=hex:9e,1e,07,80,12,00,00,00\n"), std::string::npos)
        << text;
    EXPECT_EQ(
        r.readValue(RegistryRoot::CurrentUser, "Control Panel\\Desktop", "ScreenSaveUsePassword")
            ->dword,
        1u);
    EXPECT_EQ(
        r.readValue(RegistryRoot::CurrentUser, "Control Panel\\Desktop", "TileWallpaper")->text,
        "1");
}

// A hand-edited hive keeps its comments through the program's writes, each where it stood:
// before the key or value it precedes, or at the end.
TEST_F(FileRegistryTest, CommentsSurviveAWriteWhereTheyStood) {
    const std::string key =
        "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Tavrin\\Moravin]";
    // Each round plants the hive anew in its encoding. The report list is not cleared in between,
    // so the check at the end of the second round covers both.
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16LE" : "UTF-8");
        std::string text = "Windows Registry Editor Version 5.00\n\n; my saver settings\n" + key +
                           "\n; thirty seconds a picture\n\"SCTime\"=\"30\"\n  ;; keep black\n"
                           "\"Background\"=\"0\"\n\n; end of file\n";
        if (utf16) {
            std::string wide = "\xFF\xFE";
            // The text is plain ASCII, so a zero byte after each character makes it UTF-16LE: W
            // becomes 57 00.
            for (const char c : text) wide += std::string{c, '\0'};
            text = wide;
        }
        spit(user(), text);
        FileRegistry r = make();
        // One write replaces a value that is there and the next adds one, which has to land behind
        // the key's last value and still before the closing comment.
        r.writeValue(RegistryRoot::CurrentUser, kKey, "SCTime", RegValue::string("45"));
        r.writeValue(RegistryRoot::CurrentUser, kKey, "EffectDelay", RegValue::string("2"));
        std::string written = slurp(user());
        if (utf16) {
            ASSERT_EQ(written.substr(0, 2), "\xFF\xFE");
            std::string narrow;
            // Takes the low byte of each unit and starts behind the two bytes of the mark. For
            // ASCII text nothing is lost.
            for (std::size_t i = 2; i + 1 < written.size(); i += 2) narrow += written[i];
            written = narrow;
        }
        // The two spaces before ";; keep black" are gone while both semicolons stay: a comment
        // keeps its text and its place, not its indentation.
        EXPECT_EQ(written, "Windows Registry Editor Version 5.00\n\n; my saver settings\n" + key +
                               "\n; thirty seconds a picture\n\"SCTime\"=\"45\"\n;; keep black\n"
                               "\"Background\"=\"0\"\n\"EffectDelay\"=\"2\"\n\n; end of file\n");
        EXPECT_TRUE(reports_.empty());
    }
}

TEST_F(FileRegistryTest, DamagedHiveIsReportedOnceReadAsEmptyAndNeverOverwritten) {
    const std::string damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"SCTime\"=\"20\n";
    spit(user(), damaged);
    FileRegistry r = make();
    // One broken value makes the whole hive read as empty: even key A, whose own line is well
    // formed, is not found.
    EXPECT_FALSE(r.readValue(RegistryRoot::CurrentUser, "A", "SCTime"));
    EXPECT_FALSE(r.keyExists(RegistryRoot::CurrentUser, "A"));
    // A key that cannot be created is told by the return value, a value that cannot be written by
    // an exception.
    EXPECT_FALSE(r.createKey(RegistryRoot::CurrentUser, "B"));
    EXPECT_THROW(r.writeValue(RegistryRoot::CurrentUser, "A", "SCTime", RegValue::string("5")),
                 RegistryWriteError);
    try {
        r.writeValue(RegistryRoot::CurrentUser, "A", "GreenTime", RegValue::string("5"));
    } catch (const RegistryWriteError& e) {
        // The message names the value of this call, not the SCTime of the failed write before it.
        EXPECT_NE(std::string(e.what()).find("GreenTime"), std::string::npos);
    }
    // The bytes are the same after three refused changes, so whatever can still be rescued by hand
    // is there.
    EXPECT_EQ(slurp(user()), damaged);
    // Five calls met the damaged file, and one report came of them.
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find(user()), std::string::npos);
    EXPECT_NE(reports_[0].find("line 4"), std::string::npos) << reports_[0];
}

TEST_F(FileRegistryTest, UnwritableFolderRaisesAWriteErrorNamingTheValue) {
    // Permission bits do not stop root, so the case with a write-protected folder would prove
    // nothing there.
    if (::geteuid() == 0) {
        // root writes anywhere; a hive below a regular file cannot be created by anyone.
        spit((dir_ / "file").string(), "x");
        FileRegistry r((dir_ / "file" / "user.reg").string(), machine(), {});
        EXPECT_THROW(r.writeValue(RegistryRoot::CurrentUser, kKey, "SCTime", RegValue::string("1")),
                     RegistryWriteError);
        return;
    }
    // Without write permission the folder can still be listed and searched, but no file can be
    // created in it.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    FileRegistry r = make();
    try {
        r.writeValue(RegistryRoot::CurrentUser, kKey, "SCTime", RegValue::string("1"));
        ADD_FAILURE() << "no error";
    } catch (const RegistryWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to set data for 'SCTime'");
    }
    // Given back before TearDown, which needs write permission to delete anything the folder
    // holds.
    fs::permissions(dir_, fs::perms::owner_all);
}

TEST_F(FileRegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kPerWriter = 500;
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        // Parent and children share no memory after the fork, so whatever keeps the writers apart
        // has to work through the file system.
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        // The child must leave by _exit. Returning from here would let a second process carry on
        // with the rest of the test program, and a normal exit would run the parent's exit
        // handlers again.
        if (children[w] == 0) {
            // No callback is passed: a report stored in the child's copy of the fixture would
            // never reach the parent.
            FileRegistry r(user(), machine(), {});
            // The writers use different names, W0_0 to W0_499 and W1_0 to W1_499, so neither has a
            // reason to replace a value of the other.
            for (int i = 0; i < kPerWriter; ++i)
                r.writeValue(RegistryRoot::CurrentUser, kKey,
                             "W" + std::to_string(w) + "_" + std::to_string(i),
                             RegValue::string(std::to_string(i)));
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Status 0 comes from the _exit behind the loop, so it shows that the child got through
        // its 500 writes.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    FileRegistry r = make();
    int found = 0;
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kPerWriter; ++i) {
            auto v = r.readValue(RegistryRoot::CurrentUser, kKey,
                                 "w" + std::to_string(w) + "_" + std::to_string(i));
            // A value counts only with its own number as text: W1_37 has to hold 37. A missing or
            // mixed-up value lowers the count.
            if (v && v->text == std::to_string(i)) ++found;
        }
    EXPECT_EQ(found, 2 * kPerWriter);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(FileRegistryTest, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewValue) {
    {
        // This registry is gone at the end of the block, before the first fork, so the children do
        // not inherit it. It leaves 200 values of 64 characters, at least 12,800 bytes for each
        // rewrite to carry along.
        FileRegistry r = make();
        for (int i = 0; i < 200; ++i)  // a hive of some size, so a write takes a while
            r.writeValue(RegistryRoot::CurrentUser, kKey, "Filler" + std::to_string(i),
                         RegValue::string(std::string(64, 'f')));
        r.writeValue(RegistryRoot::CurrentUser, kKey, "Value", RegValue::string("old"));
    }
    // The fixed seed gives the same delays in every run. Where in a write the kill lands still
    // depends on the scheduler.
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FileRegistry r(user(), machine(), {});
            // Has no end of its own. Even rounds write "new" and odd ones "old", so between whole
            // writes the value is one of the two.
            for (int i = 0;; ++i)
                r.writeValue(RegistryRoot::CurrentUser, kKey, "Value",
                             RegValue::string(i % 2 ? "old" : "new"));
        }
        // Between 0 and 19,999 microseconds, so the kill can come before the child's first write,
        // between two writes or within one.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The child has been waited for, so nobody writes any more. The file is parsed directly,
        // because a registry would read a damaged hive as empty and blur what went wrong.
        auto parsed = parseHive(slurp(user()));
        ASSERT_TRUE(std::holds_alternative<Hive>(parsed)) << "round " << round;
        const HiveValue* v =
            std::get<Hive>(parsed).findValue(std::string("HKEY_CURRENT_USER\\") + kKey, "Value");
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->value.text == "old" || v->value.text == "new") << v->value.text;
        // The filler shows that the rest of the hive came through too, and not just the value
        // being written.
        EXPECT_NE(std::get<Hive>(parsed).findValue(std::string("HKEY_CURRENT_USER\\") + kKey,
                                                   "Filler199"),
                  nullptr);
    }
}

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
public:
    // A null value clears the variable. The old value is saved at the first change of a name only,
    // since a second set() would otherwise record the test's own value as the one to restore.
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // Copied at once, because the pointer from getenv may go stale with the next setenv.
            // An unset variable is kept as nullopt, which is not the same as an empty one.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Restoring in the destructor also covers a test that an ASSERT ends early, so later tests in
    // the process see the old environment.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(FileRegistryTest, HivePathsFromTheEnvironmentTheInstallationAndThePasswordDatabase) {
    ScopedEnvironment env;
    env.set("MORAVIN_HIVES", dir_.c_str());
    // No machine hive in the folder: the installation's serves.
    HivePaths p = defaultHivePaths("/opt/moravin/bin");
    // The user hive's path follows the variable although no such file exists yet. The machine hive
    // is taken from that folder only if it is there.
    EXPECT_EQ(p.user, user());
    EXPECT_EQ(p.machine, "/opt/moravin/etc/moravin/machine.reg");
    // An empty file is enough: its presence decides, not its content.
    spit(machine(), "");
    EXPECT_EQ(defaultHivePaths("/opt/moravin/bin").machine, machine());

    env.set("MORAVIN_HIVES", nullptr);
    env.set("XDG_CONFIG_HOME", "/home/u/.cfg");
    p = defaultHivePaths("/opt/moravin/bin");
    // An absolute XDG_CONFIG_HOME takes the place of the .config folder, so no .config appears in
    // the path.
    EXPECT_EQ(p.user, "/home/u/.cfg/moravin/user.reg");
    EXPECT_EQ(p.machine, "/opt/moravin/etc/moravin/machine.reg");

    // Neither variable (or only relative ones): the home folder of the password database,
    // never a shared folder.
    const struct passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    // Null clears both variables, while the empty and the relative text count as if they were not
    // set. The cast is needed because nullptr and string literals alone give the list no common
    // type.
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative"}) {
        env.set("XDG_CONFIG_HOME", home);
        env.set("HOME", home);
        EXPECT_EQ(defaultHivePaths("/opt/moravin/bin").user,
                  std::string(pw->pw_dir) + "/.config/moravin/user.reg");
    }
    // XDG_CONFIG_HOME still holds "relative" from the last round, so this also shows that an
    // unusable value there falls through to HOME.
    env.set("HOME", "/home/other");
    EXPECT_EQ(defaultHivePaths("/opt/moravin/bin").user, "/home/other/.config/moravin/user.reg");
    // A system-wide installation's machine hive is in /etc.
    EXPECT_EQ(defaultHivePaths("/usr/bin").machine, "/etc/moravin/machine.reg");
    // Only /usr itself is mapped to /etc. /usr/local keeps its own etc beside bin, as /opt/moravin
    // does.
    EXPECT_EQ(defaultHivePaths("/usr/local/bin").machine, "/usr/local/etc/moravin/machine.reg");
}

TEST_F(FileRegistryTest, AHiveThatIsNoReadableRegularFileIsReportedOnceAndNeverWaitedOn) {
    // The function plants the obstacle at the path it is given, and the problem is the part of the
    // report that differs from case to case.
    struct Case {
        const char* kind;
        std::function<void(const std::string&)> make;
        const char* problem;
    };
    const Case cases[] = {
        {"named pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "is not a regular file (it is a named pipe)"},
        {"folder", [](const std::string& p) { fs::create_directory(p); },
         "is not a regular file (it is a folder)"},
        {"device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         "is not a regular file (it is a device)"},
        {"symlink loop", [](const std::string& p) { fs::create_symlink(p, p); },
         "cannot be read (Too many levels of symbolic links)"},
        {"oversized",
         [](const std::string& p) {
             // One byte over 16 MB: (16 << 20) + 1 is 16,777,217. Growing the file by its size
             // spares writing all that data.
             spit(p, "x");
             fs::resize_file(p, (16u << 20) + 1);
         },
         "is larger than 16 MB"},
    };
    // A read that waits on the pipe or streams the device ends the test here.
    ::alarm(20);
    // The alarm is set once, so its 20 seconds are for the five cases together. Nothing here
    // handles the signal, so it would end the whole test program.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Frees the name for the next case. A link is removed itself and not followed, so
        // /dev/zero stays out of it.
        fs::remove_all(user());
        reports_.clear();
        c.make(user());
        // A new registry for each case starts with nothing reported, so each case can expect its
        // own message.
        FileRegistry r = make();
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(r.readValue(RegistryRoot::CurrentUser, kKey, "SCTime"));
        EXPECT_THROW(r.writeValue(RegistryRoot::CurrentUser, kKey, "SCTime", RegValue::string("5")),
                     RegistryWriteError);
        EXPECT_FALSE(r.createKey(RegistryRoot::CurrentUser, "Other"));
        // Three reads, a write and a key creation met the same obstacle and share one report.
        ASSERT_EQ(reports_.size(), 1u);
        EXPECT_EQ(reports_[0],
                  "The settings file \"" + user() + "\" " + c.problem +
                      ". Moravin uses its default settings and leaves the file unchanged until it "
                      "is repaired or removed.");
        // Left as it was: still no regular file, or the same large one.
        EXPECT_TRUE(!fs::is_regular_file(fs::symlink_status(user())) ||
                    fs::file_size(user()) == (16u << 20) + 1);
    }
    ::alarm(0);
}

TEST_F(FileRegistryTest, AReadOnlyHiveIsReadButNotReplaced) {
    const std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" +
                             std::string(kKey) + "]\n\"SCTime\"=\"30\"\n";
    spit(user(), text);
    ::chmod(user().c_str(), 0444);
    FileRegistry r = make();
    EXPECT_EQ(r.readValue(RegistryRoot::CurrentUser, kKey, "SCTime")->text, "30");
    // The folder stays writable, so putting a new file in place by renaming would work in spite of
    // mode 0444. The refusal has to come from the registry looking at the file's mode.
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(r.writeValue(RegistryRoot::CurrentUser, kKey, "SCTime", RegValue::string("5")),
                     RegistryWriteError);
    EXPECT_TRUE(r.createKey(RegistryRoot::CurrentUser, kKey));  // there already: nothing to write
    EXPECT_EQ(slurp(user()), text);
    // The read and the createKey that changes nothing call for no report, and the two refused
    // writes share one.
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(
        reports_[0],
        "The settings file \"" + user() +
            "\" is read-only. Moravin leaves it unchanged, so changed settings are not saved.");
}

TEST_F(FileRegistryTest, UnchangedHiveIsReadCheaplyAndAChangeInTheSameSecondIsSeen) {
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    // Builds a hive of at least 1 MB. Parsing it again for each of the 300 reads below would mean
    // going through some 300 MB of text.
    for (int i = 0; text.size() < (1u << 20); ++i)
        text += "[HKEY_CURRENT_USER\\Software\\Vendor" + std::to_string(i % 50) + "\\Product" +
                std::to_string(i) + "]\n\"Name\"=\"Product " + std::to_string(i) + "\"\n";
    // This key has to come last: the replacement further down counts back from the end of the
    // text.
    text += "[HKEY_CURRENT_USER\\" + std::string(kKey) + "]\n\"SCTime\"=\"30\"\n";
    spit(user(), text);
    FileRegistry r = make();
    // The reads of a start: each is checked against the file, none parses it again.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(r.readValue(RegistryRoot::CurrentUser, kKey, "SCTime")->text, "30");
    // Three seconds for 300 reads allow 10 milliseconds each.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));

    // Rewritten in place to the same size with its old modification time: still seen.
    struct stat before {};
    ASSERT_EQ(::stat(user().c_str(), &before), 0);
    // The text ends in 30, a quote and a line feed, so the fourth character from the end is the 3.
    // Two digits replace two, and the size stays the same.
    text.replace(text.size() - 4, 2, "45");
    spit(user(), text);
    // Size, inode and modification time now match the earlier state. The status change time cannot
    // be set by utimensat, so it still tells that the file was rewritten.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, user().c_str(), times, 0), 0);
    EXPECT_EQ(r.readValue(RegistryRoot::CurrentUser, kKey, "SCTime")->text, "45");
    // And a write by another process is read at once.
    make().writeValue(RegistryRoot::CurrentUser, kKey, "SCTime", RegValue::string("50"));
    EXPECT_EQ(r.readValue(RegistryRoot::CurrentUser, kKey, "SCTime")->text, "50");
}

TEST_F(FileRegistryTest, SymlinksPlantedBesideTheHiveAreNotFollowed) {
    const std::string victim = (dir_ / "victim").string();
    spit(victim, "precious");
    // Where the temporary file used to go under a fixed name.
    fs::create_symlink(victim, user() + ".tmp");
    FileRegistry r = make();
    // Opening a temporary file through the planted link would put the hive's text into victim.
    r.writeValue(RegistryRoot::CurrentUser, kKey, "SCTime", RegValue::string("30"));
    EXPECT_EQ(slurp(victim), "precious");
    EXPECT_EQ(r.readValue(RegistryRoot::CurrentUser, kKey, "SCTime")->text, "30");

    // A lock file that is a symlink to where a file would be created.
    const std::string planted = (dir_ / "planted").string();
    // Frees the name for the link. A file that is not there is no error for remove.
    fs::remove(user() + ".lock");
    // The link's target does not exist, so creating the lock file through it would make "planted"
    // appear, which is what the check below looks for.
    fs::create_symlink(planted, user() + ".lock");
    EXPECT_THROW(r.writeValue(RegistryRoot::CurrentUser, kKey, "SCTime", RegValue::string("40")),
                 RegistryWriteError);
    EXPECT_FALSE(fs::exists(planted));
    // The refused write changed nothing, and reading goes on while a link sits in the lock file's
    // place.
    EXPECT_EQ(r.readValue(RegistryRoot::CurrentUser, kKey, "SCTime")->text, "30");
    // The first write succeeded without a report, so the single message belongs to the lock file.
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find(user() + ".lock\" of the settings is a symbolic link"),
              std::string::npos)
        << reports_[0];
    // The temporary files are gone, whatever their names were.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_TRUE(entry.path().filename().string().find("user.reg.") != 0 ||
                    entry.path().filename() == "user.reg.tmp" ||
                    entry.path().filename() == "user.reg.lock")
            << entry.path();
}

TEST_F(FileRegistryTest, AUtf16leHiveStaysUtf16le) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=\"1\"\r\n";
    std::string wide = "\xFF\xFE";
    for (char c : text) wide += std::string{c, '\0'};
    spit(user(), wide);
    FileRegistry r = make();
    EXPECT_EQ(r.readValue(RegistryRoot::CurrentUser, "A", "v")->text, "1");
    r.writeValue(RegistryRoot::CurrentUser, "A", "W", RegValue::string("2"));
    const std::string written = slurp(user());
    // The literal contains a zero byte, so its length is given: FF FE is the mark and 57 00 the W
    // of the header.
    EXPECT_TRUE(written.starts_with(std::string("\xFF\xFEW\0", 4)));
    // New instances have nothing but the file to go by, so both the old and the added value must
    // really be in it.
    EXPECT_EQ(make().readValue(RegistryRoot::CurrentUser, "A", "V")->text, "1");
    EXPECT_EQ(make().readValue(RegistryRoot::CurrentUser, "A", "W")->text, "2");
}

TEST_F(FileRegistryTest, WithoutAHomeFolderSettingsReadAsDefaultsAndAreNotSaved) {
    // An empty path stands for having no user hive. The machine path is still given, but this test
    // does not touch it.
    FileRegistry r(std::string(), machine(),
                   [this](const std::string& m) { reports_.push_back(m); });
    EXPECT_FALSE(r.readValue(RegistryRoot::CurrentUser, kKey, "SCTime"));
    EXPECT_FALSE(r.createKey(RegistryRoot::CurrentUser, kKey));
    EXPECT_THROW(r.writeValue(RegistryRoot::CurrentUser, kKey, "SCTime", RegValue::string("5")),
                 RegistryWriteError);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("no home folder"), std::string::npos);
    // Nothing was created on the way, not even a lock file.
    EXPECT_TRUE(fs::is_empty(dir_));
}
