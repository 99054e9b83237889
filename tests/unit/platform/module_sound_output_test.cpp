// The program's sound output over its module: without the module every request is refused as
// when no audio output exists; with it, requests reach the players (nothing is played here: a
// file that is not a sound is refused before any output is opened).

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/module_sound_output.h"

namespace moravin {
namespace {

std::string Sound(const std::string& name) {
    return std::string(MORAVIN_TEST_DATA) + "/sounds/" + name;
}

TEST(ModuleSoundOutput, WithoutItsModuleNothingPlaysAndWithItTheRequestsReachThePlayers) {
    std::optional<std::string> saved;
    if (const char* now = std::getenv("MORAVIN_MODULES")) saved = now;
    {
        QTemporaryDir empty;
        ::setenv("MORAVIN_MODULES", empty.path().toLocal8Bit().constData(), 1);
        ModuleSoundOutput missing;
        EXPECT_EQ(missing.playWaveform(Sound("tone.wav")), SoundResult::DeviceUnavailable);
        missing.stopWaveform();
        EXPECT_EQ(missing.openSequencer("tune", Sound("tone.mid")), SoundResult::DeviceUnavailable);
        EXPECT_EQ(missing.playSequencer("tune", false, 0), SoundResult::UnknownAlias);
        EXPECT_EQ(missing.closeSequencer("tune"), SoundResult::UnknownAlias);
    }
    if (saved)
        ::setenv("MORAVIN_MODULES", saved->c_str(), 1);
    else
        ::unsetenv("MORAVIN_MODULES");
    ModuleSoundOutput present;
    // The players' own answers: a WAV file that is no MIDI data, an alias never opened.
    EXPECT_EQ(present.openSequencer("tune", Sound("tone.wav")), SoundResult::InvalidFile);
    EXPECT_EQ(present.closeSequencer("tune"), SoundResult::UnknownAlias);
    EXPECT_EQ(present.playWaveform(Sound("no-such-sound.wav")), SoundResult::FileNotFound);
}

}  // namespace
}  // namespace moravin
