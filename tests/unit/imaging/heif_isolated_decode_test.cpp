// HEIF pictures decoded in the decoder process: the real decoder gives the pictures the
// in-process decode gives, and a decoder that crashes, hangs, lies about sizes or answers
// nonsense costs only the picture, refused with the right error, on time.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/heif_decoder_messages.h"
#include "imaging/heif_isolated_decode.h"
#include "imaging/heif_pictures.h"
#include "imaging/picture_buffer.h"

using namespace moravin;
using namespace std::chrono_literals;

namespace {

std::string fixture(const char* name) {
    return std::string(MORAVIN_TEST_DATA) + "/images/" + name;
}

// Appends the value's bytes as they lie in memory, so the argument's type fixes the field width
// and the byte order is the host's. Callers cast plain numbers for this reason: std::uint32_t(8)
// adds four bytes.
template <typename Number>
void put(std::string& out, Number value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A decoder that writes `reply` and then runs `then` (shell).
std::string fakeDecoder(const std::string& name, const std::string& reply,
                        const std::string& then = "") {
    // Each reply byte becomes a backslash and three octal digits, so zeros, quotes and percent
    // signs pass unchanged through the single-quoted shell string and through printf. The 'S' of
    // SIZE, 0x53, is written as \123.
    std::string escaped;
    // Taken as unsigned char, a byte of 0x80 or more stays three octal digits (0xff gives \377); a
    // negative char would widen to a long octal number and be cut off by the buffer.
    for (unsigned char c : reply) {
        char octal[6];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        escaped += octal;
    }
    // Named for this process: the sanitizer build's run of these tests may be going on beside it.
    const std::string path = ::testing::TempDir() + "/" + name + "-" + std::to_string(::getpid());
    // The stream is a temporary, flushed and closed at the end of this statement, so the script is
    // complete before anything runs it.
    std::ofstream(path) << "#!/bin/sh\nprintf '" << escaped << "'\n" << then << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string sizeMessage(std::uint32_t width, std::uint32_t height) {
    std::string m = "SIZE";
    put(m, width);
    put(m, height);
    return m;
}

std::string pictureHeader(std::uint32_t width, std::uint32_t height, std::uint32_t alpha) {
    std::string m = "PICT";
    put(m, width);
    put(m, height);
    put(m, alpha);
    return m;
}

// The length field counts the text alone, not the tag or the two numbers before it.
std::string failure(std::int32_t number, const std::string& what) {
    std::string m = "FAIL";
    put(m, number);
    put(m, std::uint32_t(what.size()));
    return m + what;
}

// The in-process decode is the reference, so no stored pixels are needed. Size and format are
// compared apart from the image so that a mismatch shows which of them differs.
TEST(HeifIsolatedDecode, TheDecoderGivesThePicturesOfTheInProcessDecode) {
    for (const char* name : {"heic_colour.heic", "heic_alpha.heic"}) {
        const RegularFile file = RegularFile::open(fixture(name));
        const HeifPicture here = DecodeHeif(file);
        const HeifPicture there = DecodeHeifIsolated(file);
        EXPECT_EQ(there.width, here.width) << name;
        EXPECT_EQ(there.height, here.height) << name;
        EXPECT_EQ(there.image.format(), here.image.format()) << name;
        EXPECT_TRUE(there.image == here.image) << name;
    }
    // A file the item check refuses is refused there as corrupt, with the check's reason.
    try {
        DecodeHeifIsolated(RegularFile::open(std::string(MORAVIN_TEST_DATA) +
                                             "/fuzz-regressions/heif/iden-of-a-non-picture.heic"));
        ADD_FAILURE() << "decoded";
    } catch (const PictureBufferError& error) {
        EXPECT_EQ(error.number(), picture_error::CorruptData);
        EXPECT_NE(std::string(error.what()).find("not a picture"), std::string::npos)
            << error.what();
    }
}

TEST(HeifIsolatedDecode, ADecoderThatFailsCostsOnlyThePicture) {
    const RegularFile file = RegularFile::open(fixture("heic_colour.heic"));
    // Short waits let the stalling cases finish quickly, although their scripts sleep for 30
    // seconds.
    const HeifDecoderTimes quick{300ms, 300ms, 0ms};
    // A complete answer for a 2 x 1 picture: the header, then two 32-bit pixels. The second,
    // 0xff405060, is the one looked up at (1, 0) after a successful decode.
    std::string twoPixels = pictureHeader(2, 1, 0);
    put(twoPixels, std::uint32_t(0xff102030));
    put(twoPixels, std::uint32_t(0xff405060));
    struct Case {
        const char* name;
        std::string reply;
        std::string then;
        std::int32_t error;  // 0: decodes
        const char* what;
    };
    // The expected text tells apart failures that share an error number. A 2 x 2 picture needs 16
    // bytes of pixels; after 8, a decoder that sleeps gives "took too long" and one that exits
    // gives "ended without a picture". Where an impossible claim is followed by a sleep, the text
    // names the claim and not the time, so the claim must be refused without waiting for the data
    // it promises.
    const std::vector<Case> cases = {
        {"answers", sizeMessage(2, 1) + twoPixels, "", 0, ""},
        {"crashes", "", "kill -SEGV $$", picture_error::CorruptData, "signal 11"},
        {"aborts once the size is known", sizeMessage(37, 23), "kill -ABRT $$",
         picture_error::CorruptData, "signal 6"},
        {"hangs", "", "exec sleep 30", picture_error::CorruptData, "took too long"},
        {"hangs while decoding", sizeMessage(37, 23), "exec sleep 30", picture_error::CorruptData,
         "took too long"},
        {"hangs after half the pixels", pictureHeader(2, 2, 0) + std::string(8, '\0'),
         "exec sleep 30", picture_error::CorruptData, "took too long"},
        {"ends after half the pixels", pictureHeader(2, 2, 0) + std::string(8, '\0'), "",
         picture_error::CorruptData, "ended without a picture"},
        {"ends silently", "", "exit 0", picture_error::CorruptData, "ended without a picture"},
        {"claims a picture above the limit", pictureHeader(100000, 100000, 0), "exec sleep 30",
         picture_error::TooLarge, "pixel limit"},
        {"announces a size above the limit", sizeMessage(0xffffffffu, 2), "exec sleep 30",
         picture_error::CorruptData, "no picture size"},
        {"gives another size than it announced", sizeMessage(3, 1) + twoPixels, "",
         picture_error::CorruptData, "another size"},
        {"answers nonsense", "HELO", "", picture_error::CorruptData, "nonsense"},
        {"tells of a codec it lacks",
         failure(picture_error::UnsupportedCompression, "no AV1 codec"), "",
         picture_error::UnsupportedCompression, "no AV1 codec"},
        {"tells of an error of no kind known", failure(77, "odd"), "", picture_error::CorruptData,
         "odd"},
        // Its memory limit is far below the program's: running out there is a damaged file.
        {"runs out of its memory", failure(picture_error::OutOfMemory, "no memory"), "",
         picture_error::CorruptData, "no memory"},
        {"tells of a text too long",
         [] {
             // Built by hand because failure() writes the true length: this one promises 1 GiB of
             // text and sends none.
             std::string m = "FAIL";
             put(m, picture_error::CorruptData);
             put(m, std::uint32_t(1) << 30);
             return m;
         }(),
         "exec sleep 30", picture_error::CorruptData, "nonsense"},
    };
    int index = 0;
    for (const Case& c : cases) {
        // The index gives each case its own script file, as the case names contain spaces.
        const std::string decoder =
            fakeDecoder("decoder" + std::to_string(index++), c.reply, c.then);
        const auto started = std::chrono::steady_clock::now();
        try {
            const HeifPicture picture = DecodeHeifWithDecoder(file, decoder, quick);
            // Reaching this line is right just for the case whose error is 0; for the others it
            // reports that a bad answer was accepted.
            EXPECT_EQ(c.error, 0) << c.name << " decoded";
            EXPECT_EQ(picture.image.size(), QSize(2, 1)) << c.name;
            EXPECT_EQ(picture.image.pixel(1, 0), 0xff405060u) << c.name;
        } catch (const PictureBufferError& error) {
            EXPECT_EQ(error.number(), c.error) << c.name << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(c.what), std::string::npos)
                << c.name << ": " << error.what();
        }
        // Checked after both outcomes. Five seconds is far below the scripts' 30-second sleep, so
        // a decoder that was waited out would show here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.name;
    }
}

// A wait for a decoder that has announced a huge picture and stalls ends as soon as the decode
// is no longer wanted, and the decoder is killed and reaped.
TEST(HeifIsolatedDecode, ACancelEndsTheWaitForAStalledDecoder) {
    const RegularFile file = RegularFile::open(fixture("heic_colour.heic"));
    // Of this process: the sanitizer build's run of this test may be going on beside it.
    const std::string pidFile =
        ::testing::TempDir() + "/stalled-decoder-" + std::to_string(::getpid()) + ".pid";
    // A file left by an earlier process with the same number would make the thread believe the
    // decoder had already started.
    std::filesystem::remove(pidFile);
    // The shell writes its own process number and then becomes sleep through exec, so the number
    // in the file stays that of the process to be killed.
    const std::string decoder = fakeDecoder("stalls", sizeMessage(10000, 10000),
                                            "echo $$ > " + pidFile + "; exec sleep 60");
    const DecodeCancel cancel = DecodeCancel::Make();
    // The cancel comes once the decoder is running and has stalled, however slowly it started.
    std::atomic<std::chrono::steady_clock::time_point> raised{};
    // The decode below blocks this thread, so the cancel has to come from another one, started
    // beforehand.
    std::thread later([&] {
        // If the script never starts, the loop gives up after 10 seconds and still raises the
        // cancel, so the thread can be joined.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!std::filesystem::exists(pidFile) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(100ms);
        // Noted before the raise, so the measured delay includes the raise itself.
        raised = std::chrono::steady_clock::now();
        cancel.raise();
    });
    try {
        DecodeHeifWithDecoder(file, decoder, {}, cancel);
        ADD_FAILURE() << "decoded";
    } catch (const PictureBufferError& error) {
        EXPECT_EQ(error.number(), picture_error::LoadAbandoned) << error.what();
    }
    // Taken before the join, so that the other thread's ending does not count towards the 300 ms.
    const auto ended = std::chrono::steady_clock::now();
    later.join();
    EXPECT_LT(ended - raised.load(), 300ms);
    int pid = 0;
    std::ifstream(pidFile) >> pid;
    // A file that could not be read leaves 0 here, and kill with process 0 would address the
    // test's own process group.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and just asks whether the process exists. It succeeds for a dead but
    // unreaped child too, so a failure shows that the decoder was both killed and waited for.
    EXPECT_NE(::kill(pid, 0), 0) << "the decoder was left running or unreaped";
}

// The decoder process cannot take more than its limit: an allocation beyond it fails there.
TEST(HeifIsolatedDecode, TheDecoderProcessHasAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no room for a data limit";
#endif
    // The limit is set in a child because it would otherwise hold for the rest of the test
    // program. The child's exit code carries the result: 0 when the allocation was refused, 1 when
    // it was granted, 2 when the limit could not be set.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!LimitProcessMemory(std::uint64_t(256) << 20)) ::_exit(2);
        // 512 MiB is asked for under a limit of 256 MiB, so the request cannot fit whatever the
        // child already holds.
        void* big = std::malloc(std::size_t(512) << 20);
        ::_exit(big == nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the allocation beyond the limit was granted";
    // At four bytes a pixel, 100 megapixels take 400 MB for the finished picture alone; the limit
    // must be at least 1 GiB.
    EXPECT_GE(kHeifDecoderMemoryLimit, std::uint64_t(1) << 30) << "room for a 100-megapixel photo";
}

// Every file the fuzzer found aborting, hanging, leaking or taking gigabytes inside libheif or a
// codec is refused to the program, quickly.
TEST(HeifIsolatedDecode, FilesTheFuzzerFoundAreRefused) {
    const QDir dir(QString(MORAVIN_TEST_DATA) + "/fuzz-regressions/heif");
    const QStringList names = dir.entryList({"*.heic", "*.avif"}, QDir::Files);
    // A missing or empty directory gives an empty list, and the loop would then pass without
    // testing anything.
    ASSERT_GE(names.size(), 3);
    for (const QString& name : names) {
        const std::string path = dir.filePath(name).toStdString();
        const auto started = std::chrono::steady_clock::now();
        try {
            DecodeHeifIsolated(RegularFile::open(path));
            ADD_FAILURE() << path << " decoded";
        } catch (const PictureBufferError& error) {
            // The file name chooses the expected error: a new sample refused for its size needs
            // "above-the-pixel-limit" in its name, or CorruptData is expected of it.
            EXPECT_EQ(error.number(), name.contains("above-the-pixel-limit")
                                          ? picture_error::TooLarge
                                          : picture_error::CorruptData)
                << path << ": " << error.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << path;
    }
}

TEST(HeifIsolatedDecode, TheDecoderReadsThePictureFromItsStandardInput) {
    const RegularFile file = RegularFile::open(fixture("heic_colour.heic"));
    // The header promises eight bytes of text but holds none; the script's head command supplies
    // them by copying the first eight bytes of its standard input. The error text therefore shows
    // what the decoder was given to read.
    std::string head = "FAIL";
    put(head, picture_error::CorruptData);
    put(head, std::uint32_t(8));
    try {
        DecodeHeifWithDecoder(file, fakeDecoder("echo", head, "head -c 8"));
        ADD_FAILURE() << "decoded";
    } catch (const PictureBufferError& error) {
        // The lengths are explicit because the text begins with zero bytes, which would end a C
        // string. The literal is split because the f of ftyp is a hex digit and would be read as
        // part of \x18.
        EXPECT_EQ(std::string(error.what(), 8), std::string("\0\0\0\x18"
                                                            "ftyp",
                                                            8));
    }
    // A decoder that cannot be started is reported as UnsupportedCompression, unlike one that
    // crashes, so the picture itself is not called damaged.
    try {
        DecodeHeifWithDecoder(file, ::testing::TempDir() + "/no-such-decoder");
        ADD_FAILURE() << "decoded";
    } catch (const PictureBufferError& error) {
        EXPECT_EQ(error.number(), picture_error::UnsupportedCompression);
        EXPECT_NE(std::string(error.what()).find("cannot be started"), std::string::npos)
            << error.what();
    }
}

}  // namespace
