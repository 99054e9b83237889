#pragma once
// The fake sound output: a working model of one waveform player and named sequencer devices
// that keeps a log of every call. Files are looked up on disk, so a missing file fails as it
// would on the real output; what would be heard is what `waveformPlaying` and `devices` say.

#include <map>
#include <string>
#include <vector>

#include "platform/sound_output.h"

namespace moravin {

struct SoundLogEntry {
    enum class Kind { PlayWaveform, StopWaveform, OpenSequencer, PlaySequencer, CloseSequencer };
    Kind kind;
    std::string alias;  // sequencer calls
    std::string path;   // PlayWaveform, OpenSequencer
    bool notify = false;
    WindowHandle notifyWindow = 0;
    SoundResult result = SoundResult::Ok;
};

class FakeSoundOutput : public SoundOutput {
public:
    SoundResult playWaveform(const std::string& path) override;
    void stopWaveform() override;
    SoundResult openSequencer(const std::string& alias, const std::string& path) override;
    SoundResult playSequencer(const std::string& alias, bool notify,
                              WindowHandle notifyWindow) override;
    SoundResult closeSequencer(const std::string& alias) override;

    // Lets a playing device reach its end: it stops and its notice, if asked for, is delivered.
    void finishSequencer(const std::string& alias);

    struct Device {
        std::string path;
        bool playing = false;
        bool notify = false;
        WindowHandle notifyWindow = 0;
    };
    std::vector<SoundLogEntry> log;
    std::string waveformPlaying;  // path of the waveform sound heard now; empty for none
    std::map<std::string, Device> devices;
    bool deviceAvailable = true;  // false: no audio output, every play fails
};

}  // namespace moravin
