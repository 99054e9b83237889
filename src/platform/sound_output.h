#pragma once
// Sound output service: the waveform player and the MIDI sequencer devices.
// A waveform sound plays asynchronously to its end; starting one replaces the one playing.
// A sequencer device is opened on one MIDI file under an alias and then addressed by that
// alias (imaging/mci_commands.h builds these calls from the few multimedia commands the
// program sends). File paths are plain data here: nothing in this service parses a command
// text. A missing or unreadable file plays nothing; the result says why, callers may ignore it.

#include <functional>
#include <string>

#include "platform/password_libraries.h"

namespace moravin {

enum class SoundResult {
    Ok,
    FileNotFound,       // the file cannot be opened
    InvalidFile,        // not a file of the device's kind (no WAV or MIDI data)
    DuplicateAlias,     // open: a device is already open under this alias
    UnknownAlias,       // play, close: no device is open under this alias
    DeviceUnavailable,  // no audio output or no instrument bank to play with
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Starts the WAV file playing and returns at once; a sound already playing ends first.
    virtual SoundResult playWaveform(const std::string& path) = 0;
    // Ends the waveform sound playing, if any.
    virtual void stopWaveform() = 0;

    // Opens a MIDI file (standard MIDI or RIFF MIDI) on a new sequencer device under alias.
    virtual SoundResult openSequencer(const std::string& alias, const std::string& path) = 0;
    // Plays the device from its start. With notify set, the notice handler is called with
    // alias and notifyWindow, on the user-interface thread, once it has played to its end.
    virtual SoundResult playSequencer(const std::string& alias, bool notify,
                                      WindowHandle notifyWindow) = 0;
    // Stops the device and closes it; the alias is free again.
    virtual SoundResult closeSequencer(const std::string& alias) = 0;

    // Receiver of end-of-play notices (the system's notification message to a window).
    using NoticeHandler = std::function<void(const std::string& alias, WindowHandle window)>;
    void setNoticeHandler(NoticeHandler handler) { noticeHandler_ = std::move(handler); }

protected:
    void deliverNotice(const std::string& alias, WindowHandle window) {
        if (noticeHandler_) noticeHandler_(alias, window);
    }

private:
    NoticeHandler noticeHandler_;
};

}  // namespace moravin
