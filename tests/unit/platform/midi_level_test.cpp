// The level of rendered MIDI: quiet notes come up near full scale, loud ones never clip, and
// after a loud passage the level comes back up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/linux/midi_level.h"

namespace moravin {
namespace {

constexpr int kRate = 44100;

// A stereo sine of the amplitude, seconds long, through the level.
std::vector<std::int16_t> leveled(MidiLevel& level, float amplitude, double seconds) {
    const int frames = int(seconds * kRate);
    std::vector<float> in(std::size_t(frames) * 2);
    for (int f = 0; f < frames; ++f)
        in[2 * f] = in[2 * f + 1] = amplitude * float(std::sin(2 * M_PI * 440.0 * f / kRate));
    std::vector<std::int16_t> out(in.size());
    level.apply(in, out);
    return out;
}

int peak(const std::vector<std::int16_t>& samples) {
    int most = 0;
    for (std::int16_t s : samples) most = std::max(most, std::abs(int{s}));
    return most;
}

TEST(MidiLevel, AQuietNoteReachesNearFullScaleAndALoudOneNeverClips) {
    MidiLevel level(kRate);
    // The synthesizer's piano note: about -29 dBFS.
    EXPECT_GT(peak(leveled(level, 0.035f, 0.5)), 16422);  // above -6 dBFS
    for (const float loud : {0.5f, 1.0f, 3.0f}) {
        MidiLevel fresh(kRate);
        const int loudest = peak(leveled(fresh, loud, 0.5));
        EXPECT_LE(loudest, int(kMidiCeiling * 32767) + 1) << loud;
        EXPECT_GT(loudest, 28000) << loud;
    }
}

TEST(MidiLevel, TheGainRisesAgainAfterALoudPassage) {
    MidiLevel level(kRate);
    leveled(level, 1.0f, 0.2);
    EXPECT_LT(level.gain(), 1.0f);
    leveled(level, 0.0f, 5.0);  // silence
    EXPECT_FLOAT_EQ(level.gain(), kMaxMidiGain);
    EXPECT_GT(peak(leveled(level, 0.035f, 0.5)), 16422);
}

}  // namespace
}  // namespace moravin
