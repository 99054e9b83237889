#pragma once
// One MIDI sequencer device: a MIDI file rendered by libfluidsynth with a General MIDI
// instrument bank and pulled, as 16-bit stereo samples at 44.1 kHz, by a QAudioSink on the
// default audio output. The player's clock is the rendered sample count, so timing follows
// what is actually played. Lives on the user-interface thread (the sink pulls there).

#include <QAudioSink>
#include <QIODevice>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sound_output.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_player_t;

namespace moravin {

// The standard MIDI data of a file's bytes: the bytes themselves when they begin with "MThd",
// the "data" chunk of a RIFF MIDI ("RMID") file; empty when there is none.
std::string_view StandardMidiData(std::string_view fileBytes);

class SynthStream;

class FluidSequencer {
public:
    // Reads the MIDI file and loads the instrument bank; result says why it failed (null).
    static std::unique_ptr<FluidSequencer> open(const std::string& path, const std::string& soundFont,
                                                SoundResult& result);
    ~FluidSequencer();
    FluidSequencer(const FluidSequencer&) = delete;
    FluidSequencer& operator=(const FluidSequencer&) = delete;

    // Plays from the start; whenDone runs (from this thread's event loop) once the music and
    // its fading notes have been handed to the output.
    SoundResult play(std::function<void()> whenDone);
    void stop();

private:
    FluidSequencer() = default;
    void startPlayer();
    void releasePlayer();

    std::string midi_;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    _fluid_player_t* player_ = nullptr;
    std::unique_ptr<SynthStream> stream_;
    std::unique_ptr<QAudioSink> sink_;
    std::function<void()> whenDone_;
    std::shared_ptr<char> alive_;  // one per run; a pending end notice of an earlier run is void
};

}  // namespace moravin
