/*
 * Runs the HEIF decoder program as a child process and turns the messages on its pipe into a
 * picture or an exception. The child gets the picture file as its standard input and the pipe's
 * write end as its standard output, while the read loop takes one tagged message at a time against
 * a deadline, which the size message replaces with one scaled to the pixel count. When the pipe
 * ends or the deadline passes, a callback asks the process object for the child's wait status and
 * throws the reason. That object and the descriptor holders clean up in their destructors, so
 * returns and exceptions share one path.
 */
#include "imaging/heif_isolated_decode.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "imaging/heif_decoder_messages.h"
#include "imaging/picture_buffer.h"

extern char** environ;

namespace moravin {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for the decoder looks whether it is still wanted.
constexpr int kCancelCheckMilliseconds = 20;

[[noreturn]] void fail(std::int32_t number, const std::string& what) {
    throw PictureBufferError(number, what);
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A copy of `fd` numbered 3 or above, closed in any program started later.
Descriptor highCopy(int fd) {
    // A failed copy gives -1, which the holder keeps as "nothing to close", so callers must test
    // get().
    return Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

// The running decoder; killed and reaped when this goes, whatever it is doing.
class DecoderProcess {
public:
    explicit DecoderProcess(pid_t pid) : pid_(pid) {}
    ~DecoderProcess() {
        // Once endedBy has reaped the child, pid_ is -1. It must not be signalled then: kill(-1)
        // reaches every process this user may signal, and the old number may belong to another
        // process by now.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    // Its wait status once it has ended, waiting until `deadline` at most.
    std::optional<int> endedBy(Clock::time_point deadline, const DecodeCancel& cancel) {
        for (;;) {
            cancel.throwIfRaised();
            int status = 0;
            // WNOHANG gives 0 while the child still runs, which falls through to the deadline
            // check and a short sleep.
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return status;
            }
            if (done < 0 && errno != EINTR) return std::nullopt;
            // Checked after waitpid, so a child that has already ended is still reported when the
            // deadline has passed.
            if (Clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    pid_t pid_;
};

enum class Got { All, Ended, TooLate };

// The read end of the decoder's pipe, read against a deadline.
class DecoderPipe {
public:
    DecoderPipe(int fd, Clock::time_point deadline, const DecodeCancel& cancel)
        : fd_(fd), deadline_(deadline), cancel_(cancel) {}

    void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }
    Clock::time_point deadline() const { return deadline_; }

    // Fills the whole target, however many pieces the pipe delivers it in. A size of 0 gives All
    // at once, without looking at the cancel or the deadline, as for a FAIL message with an empty
    // text.
    Got read(void* target, std::size_t size) {
        auto* out = static_cast<char*>(target);
        while (size > 0) {
            cancel_.throwIfRaised();
            // The cast drops fractions, so less than one millisecond left counts as too late.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now())
                    .count();
            if (left <= 0) return Got::TooLate;
            pollfd wait{fd_, POLLIN, 0};
            // With 3000 ms left this waits 20 ms, with 7 ms left only 7, so neither a cancel nor
            // the deadline is noticed much late.
            const int ready =
                ::poll(&wait, 1, int(std::min<long long>(left, kCancelCheckMilliseconds)));
            if (ready < 0 && errno != EINTR) return Got::Ended;
            if (ready <= 0) continue;
            // After poll this returns what is there, without waiting for the full size. A closed
            // pipe also wakes poll, and the read then gives 0, which means Ended.
            const ssize_t n = ::read(fd_, out, size);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return Got::Ended;
            out += n;
            size -= std::size_t(n);
        }
        return Got::All;
    }

    template <typename Number>
    Got number(Number& value) {
        return read(&value, sizeof value);
    }

private:
    int fd_;
    Clock::time_point deadline_;
    // Held by reference: the cancel must outlive the pipe object.
    const DecodeCancel& cancel_;
};

pid_t startDecoder(const std::string& decoderPath, int input, int output) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        fail(picture_error::OutOfMemory, "no memory for the picture");
    // The copies made by dup2 do not inherit close-on-exec, so 0 and 1 stay open in the decoder
    // while the originals close there.
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    std::string name = kHeifDecoderName;
    char* argv[] = {name.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno.
    const int error = ::posix_spawn(&pid, decoderPath.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        fail(picture_error::UnsupportedCompression,
             "the HEIF decoder " + decoderPath + " cannot be started: " + std::strerror(error));
    return pid;
}

// Why the decoder gave no answer: its end, told from its wait status.
[[noreturn]] void failSilent(DecoderProcess& process, Got got, Clock::time_point deadline,
                             const DecodeCancel& cancel) {
    if (got == Got::TooLate)
        fail(picture_error::CorruptData, "the HEIF picture took too long to decode");
    // Its output has ended, so it is ending; a decoder that lingers is killed all the same.
    const std::optional<int> status =
        process.endedBy(std::min(deadline, Clock::now() + std::chrono::seconds(2)), cancel);
    if (status && WIFSIGNALED(*status))
        fail(picture_error::CorruptData, "the HEIF decoder failed on the picture (signal " +
                                             std::to_string(WTERMSIG(*status)) + ")");
    // Reached when the decoder exited by itself, or when no wait status could be had in time.
    fail(picture_error::CorruptData, "the HEIF decoder ended without a picture");
}

void checkSize(std::uint32_t width, std::uint32_t height) {
    // The upper bound keeps the later casts to int from turning negative.
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
        fail(picture_error::CorruptData, "the HEIF decoder gave no picture size");
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass, while two sides of
    // at most 2^31 - 1 cannot overflow here.
    if (std::int64_t(width) * height > kMaxPicturePixels)
        fail(picture_error::TooLarge, "picture above the pixel limit");
}

// What the decoder may report as it is; anything else, its running out of memory too (its
// limit is far below what the program may have), counts as a damaged picture.
bool isPictureError(std::int32_t number) {
    for (std::int32_t known :
         {picture_error::NotThisFormat, picture_error::CannotOpen, picture_error::TooLarge,
          picture_error::CorruptData, picture_error::UnsupportedCompression})
        if (number == known) return true;
    return false;
}

}  // namespace

std::string HeifDecoderPath() {
    // A variable set to nothing counts as unset.
    if (const char* chosen = std::getenv("MORAVIN_HEIF_DECODER"); chosen && *chosen) return chosen;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Never a name relative to the working folder, which could start any file of that name.
    if (error || !program.is_absolute()) return {};
    return (program.parent_path() / kHeifDecoderName).string();
}

HeifPicture DecodeHeifWithDecoder(const RegularFile& file, const std::string& decoderPath,
                                  const HeifDecoderTimes& times, const DecodeCancel& cancel) {
    // Both numbered 3 or above, so that placing one as the decoder's 0 or 1 never overwrites the
    // other.
    const Descriptor input = highCopy(file.fd());
    int ends[2];
    // O_CLOEXEC is set as the pipe is made, so a program started meanwhile by another thread
    // cannot inherit the write end and hold the pipe open.
    if (input.get() < 0 || ::pipe2(ends, O_CLOEXEC) != 0)
        fail(picture_error::CannotOpen, std::strerror(errno));
    const Descriptor reading(ends[0]);
    // The first write end closes when the lambda returns, leaving the high-numbered copy as the
    // only one.
    Descriptor output = [&] {
        const Descriptor writeEnd(ends[1]);
        return highCopy(writeEnd.get());
    }();
    if (output.get() < 0) fail(picture_error::CannotOpen, std::strerror(errno));

    // Declared after the descriptors, so it is destroyed first: the decoder is gone before the
    // read end closes.
    DecoderProcess process(startDecoder(decoderPath, input.get(), output.get()));
    // If this process kept a write end, the pipe would not end when the decoder dies, and a crash
    // would look like a timeout.
    output.reset();  // the decoder holds the only write end now

    return ReadHeifDecoderReply(reading.get(), times, cancel,
                                [&](bool tooLate, std::chrono::steady_clock::time_point deadline) {
                                    failSilent(process, tooLate ? Got::TooLate : Got::Ended,
                                               deadline, cancel);
                                });
}

HeifPicture ReadHeifDecoderReply(int fd, const HeifDecoderTimes& times, const DecodeCancel& cancel,
                                 const SilentDecoder& silent) {
    DecoderPipe pipe(fd, Clock::now() + times.toSize, cancel);
    const auto expect = [&](Got got) {
        if (got == Got::All) return;
        silent(got == Got::TooLate, pipe.deadline());
        // Reached only if silent returns instead of throwing; going on would use bytes that were
        // not read.
        fail(picture_error::CorruptData, "the HEIF decoder ended without a picture");
    };
    std::optional<std::pair<std::uint32_t, std::uint32_t>> announced;
    for (;;) {
        char tag[4];
        expect(pipe.read(tag, sizeof tag));
        std::uint32_t width = 0, height = 0;
        // A second SIZE fails this test and ends as nonsense, so the deadline can be extended only
        // once.
        if (std::memcmp(tag, "SIZE", 4) == 0 && !announced) {
            expect(pipe.number(width));
            expect(pipe.number(height));
            checkSize(width, height);
            announced.emplace(width, height);
            // With the default times, 4000 x 3000 is 12 megapixels: 3 s plus 12 x 250 ms gives 6 s
            // from now, for decoding and for sending the pixels.
            const double megapixels = double(width) * height / 1e6;
            pipe.setDeadline(
                Clock::now() + times.toPixels +
                std::chrono::duration_cast<Clock::duration>(times.perMegapixel * megapixels));
        } else if (std::memcmp(tag, "PICT", 4) == 0) {
            std::uint32_t alpha = 0;
            expect(pipe.number(width));
            expect(pipe.number(height));
            expect(pipe.number(alpha));
            checkSize(width, height);
            // PICT may come without a SIZE before it, still under the first deadline; after a SIZE
            // both sides must match it.
            if (alpha > 1 || (announced && *announced != std::pair(width, height)))
                fail(picture_error::CorruptData, "the HEIF decoder gave a picture of another size");
            HeifPicture out;
            out.image = QImage(int(width), int(height),
                               alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            if (out.image.isNull()) fail(picture_error::OutOfMemory, "no memory for the picture");
            const std::size_t row = std::size_t(width) * sizeof(QRgb);
            // The pixels arrive without gaps between rows, and going through scanLine keeps this
            // independent of the image's own row stride.
            for (int y = 0; y < int(height); ++y) expect(pipe.read(out.image.scanLine(y), row));
            out.width = int(width);
            out.height = int(height);
            return out;
        } else if (std::memcmp(tag, "FAIL", 4) == 0) {
            std::int32_t number = 0;
            std::uint32_t length = 0;
            expect(pipe.number(number));
            expect(pipe.number(length));
            // Tested before the string is made, so a wrong length cannot ask for up to 4 GB.
            if (length > kMaxHeifDecoderText)
                fail(picture_error::CorruptData, "the HEIF decoder answered nonsense");
            std::string what(length, '\0');
            expect(pipe.read(what.data(), length));
            // A number outside the known list is replaced, but the decoder's text is kept.
            fail(isPictureError(number) ? number : picture_error::CorruptData, what);
        } else {
            fail(picture_error::CorruptData, "the HEIF decoder answered nonsense");
        }
    }
}

}  // namespace moravin
