// The real sound output heard on a PulseAudio null sink: the test command runs a daemon of its
// own (PULSE_SERVER) and this test records the sink's monitor while the program's sound code
// plays, then looks for samples that are not silence.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <vector>

#include "imaging/sound_player.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/fluid_sequencer.h"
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

// Mono 16-bit samples from the null sink's monitor while `play` runs and the loop turns.
class MonitorRecording {
public:
    MonitorRecording() {
        const char* sink = std::getenv("MORAVIN_TEST_SINK");
        const std::string monitor = std::string(sink && *sink ? sink : "moravin_null") + ".monitor";
        parec_.start("parec", {QString::fromStdString("--device=" + monitor), "--format=s16le", "--rate=44100",
                               "--channels=1", "--latency-msec=20"});
    }
    bool started() { return parec_.waitForStarted(5000); }
    std::vector<std::int16_t> stop() {
        parec_.terminate();
        parec_.waitForFinished(5000);
        const QByteArray bytes = parec_.readAllStandardOutput();
        std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }

private:
    QProcess parec_;
};

int peak(const std::vector<std::int16_t>& samples) {
    int most = 0;
    for (std::int16_t s : samples) most = std::max(most, std::abs(int{s}));
    return most;
}

class SoundOutputPulseTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "PULSE_SERVER is not set: no PulseAudio daemon with a null sink to record "
                            "(scripts/test starts one)";
        application();
    }

    // Records the monitor while PlaySoundFile plays path; the loop runs until `until` or the time is up.
    std::vector<std::int16_t> recordWhilePlaying(const std::string& path, int milliseconds,
                                                 const std::function<bool()>& until = {}) {
        MonitorRecording recording;
        EXPECT_TRUE(recording.started()) << "parec did not start";
        runEventLoop(300);  // the recording stream is connected before the sound starts
        PlaySoundFile(platform, path, 0x77);
        runEventLoop(milliseconds, until);
        runEventLoop(300);
        return recording.stop();
    }

    AudiblePlatform platform;
};

TEST_F(SoundOutputPulseTest, WaveSamplesArriveOnTheSink) {
    const auto samples = recordWhilePlaying(kSounds + "tone.wav", 1500);
    ASSERT_GT(samples.size(), 44100u / 2) << "the monitor delivered almost nothing";
    EXPECT_GT(peak(samples), 3000) << "a half-scale 440 Hz tone was played";
}

TEST_F(SoundOutputPulseTest, MidiSamplesArriveAndTheEndIsNoticed) {
    std::vector<std::pair<std::string, WindowHandle>> notices;
    platform.sound.setNoticeHandler([&](const std::string& alias, WindowHandle window) {
        notices.emplace_back(alias, window);
    });
    const auto samples = recordWhilePlaying(kSounds + "tone.mid", 8000, [&] { return !notices.empty(); });
    ASSERT_GT(samples.size(), 44100u / 2);
    EXPECT_GT(peak(samples), 1000) << "two piano notes were played";
    EXPECT_EQ(notices, (std::vector<std::pair<std::string, WindowHandle>>{{kMidiAlias, 0x77}}));
}

TEST_F(SoundOutputPulseTest, Mp3PlaysNothing) {
    // A WAV file under another ending: the ending decides, so nothing may be heard.
    const std::string path = testing::TempDir() + "moravin-tone.mp3";
    std::filesystem::copy_file(kSounds + "tone.wav", path, std::filesystem::copy_options::overwrite_existing);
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

TEST(StandardMidiData, PlainAndRiffMidi) {
    const std::string smf = std::string("MThd\0\0\0\6\0\0\0\1\1\xe0", 14) + "MTrk";
    auto riff = [](const std::string& form, const std::string& chunks, std::uint32_t declared) {
        std::string out = "RIFF";
        for (int i = 0; i < 4; ++i) out += static_cast<char>(declared >> (8 * i));
        return out + form + chunks;
    };
    auto chunk = [](const std::string& id, const std::string& data, std::uint32_t declared) {
        std::string out = id;
        for (int i = 0; i < 4; ++i) out += static_cast<char>(declared >> (8 * i));
        return out + data + (data.size() % 2 ? std::string(1, '\0') : std::string());
    };
    const std::string info = chunk("LIST", "INFOabc", 7);
    const std::string data = chunk("data", smf, static_cast<std::uint32_t>(smf.size()));
    const std::string body = info + data;
    const std::uint32_t size = static_cast<std::uint32_t>(4 + body.size());

    EXPECT_EQ(StandardMidiData(smf), smf);
    EXPECT_EQ(StandardMidiData(riff("RMID", body, size)), smf) << "data after an odd-sized chunk";
    EXPECT_EQ(StandardMidiData(riff("WAVE", body, size)), "");
    EXPECT_EQ(StandardMidiData(riff("RMID", info + chunk("data", smf, 0xfffffff0u), size)), "")
        << "a chunk larger than its file";
    EXPECT_EQ(StandardMidiData(riff("RMID", info + chunk("data", "RIFFnotmidi...", 14), size)), "");
    EXPECT_EQ(StandardMidiData(riff("RMID", body, 8)), "") << "the RIFF size ends before the data chunk";
    EXPECT_EQ(StandardMidiData("MThd"), "");
}

}  // namespace
}  // namespace moravin
