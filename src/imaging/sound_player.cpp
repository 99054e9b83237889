/*
 * Picks a playback route from the last letters of a path: one waveform call, or an open followed
 * by a play on the sequencer. The previous sound is ended before the path is even looked at.
 */
#include "imaging/sound_player.h"

#include "imaging/mci_commands.h"
#include "settings/conversions.h"

namespace moravin {

namespace {

bool endsWith(const std::string& text, const char* ending) {
    const std::string upperEnding = UpperAscii(ending);
    // The size test comes first because the subtraction would wrap for a text shorter than the
    // ending.
    return text.size() >= upperEnding.size() &&
           UpperAscii(std::string_view(text).substr(text.size() - upperEnding.size())) ==
               upperEnding;
}

}  // namespace

SoundFileKind SoundKindOfPath(const std::string& path) {
    if (endsWith(path, "wav")) return SoundFileKind::Waveform;
    if (endsWith(path, "mid") || endsWith(path, "rmi") || endsWith(path, "midi"))
        return SoundFileKind::Midi;
    return SoundFileKind::None;
}

void PlaySoundFile(Platform& platform, const std::string& path, WindowHandle window) {
    SoundOutput& output = platform.soundOutput();
    SendMciCommand(output, MciClose(kMidiAlias));
    output.stopWaveform();
    platform.eventPump().processMessages();
    if (path.empty()) return;
    switch (SoundKindOfPath(path)) {
        case SoundFileKind::Waveform:
            output.playWaveform(path);
            break;
        case SoundFileKind::Midi:
            // Play is sent only after a successful open, since it addresses the sound by the alias
            // given there.
            if (SendMciCommand(output, MciOpen("sequencer", path, kMidiAlias)) == SoundResult::Ok)
                SendMciCommand(output, MciPlay(kMidiAlias, true, window));
            break;
        case SoundFileKind::None:
            break;
    }
}

}  // namespace moravin
