// The private temporary folder in the user's cache: where it is, how it is made, and the
// folders it refuses.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/linux/linux_services.h"
#include "platform/linux/user_folders.h"

using namespace moravin;
namespace fs = std::filesystem;

namespace {

// Sets or unsets an environment variable for the test's life.
class ScopedEnv {
public:
    // A null value unsets the variable instead of setting it.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string at once, because the setenv that follows may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty old_ means the variable was not set before, which is restored by unsetting it; a
    // variable set to an empty text is set to that again.
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/moravin-tempfolder-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string at(const char* name) const { return (root_ / name).string(); }
    // Uses lstat so that a symlink reports its own mode and not its target's. A path that cannot
    // be read gives 0, which no expected mode here equals. The mask keeps the setuid, setgid and
    // sticky bits too, so a stray one would break a comparison with 0700.
    static unsigned mode(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    fs::path root_;
};

TEST_F(TempFolderTest, LivesInTheUsersCacheAndIsMadePrivate) {
    {
        // Neither cache nor deep exists yet, and the trailing slash must not turn into a double
        // one in the result.
        ScopedEnv cache("XDG_CACHE_HOME", at("cache/deep/").c_str());
        EXPECT_EQ(privateTempFolder(), at("cache/deep") + "/moravin");
        EXPECT_EQ(mode(at("cache/deep/moravin")), 0700u);
        EXPECT_EQ(mode(at("cache/deep")), 0700u) << "a missing cache folder is made private too";
    }
    {
        ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
        ScopedEnv home("HOME", at("home").c_str());
        EXPECT_EQ(privateTempFolder(), at("home") + "/.cache/moravin");
        // One of the user's own that others may enter is narrowed.
        ::chmod(at("home/.cache/moravin").c_str(), 0755);
        EXPECT_EQ(privateTempFolder(), at("home") + "/.cache/moravin");
        EXPECT_EQ(mode(at("home/.cache/moravin")), 0700u);
    }
    {
        // No HOME: the password database names the home folder.
        ScopedEnv cache("XDG_CACHE_HOME", nullptr);
        // With both variables gone, the expected path lies in the real home of whoever runs the
        // test, not under root_.
        ScopedEnv home("HOME", nullptr);
        const struct passwd* entry = ::getpwuid(::geteuid());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(homeFolder(), entry->pw_dir);
        EXPECT_EQ(privateTempFolder(), std::string(entry->pw_dir) + "/.cache/moravin");
    }
}

TEST_F(TempFolderTest, RefusesALinkAFileAndSomeoneElsesFolder) {
    // The cache folder is root_ itself, which exists, so the name moravin directly below it is
    // what gets refused. Each case puts something else at that name and removes it before the
    // next.
    ScopedEnv cache("XDG_CACHE_HOME", root_.c_str());
    fs::create_directory(at("elsewhere"));
    // The target is an ordinary folder of the user's own, so the link is the only reason to
    // refuse.
    fs::create_directory_symlink(at("elsewhere"), at("moravin"));
    EXPECT_EQ(privateTempFolder(), "") << "a symlink at the name";
    fs::remove(at("moravin"));

    std::ofstream(at("moravin")) << "x";
    EXPECT_EQ(privateTempFolder(), "") << "a file at the name";
    fs::remove(at("moravin"));

    fs::create_directory(at("moravin"));
    // The link and file cases have already run here; the skip drops only the case that needs
    // chown.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    // Mode 0700 is what the folder should have, which leaves its owner as the only thing wrong
    // with it.
    ASSERT_EQ(::chown(at("moravin").c_str(), 65534, 65534), 0);
    ::chmod(at("moravin").c_str(), 0700);
    EXPECT_EQ(privateTempFolder(), "") << "someone else's folder";
}

}  // namespace

// Each row is a whole file text and the folder expected from it, with /home/ann as home. $HOME is
// expanded, a trailing slash dropped and an escaped quote unescaped; of two assignments the later
// wins, so a then b gives /home/ann/b. $HOMEWORK/x gives nothing, since $HOME must be the whole
// variable name and not just its beginning.
TEST(UserPicturesFolder, IsXdgPicturesDirOfUserDirsAsTheShellReadsIt) {
    struct Case {
        const char* text;
        const char* folder;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/ann/Pictures"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "/home/ann/Bilder"},
        {"  XDG_PICTURES_DIR=\"/srv/photos/\"", "/srv/photos"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Best\\\" Photos\"\n", "/home/ann/My \"Best\" Photos"},
        {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/ann/b"},
        // None set: the home folder itself, a relative path, an unclosed quote, a comment.
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},
        {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\n", ""},
        {"#XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PicturesFolderInUserDirs(c.text, "/home/ann"), c.folder) << c.text;
}
