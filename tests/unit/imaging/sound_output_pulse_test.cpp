// The real sound output heard on a PulseAudio null sink: the test command runs a daemon of its
// own (PULSE_SERVER) and this test records the sink's monitor while the program's sound code
// plays, then looks for samples that are not silence, and for how long they last.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <pulse/simple.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/sound_player.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/linux_sound_output.h"

namespace moravin {
namespace {

const std::string kSounds = std::string(MORAVIN_TEST_DATA) + "/sounds/";

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "sound_output_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The fake desktop with the real sound output.
class AudiblePlatform : public FakePlatform {
public:
    SoundOutput& soundOutput() override { return sound; }
    LinuxSoundOutput sound;
};

void runEventLoop(int milliseconds, const std::function<bool()>& until = {}) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds && !(until && until())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Mono 16-bit samples from the null sink's monitor, read by a thread of this test in 10 ms
// pieces (the monitor delivers silence while nothing plays), so that nothing is lost when the
// recording ends.
class MonitorRecording {
public:
    MonitorRecording() {
        const char* sink = std::getenv("MORAVIN_TEST_SINK");
        const std::string monitor = std::string(sink && *sink ? sink : "moravin_null") + ".monitor";
        const pa_sample_spec format{PA_SAMPLE_S16LE, 44100, 1};
        const pa_buffer_attr attributes{~0u, ~0u, ~0u, ~0u, kPiece * 2};
        int error = 0;
        stream_ = pa_simple_new(nullptr, "moravin test", PA_STREAM_RECORD, monitor.c_str(),
                                "monitor", &format, nullptr, &attributes, &error);
        if (!stream_) return;
        reader_ = std::thread([this] {
            std::int16_t piece[kPiece];
            int error = 0;
            while (!stop_ && pa_simple_read(stream_, piece, sizeof piece, &error) == 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                samples_.insert(samples_.end(), piece, piece + kPiece);
            }
        });
    }
    ~MonitorRecording() { stop(); }
    bool started() const { return stream_ != nullptr; }
    std::vector<std::int16_t> stop() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (stream_) pa_simple_free(stream_);
        stream_ = nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }

private:
    static constexpr std::uint32_t kPiece = 441;
    pa_simple* stream_ = nullptr;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::int16_t> samples_;
};

int peak(const std::vector<std::int16_t>& samples) {
    int most = 0;
    for (std::int16_t s : samples) most = std::max(most, std::abs(int{s}));
    return most;
}

// Seconds of sound: the 10 ms stretches whose loudest sample is above the level.
double audibleSeconds(const std::vector<std::int16_t>& samples, int level) {
    constexpr std::size_t kStretch = 441;
    int stretches = 0;
    for (std::size_t at = 0; at + kStretch <= samples.size(); at += kStretch)
        if (peak({samples.begin() + static_cast<std::ptrdiff_t>(at),
                  samples.begin() + static_cast<std::ptrdiff_t>(at + kStretch)}) > level)
            ++stretches;
    return stretches * 0.01;
}

class SoundOutputPulseTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP()
                << "PULSE_SERVER is not set: no PulseAudio daemon with a null sink to record "
                   "(scripts/test starts one)";
        application();
    }

    // Records the monitor while PlaySoundFile plays path; the loop runs until `until` or the time
    // is up.
    std::vector<std::int16_t> recordWhilePlaying(const std::string& path, int milliseconds,
                                                 const std::function<bool()>& until = {}) {
        MonitorRecording recording;
        EXPECT_TRUE(recording.started()) << "no recording from the null sink's monitor";
        // A fresh recording of an idle monitor delivers little at first: let it settle.
        runEventLoop(1000);
        PlaySoundFile(platform, path, 0x77);
        runEventLoop(milliseconds, until);
        runEventLoop(300);
        return recording.stop();
    }

    AudiblePlatform platform;
};

TEST_F(SoundOutputPulseTest, WaveSamplesArriveOnTheSink) {
    const auto samples = recordWhilePlaying(kSounds + "tone.wav", 1500);
    EXPECT_GT(peak(samples), 3000)
        << "a half-scale 440 Hz tone was played; samples: " << samples.size();
    EXPECT_GE(audibleSeconds(samples, 1000), 0.57) << "all of its 0.6 seconds arrived, the end too";
}

