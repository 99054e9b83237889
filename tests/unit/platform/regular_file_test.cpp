// Files from outside: only regular files are opened, never blocking, and reads keep their bound.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/regular_file.h"

using namespace moravin;
namespace fs = std::filesystem;

namespace {

// Opens paths of several kinds and checks that only regular files get through, each refusal
// carrying its own error, and that whole-file reads respect a byte limit. The fixture gives every
// test a fresh directory and deletes it afterwards, so tests share no files. Each test first
// builds what it needs there, then goes through RegularFile, openRegularQFile or readRegularFile.
class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/moravin-regular-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(RegularFileTest, RefusesEverythingButARegularFileWithoutBlocking) {
    std::ofstream(path("plain")) << "0123456789";
    // Nobody ever opens this pipe for writing, so a plain blocking open for reading would wait
    // forever.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    fs::create_directory(path("folder"));
    fs::create_symlink(path("plain"), path("link"));

    struct Case {
        std::string path;
        FileOpenError expected;
    } cases[] = {
        {path("plain"), FileOpenError::None},
        {path("link"), FileOpenError::None},  // a link to a regular file is that file
        {path("fifo"), FileOpenError::NotRegular},
        {path("folder"), FileOpenError::NotRegular},
        {"/dev/zero", FileOpenError::NotRegular},
        {"/dev/null", FileOpenError::NotRegular},
        {path("absent"), FileOpenError::Missing},
        {path("plain") + "/below", FileOpenError::Missing},
    };
    // The clock covers all eight paths through both ways of opening, so a brief stall on one of
    // them also fails the test.
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        const RegularFile file = RegularFile::open(c.path);
        EXPECT_EQ(file.error(), c.expected) << c.path;
        EXPECT_EQ(file.isOpen(), c.expected == FileOpenError::None) << c.path;
        EXPECT_EQ(openRegularQFile(c.path) != nullptr, c.expected == FileOpenError::None) << c.path;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(RegularFileTest, ReadsWholeFilesWithinTheirBound) {
    std::ofstream(path("plain")) << "0123456789";
    std::string out;
    EXPECT_EQ(readRegularFile(path("plain"), 10, out), FileOpenError::None);
    EXPECT_EQ(out, "0123456789");
    // Ten bytes against a limit of nine: the read is refused, and the text left in out by the read
    // before must be gone.
    EXPECT_EQ(readRegularFile(path("plain"), 9, out), FileOpenError::TooLarge);
    EXPECT_TRUE(out.empty());
    // This device never reaches an end, so the refusal has to come from its kind and not from
    // counting bytes.
    EXPECT_EQ(readRegularFile("/dev/zero", 1 << 20, out), FileOpenError::NotRegular);

    const std::unique_ptr<QFile> file = openRegularQFile(path("plain"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->readAll(), QByteArray("0123456789"));
}

TEST_F(RegularFileTest, AnUnreadableFileIsAFailureNotAbsence) {
    // Root passes permission checks, so mode 0 would not make the open fail.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    std::ofstream(path("secret")) << "x";
    ::chmod(path("secret").c_str(), 0);
    EXPECT_EQ(RegularFile::open(path("secret")).error(), FileOpenError::Failed);
}

}  // namespace
