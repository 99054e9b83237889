// The sound that plays with a picture: which player a path reaches, what each call ends first,
// and that a file name reaches the sequencer as it is.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "imaging/mci_commands.h"
#include "imaging/sound_player.h"
#include "platform/fake/fake_platform.h"

namespace moravin {
namespace {

namespace fs = std::filesystem;
using Kind = SoundLogEntry::Kind;

// Runs the sound player against a fake platform that logs what it is asked to do, so no test needs
// a sound device. The fixture copies small sound files into a scratch folder under the names a
// case needs, calls PlaySoundFile, then reads the fake's log, its open sequencer devices by alias
// and the path of the waveform now playing. That state carries over between calls on one platform,
// which is how the tests see a later call end an earlier sound. The last test goes around the
// player and sends commands straight to the fake output.
const std::string kSounds = std::string(MORAVIN_TEST_DATA) + "/sounds/";

class SoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two runs of the test program at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("moravin-sound-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // A copy of a fixture under another name.
    std::string copyAs(const std::string& fixture, const std::string& name) {
        const fs::path target = dir / name;
        // copy_file would throw on an existing target without this option.
        fs::copy_file(kSounds + fixture, target, fs::copy_options::overwrite_existing);
        return target.string();
    }
    // Reduces the log to the order of its entries, so that a test can compare a whole call
    // sequence at once. The log starts empty for each test, because gtest builds a new fixture
    // object.
    std::vector<Kind> kinds() const {
        std::vector<Kind> out;
        for (const auto& entry : platform.fakeSound.log) out.push_back(entry.kind);
        return out;
    }

    FakePlatform platform;
    fs::path dir;
};

// "midx" shows that the whole ending has to match, not just its start; "av" and the empty path are
// shorter than any known ending.
TEST(SoundKindOfPath, ByEndingIgnoringCase) {
    const struct {
        const char* path;
        SoundFileKind kind;
    } cases[] = {
        {"/s/bell.wav", SoundFileKind::Waveform},
        {"/s/BELL.WAV", SoundFileKind::Waveform},
        {"/s/song.mid", SoundFileKind::Midi},
        {"/s/Song.MIDI", SoundFileKind::Midi},
        {"/s/song.rmi", SoundFileKind::Midi},
        {"/s/song.mp3", SoundFileKind::None},
        {"/s/song.midx", SoundFileKind::None},
        {"av", SoundFileKind::None},
        {"", SoundFileKind::None},
    };
    for (const auto& c : cases) EXPECT_EQ(SoundKindOfPath(c.path), c.kind) << c.path;
}

TEST_F(SoundPlayerTest, WaveInCapitalsPlaysAsWaveform) {
    const std::string path = copyAs("tone.wav", "CHIME.WAV");
    PlaySoundFile(platform, path, 0x42);
    // The close and the stop come first even though nothing was sounding before this call.
    EXPECT_EQ(kinds(),
              (std::vector<Kind>{Kind::CloseSequencer, Kind::StopWaveform, Kind::PlayWaveform}));
    EXPECT_EQ(platform.fakeSound.log.front().alias, kMidiAlias);
    EXPECT_EQ(platform.fakeSound.waveformPlaying, path);
    EXPECT_TRUE(platform.fakeSound.devices.empty());
}

TEST_F(SoundPlayerTest, MidiOpensCanyonAndPlaysWithNoticeToTheWindow) {
    for (const std::string fixture : {"tone.mid", "tone.rmi"}) {
        // A new platform for each round, so the device found for the second file cannot be one
        // left by the first.
        FakePlatform fresh;
        const std::string path = copyAs(fixture, fixture == "tone.mid" ? "song.MIDI" : "song.rmi");
        PlaySoundFile(fresh, path, 0x42);
        ASSERT_EQ(fresh.fakeSound.devices.count(kMidiAlias), 1u) << fixture;
        const auto& device = fresh.fakeSound.devices.at(kMidiAlias);
        EXPECT_EQ(device.path, path);
        EXPECT_TRUE(device.playing);
        EXPECT_TRUE(device.notify);
        EXPECT_EQ(device.notifyWindow, 0x42u);
        EXPECT_TRUE(fresh.fakeSound.waveformPlaying.empty());
    }
}

TEST_F(SoundPlayerTest, NextCallEndsTheSoundBeforeAndMp3PlaysNothing) {
    PlaySoundFile(platform, copyAs("tone.mid", "a.mid"), 1);
    PlaySoundFile(platform, copyAs("tone.wav", "b.wav"), 1);
    EXPECT_TRUE(platform.fakeSound.devices.empty())
        << "the MIDI file stays open only until the next call";
    EXPECT_FALSE(platform.fakeSound.waveformPlaying.empty());

    // Taken after two calls, so the last check counts just what the third call adds.
    const std::size_t before = platform.fakeSound.log.size();
    PlaySoundFile(platform, copyAs("tone.wav", "c.mp3"), 1);
    // b.wav was still playing here: a path that no player takes ends the earlier sound all the
    // same.
    EXPECT_TRUE(platform.fakeSound.waveformPlaying.empty());
    EXPECT_TRUE(platform.fakeSound.devices.empty());
    EXPECT_EQ(platform.fakeSound.log.size(), before + 2) << "only the close and the stop";
}

TEST_F(SoundPlayerTest, EmptyPathOnlyStopsAfterLettingMessagesRun) {
    PlaySoundFile(platform, copyAs("tone.mid", "a.mid"), 1);
    bool stoppedBeforeMessages = false;
    // The callback runs while messages are processed and finds the sequencer already closed. The
    // flag starts false, so a callback that is not run fails the test too.
    platform.fakeEventPump.script(
        [&] { stoppedBeforeMessages = platform.fakeSound.devices.empty(); });
    // Read after the first call, so the comparison below counts the second call alone.
    const int calls = platform.fakeEventPump.processCalls;
    PlaySoundFile(platform, "", 1);
    EXPECT_TRUE(stoppedBeforeMessages);
    EXPECT_EQ(platform.fakeEventPump.processCalls, calls + 1);
    EXPECT_TRUE(platform.fakeSound.devices.empty());
    EXPECT_EQ(platform.fakeSound.log.back().kind, Kind::StopWaveform);
}

TEST_F(SoundPlayerTest, MissingOrForeignFilesAreSilent) {
    PlaySoundFile(platform, (dir / "gone.mid").string(), 1);
    // The ending alone picks the sequencer, whose open then fails on the wave data inside; the
    // file is not handed to the waveform player instead.
    PlaySoundFile(platform, copyAs("tone.wav", "wave-as.mid"), 1);
    PlaySoundFile(platform, (dir / "gone.wav").string(), 1);
    EXPECT_TRUE(platform.fakeSound.devices.empty());
    EXPECT_TRUE(platform.fakeSound.waveformPlaying.empty());
    for (const auto& entry : platform.fakeSound.log)
        EXPECT_NE(entry.kind, Kind::PlaySequencer) << "nothing to play after a failed open";
}

TEST_F(SoundPlayerTest, FileNameWithQuotesAndCommandWordsReachesTheSequencerWhole) {
    // As one command text this name would close the quote and name another alias.
    const std::string path = copyAs("tone.mid", "x\" alias other wait \".mid");
    PlaySoundFile(platform, path, 1);
    ASSERT_EQ(platform.fakeSound.devices.count(kMidiAlias), 1u);
    EXPECT_EQ(platform.fakeSound.devices.at(kMidiAlias).path, path);
    // A second device would mean that the words inside the name had been taken as a command.
    EXPECT_EQ(platform.fakeSound.devices.size(), 1u);
}

TEST(MciCommands, SequencerOnlyAndAliasesKeepTheirDevice) {
    FakeSoundOutput output;
    const std::string midi = kSounds + "tone.mid";
    // The file exists and is valid MIDI, so the refusal comes from the device type.
    EXPECT_EQ(SendMciCommand(output, MciOpen("waveaudio", midi, "a")),
              SoundResult::DeviceUnavailable);
    EXPECT_EQ(SendMciCommand(output, MciOpen("Sequencer", midi, "a")), SoundResult::Ok);
    EXPECT_EQ(SendMciCommand(output, MciOpen("sequencer", midi, "a")), SoundResult::DuplicateAlias);
    EXPECT_EQ(SendMciCommand(output, MciPlay("b", false, 0)), SoundResult::UnknownAlias);

    std::vector<std::pair<std::string, WindowHandle>> notices;
    output.setNoticeHandler([&](const std::string& alias, WindowHandle window) {
        notices.emplace_back(alias, window);
    });
    EXPECT_EQ(SendMciCommand(output, MciPlay("a", true, 7)), SoundResult::Ok);
    // The end of the piece sends the notice but leaves the device open, which is why the first
    // close below still succeeds and the second finds no alias.
    output.finishSequencer("a");
    EXPECT_EQ(notices, (std::vector<std::pair<std::string, WindowHandle>>{{"a", 7}}));
    EXPECT_EQ(SendMciCommand(output, MciClose("a")), SoundResult::Ok);
    EXPECT_EQ(SendMciCommand(output, MciClose("a")), SoundResult::UnknownAlias);
}

}  // namespace
}  // namespace moravin