TEST_F(SoundOutputPulseTest, MidiSamplesArriveAndTheEndIsNoticed) {
    std::vector<std::pair<std::string, WindowHandle>> notices;
    platform.sound.setNoticeHandler([&](const std::string& alias, WindowHandle window) {
        notices.emplace_back(alias, window);
    });
    const auto samples =
        recordWhilePlaying(kSounds + "tone.mid", 8000, [&] { return !notices.empty(); });
    // As loud as the WAV sounds beside them: within 6 dB of full scale, and never clipped.
    EXPECT_GT(peak(samples), 16422) << "two piano notes were played; samples: " << samples.size();
    EXPECT_LT(peak(samples), 32000);
    EXPECT_GT(audibleSeconds(samples, 100), 0.9) << "they are held for a second, then fade";
    EXPECT_EQ(notices, (std::vector<std::pair<std::string, WindowHandle>>{{kMidiAlias, 0x77}}));

    // The next file, a RIFF MIDI one, closes the first device and plays on the kept instrument.
    notices.clear();
    const auto again =
        recordWhilePlaying(kSounds + "tone.rmi", 8000, [&] { return !notices.empty(); });
    EXPECT_GT(audibleSeconds(again, 100), 0.9);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(SoundOutputPulseTest, Mp3PlaysNothing) {
    // A WAV file under another ending: the ending decides, so nothing may be heard.
    const std::string path =
        testing::TempDir() + "moravin-tone-" + std::to_string(::getpid()) + ".mp3";
    std::filesystem::copy_file(kSounds + "tone.wav", path,
                               std::filesystem::copy_options::overwrite_existing);
    // An idle null sink may deliver no samples at all: only what arrives is looked at.
    const auto samples = recordWhilePlaying(path, 1000);
    EXPECT_LT(peak(samples), 50);
    std::remove(path.c_str());
}

TEST(LinuxSoundOutput, RefusesWhatItCannotPlayBeforeTouchingTheOutput) {
    application();
    LinuxSoundOutput output([] { return std::string("/nonexistent/bank.sf2"); });
    EXPECT_EQ(output.openSequencer("a", kSounds + "tone.mid"), SoundResult::DeviceUnavailable);
    EXPECT_EQ(output.openSequencer("a", kSounds + "missing.mid"), SoundResult::FileNotFound);
    EXPECT_EQ(output.openSequencer("a", kSounds + "tone.wav"), SoundResult::InvalidFile);
    EXPECT_EQ(output.playSequencer("a", false, 0), SoundResult::UnknownAlias);
    EXPECT_EQ(output.playWaveform(kSounds + "tone.mid"), SoundResult::InvalidFile);
    EXPECT_EQ(output.playWaveform(kSounds + "missing.wav"), SoundResult::FileNotFound);

    LinuxSoundOutput standard;
    EXPECT_EQ(standard.soundFont(), kDefaultSoundFont);
    EXPECT_EQ(standard.openSequencer("a", kSounds + "tone.rmi"), SoundResult::Ok);
    EXPECT_EQ(standard.openSequencer("a", kSounds + "tone.mid"), SoundResult::DuplicateAlias);
    EXPECT_EQ(standard.closeSequencer("a"), SoundResult::Ok);
}

// Opens every FIFO in the folder for writing now and then, so that a reader stuck in open()
// gets free (and the test fails on its time instead of hanging).
class FifoRescuer {
public:
    explicit FifoRescuer(std::vector<std::string> fifos) : fifos_(std::move(fifos)) {
        thread_ = std::thread([this] {
            while (!done_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                for (const std::string& fifo : fifos_) {
                    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) ::close(fd);
                }
            }
        });
    }
    ~FifoRescuer() {
        done_ = true;
        thread_.join();
    }

private:
    std::vector<std::string> fifos_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(LinuxSoundOutput, FifosDevicesAndFoldersAsSoundsOrBankPlayNothingAtOnce) {
    application();
    char pattern[] = "/tmp/moravin-sound-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string wavFifo = dir + "/pipe.wav", midFifo = dir + "/pipe.mid",
                      bankFifo = dir + "/pipe.sf2";
    for (const std::string& fifo : {wavFifo, midFifo, bankFifo})
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "/folder.wav");
    FifoRescuer rescuer({wavFifo, midFifo, bankFifo});

    std::string bank;
    LinuxSoundOutput output([&bank] { return bank; });
    const struct {
        const char* what;
        std::string bank;
        bool midi;
        std::string path;
        SoundResult expected;
    } cases[] = {
        {"a FIFO as a WAV sound", "", false, wavFifo, SoundResult::FileNotFound},
        {"a FIFO as a MIDI sound", "", true, midFifo, SoundResult::FileNotFound},
        {"a device as a WAV sound", "", false, "/dev/zero", SoundResult::FileNotFound},
        {"a folder as a WAV sound", "", false, dir + "/folder.wav", SoundResult::FileNotFound},
        {"a FIFO as the bank", bankFifo, true, kSounds + "tone.mid",
         SoundResult::DeviceUnavailable},
        {"a device as the bank", "/dev/zero", true, kSounds + "tone.mid",
         SoundResult::DeviceUnavailable},
        {"a folder as the bank", dir, true, kSounds + "tone.mid", SoundResult::DeviceUnavailable},
    };
    for (const auto& c : cases) {
        bank = c.bank;
        QElapsedTimer clock;
        clock.start();
        const SoundResult result =
            c.midi ? output.openSequencer("a", c.path) : output.playWaveform(c.path);
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_LT(clock.elapsed(), 100) << c.what << " blocked";
        output.closeSequencer("a");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace moravin
