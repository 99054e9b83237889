// The sound players as a program module: WAV and MIDI output with Qt's multimedia and
// libfluidsynth, loaded by the program with its first sound.

#include "platform/linux/linux_sound_output.h"
#include "platform/linux/module_sound_output.h"

namespace moravin {

MORAVIN_MODULE_ENTRY SoundOutput* moravin_sound_output_1(
    const std::function<std::string()>* soundFontSetting) {
    return new LinuxSoundOutput(soundFontSetting ? *soundFontSetting
                                                 : std::function<std::string()>());
}

}  // namespace moravin
