#pragma once
// The few multimedia commands the program sends to its MIDI device (open a file on the
// sequencer under an alias, play it with an end-of-play notice, close it), kept as data and
// handed to the sound output as such. A file name is a field of its command: it is never
// spliced into a command text that something would parse again.

#include <string>

#include "platform/sound_output.h"

namespace moravin {

struct MciCommand {
    enum class Verb { Open, Play, Close };
    Verb verb = Verb::Close;
    std::string alias;
    std::string deviceType;  // Open: the device kind, "sequencer"
    std::string element;     // Open: the file
    bool notify = false;     // Play: send the end-of-play notice to callbackWindow
    WindowHandle callbackWindow = 0;
};

MciCommand MciOpen(std::string deviceType, std::string element, std::string alias);
MciCommand MciPlay(std::string alias, bool notify, WindowHandle callbackWindow);
MciCommand MciClose(std::string alias);

// Carries the command out on the sound output. A device kind other than the sequencer is
// not available here (DeviceUnavailable).
SoundResult SendMciCommand(SoundOutput& output, const MciCommand& command);

}  // namespace moravin
