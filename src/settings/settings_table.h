#pragma once
// One row for each value of the program's key: its name, the text a missing value reads as,
// and for a number its default and the range kept. The loader, the configuration window's
// controls and the hack's options all take a setting's name, default and range from here.

#include <array>
#include <string_view>

namespace moravin {

class SettingsStore;

enum class SettingForm {
    Text,    // read as stored
    Truth,   // the truth rule
    Number,  // the number rule, then the row's range
};

struct SettingRow {
    const char* key;
    const char* defaultText;  // what a missing value reads as
    SettingForm form = SettingForm::Text;
    int defaultNumber = 0;  // a Number's default when the text is no integer
    int low = 0;            // a Number's range, low .. high
    int high = 0;
    bool clampedOnLoad = true;  // false: only its writer keeps the range

    constexpr int clamp(int value) const {
        return value < low ? low : (value > high ? high : value);
    }
};

namespace settings_table {
inline constexpr SettingRow SCTime{"SCTime", "20", SettingForm::Number, 20, 1, 6000};
inline constexpr SettingRow EnterTimer{"EnterTimer", "On"};
inline constexpr SettingRow Background{"Background", "Desktop"};
// Its default is kAllEffects, or kEffectsWithoutDissolve on a display of 8 bits or fewer.
inline constexpr SettingRow ChangeEffect{"ChangeEffect", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"};
inline constexpr SettingRow EffectDelay{"EffectDelay", "4", SettingForm::Number, 4, 0, 19};
inline constexpr SettingRow MouseSensitivity{
    "MouseSensitivity", "6", SettingForm::Number, 6, 2, 25};
inline constexpr SettingRow SetWallpaper{"SetWallpaper", "False", SettingForm::Truth};
inline constexpr SettingRow AllMonitors{"AllMonitors", "False", SettingForm::Truth};
inline constexpr SettingRow IncludeSubfolders{"IncludeSubfolders", "False", SettingForm::Truth};
// 0 no caption, 1 the file name, 2 the file name and the date taken.
inline constexpr SettingRow CaptionMode{"CaptionMode", "0", SettingForm::Number, 0, 0, 2};
inline constexpr SettingRow UseGreenTime{"UseGreenTime", "False", SettingForm::Truth};
inline constexpr SettingRow GreenTime{"GreenTime", "60", SettingForm::Number, 60, 1, 600, false};
// A fraction; its rule (failure, below 0.01 or above 2 give 1) is the gamma dialog's.
inline constexpr SettingRow GammaCorrection{"GammaCorrection", "1"};
inline constexpr SettingRow TruncateFileName{"TruncateFileName", "False", SettingForm::Truth};
inline constexpr SettingRow AutoPreview{"AutoPreview", "FALSE", SettingForm::Truth};
inline constexpr SettingRow ShowPreview{"ShowPreview", "True", SettingForm::Truth};
// Its default is the installation folder.
inline constexpr SettingRow SoundPath{"SoundPath", ""};
inline constexpr SettingRow QueueName{"QueueName", ""};
// Its default is the per-user cache folder.
inline constexpr SettingRow TempDirectory{"TempDirectory", ""};
// A number outside the range, or no number, opens page 1.
inline constexpr SettingRow SCPropertyPage{"SCPropertyPage", "0", SettingForm::Number, 1, 0, 3};
inline constexpr SettingRow DialogStyle{"DialogStyle", "0", SettingForm::Number, 0, 0, 0x7F};
inline constexpr SettingRow LastLoadedPath{"lastloadedpath", ""};

inline constexpr std::array kRows = {
    &SCTime,       &EnterTimer,      &Background,
    &ChangeEffect, &EffectDelay,     &MouseSensitivity,
    &SetWallpaper, &AllMonitors,     &UseGreenTime,
    &GreenTime,    &GammaCorrection, &TruncateFileName,
    &AutoPreview,  &ShowPreview,     &SoundPath,
    &QueueName,    &TempDirectory,   &SCPropertyPage,
    &DialogStyle,  &LastLoadedPath,  &IncludeSubfolders,
    &CaptionMode,
};
}  // namespace settings_table

// A Number row's value from a text, typed or stored: the integer, or the row's default when
// the text is none, then kept within the row's range.
int NumberFromText(const SettingRow& row, std::string_view text);

// A setting read by its row's rule. A missing value, or one the store cannot read as text,
// gives the row's default; a Number is clamped unless only its writer keeps the range.
int ReadNumberSetting(SettingsStore& store, const SettingRow& row);
bool ReadTruthSetting(SettingsStore& store, const SettingRow& row);

}  // namespace moravin
