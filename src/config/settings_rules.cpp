/*
 * Converts between what the settings controls hold and the setting values. Typed numbers go
 * through their row of the settings table; the slider and the effect boxes are worked out here,
 * with no state kept.
 */
#include "config/settings_rules.h"

#include <algorithm>

#include "settings/conversions.h"
#include "settings/settings_table.h"

namespace moravin {

namespace {

// Rounds down below zero too, where plain division would truncate: -1 gives -1, not 0.
int floorHalf(int n) {
    return n >= 0 ? n / 2 : -((-n + 1) / 2);
}

}  // namespace

int PictureSecondsFromText(std::string_view typed) {
    return NumberFromText(settings_table::SCTime, typed);
}

int GreenMinutesFromText(std::string_view typed) {
    return NumberFromText(settings_table::GreenTime, typed);
}

int EffectSliderPosition(int effectDelay) {
    const long long n = static_cast<long long>(effectDelay) + 1;
    if (n % 2 == 0) return static_cast<int>(n / 2);
    // n / 2 lies halfway between q and q + 1: the even one wins.
    const int q = floorHalf(static_cast<int>(n));
    // Delay 2 gives n = 3 and q = 1, so 2 is returned; delay 4 gives q = 2, which stays.
    return q % 2 == 0 ? q : q + 1;
}

int EffectDelayFromSlider(int position) {
    return position <= 0 ? 0 : 2 * position - 1;
}

EffectChoice EffectChoiceFromBoxes(const std::array<bool, 15>& checked) {
    EffectChoice choice;
    for (int number = 1; number <= 15; ++number) {
        if (!checked[number - 1]) continue;
        choice.list.numbers[choice.list.count++] = number;
        choice.text += std::to_string(number);
        if (number < 15) choice.text += ' ';
    }
    // Boxes 2 and 5 have built "2 5 " by now, so the trailing blank has to go.
    choice.text = TrimBlanks(choice.text);
    return choice;
}

}  // namespace moravin
