/*
 * Raises quiet rendered MIDI and limits loud frames, one gain serving both channels so the stereo
 * balance holds. The gain carries over between calls.
 */
#include "platform/linux/midi_level.h"

#include <algorithm>
#include <cmath>

namespace moravin {

MidiLevel::MidiLevel(int sampleRate)
    : risePerFrame_(std::pow(kMidiGainRisePerSecond, 1.0f / float(std::max(1, sampleRate)))) {}

void MidiLevel::apply(std::span<const float> in, std::span<std::int16_t> out) {
    const std::size_t samples = std::min(in.size(), out.size()) / 2 * 2;
    for (std::size_t i = 0; i < samples; i += 2) {
        const float left = in[i], right = in[i + 1];
        const float loudest = std::max(std::fabs(left), std::fabs(right));
        // At gain 16 a peak of 0.1 would reach 1.6, so the gain drops to 8.91. Silence never
        // enters this branch, so nothing divides by zero.
        if (loudest * gain_ > kMidiCeiling)
            gain_ = kMidiCeiling / loudest;
        else
            gain_ = std::min(kMaxMidiGain, gain_ * risePerFrame_);
        out[i] = std::int16_t(std::lrint(std::clamp(left * gain_, -1.0f, 1.0f) * 32767.0f));
        out[i + 1] = std::int16_t(std::lrint(std::clamp(right * gain_, -1.0f, 1.0f) * 32767.0f));
    }
}

}  // namespace moravin
