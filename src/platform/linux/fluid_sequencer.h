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

// A synthesizer with an instrument bank loaded. Loading a bank takes tens of milliseconds, so
// the sound output keeps one from device to device.
class FluidInstrument {
public:
    // Null when the bank cannot be loaded.
    static std::unique_ptr<FluidInstrument> load(const std::string& bank);
    ~FluidInstrument();
    FluidInstrument(const FluidInstrument&) = delete;
    FluidInstrument& operator=(const FluidInstrument&) = delete;
    const std::string& bank() const { return bank_; }
    _fluid_synth_t* synth() const { return synth_; }

private:
    FluidInstrument() = default;
    std::string bank_;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
};

class FluidSequencer {
public:
    // Reads the MIDI file; then takes `spare` when it holds `bank`, else loads the bank.
    // Null with the reason in result when the file or the bank cannot be used.
    static std::unique_ptr<FluidSequencer> open(const std::string& path,
                                                std::unique_ptr<FluidInstrument>& spare,
                                                const std::string& bank, SoundResult& result);
    ~FluidSequencer();
    FluidSequencer(const FluidSequencer&) = delete;
    FluidSequencer& operator=(const FluidSequencer&) = delete;

    // Plays from the start; whenDone runs (from this thread's event loop) once the music and
    // its fading notes have been handed to the output.
    SoundResult play(std::function<void()> whenDone);
    void stop();
    bool playing() const { return sink_ != nullptr; }
    // Stops and hands the instrument back for the next device.
    std::unique_ptr<FluidInstrument> releaseInstrument();

private:
    FluidSequencer() = default;
    void startPlayer();
    void releasePlayer();

    std::string midi_;
    std::unique_ptr<FluidInstrument> instrument_;
    _fluid_synth_t* synth_ = nullptr;  // the instrument's
    _fluid_player_t* player_ = nullptr;
    std::unique_ptr<SynthStream> stream_;
    std::unique_ptr<QAudioSink> sink_;
    std::function<void()> whenDone_;
    std::shared_ptr<char> alive_;  // one per run; a pending end notice of an earlier run is void
};

}  // namespace moravin
