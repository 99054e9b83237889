#pragma once
// The level of rendered MIDI. The synthesizer leaves a few notes some 30 dB below full scale,
// far below the WAV sounds beside them: its output is raised by up to kMaxMidiGain, and held
// under a ceiling just below full scale by a limiter that lowers the gain at once for a louder
// frame and lets it rise again slowly, so that dense music is never clipped.

#include <cstdint>
#include <span>

namespace moravin {

inline constexpr float kMaxMidiGain = 16.0f;           // +24 dB over the synthesizer's own level
inline constexpr float kMidiCeiling = 0.891f;          // -1 dBFS
inline constexpr float kMidiGainRisePerSecond = 2.0f;  // +6 dB a second

class MidiLevel {
public:
    explicit MidiLevel(int sampleRate);
    // Interleaved stereo frames of floats in -1 .. 1 (the synthesizer's scale) become 16-bit
    // samples; out holds as many samples as in.
    void apply(std::span<const float> in, std::span<std::int16_t> out);
    float gain() const { return gain_; }

private:
    float gain_ = kMaxMidiGain;
    float risePerFrame_;
};

}  // namespace moravin
