#pragma once
// The sound that plays with a picture, or that a file dialog previews. A WAV file plays as a
// waveform sound; a MIDI file (.mid, .rmi, .midi) opens on the sequencer under the alias
// "canyon" and plays with its end-of-play notice sent to the given window; any other file
// plays nothing. Every call first ends what the previous one started; an empty path only
// does that. Results of the sound output are not looked at: a missing file is silence.

#include <string>

#include "platform/platform.h"

namespace moravin {

inline constexpr const char* kMidiAlias = "canyon";

enum class SoundFileKind { None, Waveform, Midi };

// By the path's ending, letter case ignored: "wav"; "mid", "rmi" or "midi".
SoundFileKind SoundKindOfPath(const std::string& path);

void PlaySoundFile(Platform& platform, const std::string& path, WindowHandle window);

}  // namespace moravin
