#pragma once
// The conversions behind the configuration window's settings controls: what a typed number,
// a slider position or a set of effect boxes becomes in memory and in the settings store.
// Plain functions, shared by the window and its tests; no widgets.

#include <array>
#include <string>
#include <string_view>

#include "settings/settings_catalogue.h"

namespace moravin {

// "Seconds between changes" as typed: the integer, the default when the text is not one, then
// kept within the range of its setting ("SCTime").
int PictureSecondsFromText(std::string_view typed);
// "Minutes" as typed, in the same way, by the "GreenTime" setting's row.
int GreenMinutesFromText(std::string_view typed);

// The "Effects" slider position of an effect delay: (delay + 1) / 2 rounded to the nearest
// integer, a half going to the even neighbour (0 -> 0, 4 -> 2, 5 -> 3, 19 -> 10).
int EffectSliderPosition(int effectDelay);
// The effect delay of a slider position: 0 for 0, else 2 x position - 1.
int EffectDelayFromSlider(int position);

// The allowed effects from the fifteen boxes (checked[n-1] for effect n), and the text that
// stores them: the numbers in ascending order separated by single blanks.
struct EffectChoice {
    EffectList list;
    std::string text;
};
EffectChoice EffectChoiceFromBoxes(const std::array<bool, 15>& checked);

// Dissolve blends whole pixels, which a palette display of 256 colours or fewer cannot show.
inline bool DissolveAvailable(int normalisedDepth) {
    return normalisedDepth > 8;
}

// The stored text of a boolean setting.
inline const char* TrueFalseText(bool value) {
    return value ? "True" : "False";
}

}  // namespace moravin
