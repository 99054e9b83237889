#pragma once
// The program's sound output: the players of linux_sound_output.h live in the program module
// "moravin-sound.so" (platform/program_modules.h) with Qt's multimedia and libfluidsynth, which
// are loaded with the first sound, not at start-up. Without the module nothing plays, as without
// an audio output: every request answers DeviceUnavailable.

#include <functional>
#include <memory>
#include <string>

#include "platform/sound_output.h"

namespace moravin {

// The module's entry: a new LinuxSoundOutput over the instrument bank setting.
inline constexpr const char* kSoundModule = "moravin-sound.so";
inline constexpr const char* kSoundOutputEntry = "moravin_sound_output_1";
using SoundOutputFunction = SoundOutput*(const std::function<std::string()>* soundFontSetting);

class ModuleSoundOutput : public SoundOutput {
public:
    // soundFontSetting: the instrument bank the user chose, empty for the default.
    explicit ModuleSoundOutput(std::function<std::string()> soundFontSetting = {});
    ~ModuleSoundOutput() override;

    SoundResult playWaveform(const std::string& path) override;
    void stopWaveform() override;
    SoundResult openSequencer(const std::string& alias, const std::string& path) override;
    SoundResult playSequencer(const std::string& alias, bool notify,
                              WindowHandle notifyWindow) override;
    SoundResult closeSequencer(const std::string& alias) override;

private:
    // The module's players, loaded on the first request; null when the module is missing.
    SoundOutput* players();

    std::function<std::string()> soundFontSetting_;
    std::unique_ptr<SoundOutput> players_;
    bool loadTried_ = false;
};

}  // namespace moravin
