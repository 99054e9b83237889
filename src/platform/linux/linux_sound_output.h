#pragma once
// The real sound output: WAV files through platform/linux/wave_player.h, MIDI files through
// libfluidsynth (platform/linux/fluid_sequencer.h), both on the default audio output. The
// instrument bank is the one the lookup names (a setting), else the General MIDI bank of the
// system. Qt objects are made on first use, so the service may exist before the application object.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/sound_output.h"

namespace moravin {

class FluidInstrument;
class FluidSequencer;
class WavePlayer;

inline constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class LinuxSoundOutput : public SoundOutput {
public:
    // soundFontSetting: the instrument bank the user chose, empty for the default.
    explicit LinuxSoundOutput(std::function<std::string()> soundFontSetting = {});
    ~LinuxSoundOutput() override;

    SoundResult playWaveform(const std::string& path) override;
    void stopWaveform() override;
    SoundResult openSequencer(const std::string& alias, const std::string& path) override;
    SoundResult playSequencer(const std::string& alias, bool notify,
                              WindowHandle notifyWindow) override;
    SoundResult closeSequencer(const std::string& alias) override;

    // The bank used for the next device opened.
    std::string soundFont() const;

private:
    std::function<std::string()> soundFontSetting_;
    std::unique_ptr<WavePlayer> waveform_;
    std::map<std::string, std::unique_ptr<FluidSequencer>> devices_;
    std::unique_ptr<FluidInstrument> spareInstrument_;  // of the last device closed
};

}  // namespace moravin
