#pragma once
// The in-memory settings and the two routines that load them from the settings store.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/screens.h"
#include "settings/process_state.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"

namespace moravin {

// The system's desktop colour, resolved when painting; any other value is an RGB colour.
inline constexpr std::uint32_t kDesktopColor = 0xFF000001u;
inline constexpr std::uint32_t kBlack = 0x000000u;

struct EffectList {
    int count = 0;                  // 0 to 15
    std::array<int, 15> numbers{};  // numbers[0 .. count-1]; not range-checked
};

struct Settings {
    // LoadSaverSettings
    int PictureSeconds = 20;
    bool FixedImage = false;
    int DesktopBackground = 1;
    std::uint32_t BackgroundColor = kDesktopColor;
    EffectList AllowedEffects;
    int EffectDelay = 4;
    int MouseSensitivity = 6;
    bool PasswordProtected = false;
    bool MakeWallpaper = false;
    // LoadAllSettings
    std::int16_t ScreenWidth = 0;
    std::int16_t ScreenHeight = 0;
    float GammaValue = 1.0f;  // single precision, as the dialog shows and stores it
    bool UseGreenTime = false;
    bool AllMonitors = false;        // a show on every monitor, not only on the primary one
    bool IncludeSubfolders = false;  // a folder queue takes the pictures of its subfolders too
    int CaptionMode = 0;             // see CaptionModeValue
    int GreenTime = 60;
    bool FileNameOnly = false;
    bool AutoPreview = false;
    bool AnimatePreview = true;
    std::string SoundFolder;
};

// What the caption under each picture tells.
enum CaptionModeValue : int {
    CaptionNone = 0,
    CaptionFileName = 1,
    CaptionFileNameAndDate = 2,
};

// Value names: the program's key (its rows in settings_table.h) and the other keys' values.
namespace setting {
inline constexpr const char* SCTime = settings_table::SCTime.key;
inline constexpr const char* EnterTimer = settings_table::EnterTimer.key;
inline constexpr const char* Background = settings_table::Background.key;
inline constexpr const char* ChangeEffect = settings_table::ChangeEffect.key;
inline constexpr const char* EffectDelay = settings_table::EffectDelay.key;
inline constexpr const char* MouseSensitivity = settings_table::MouseSensitivity.key;
inline constexpr const char* SetWallpaper = settings_table::SetWallpaper.key;
inline constexpr const char* AllMonitors = settings_table::AllMonitors.key;
inline constexpr const char* IncludeSubfolders = settings_table::IncludeSubfolders.key;
inline constexpr const char* CaptionMode = settings_table::CaptionMode.key;
inline constexpr const char* UseGreenTime = settings_table::UseGreenTime.key;
inline constexpr const char* GreenTime = settings_table::GreenTime.key;
inline constexpr const char* GammaCorrection = settings_table::GammaCorrection.key;
inline constexpr const char* TruncateFileName = settings_table::TruncateFileName.key;
inline constexpr const char* AutoPreview = settings_table::AutoPreview.key;
inline constexpr const char* ShowPreview = settings_table::ShowPreview.key;
inline constexpr const char* SoundPath = settings_table::SoundPath.key;
inline constexpr const char* QueueName = settings_table::QueueName.key;
inline constexpr const char* TempDirectory = settings_table::TempDirectory.key;
inline constexpr const char* SCPropertyPage = settings_table::SCPropertyPage.key;
inline constexpr const char* DialogStyle = settings_table::DialogStyle.key;
inline constexpr const char* LastLoadedPath = settings_table::LastLoadedPath.key;
inline constexpr const char* ScreenSaveUsePassword = "ScreenSaveUsePassword";
inline constexpr const char* TileWallpaper = "tilewallpaper";
inline constexpr const char* FilePath = "FilePath";
}  // namespace setting

inline constexpr const char* kAllEffects = settings_table::ChangeEffect.defaultText;
inline constexpr const char* kEffectsWithoutDissolve = "1 2 3 4 5 6 7 9 10 11 12 13 14 15";

// The effect-list rule: numbers separated by blanks, at most 15; parsing stops at the first
// item that is not a number, and the fifteenth item is the whole remaining text.
EffectList ParseEffectList(const std::string& stored);

// The page-number rule of "SCPropertyPage": failure and values outside 0..3 give 1.
int PropertyPageRule(const std::string& stored);

// Shows the configuration window's "File Name Only" (true) or "Full Path and File Name"
// check mark; set only in configuration mode.
using FileNameMenuCheck = std::function<void(bool fileNameOnly)>;

void LoadAllSettings(Settings& settings, SettingsStore& store, const StartupValues& startup,
                     Screens& screens, const FileNameMenuCheck& menuCheck = {});
void LoadSaverSettings(Settings& settings, SettingsStore& store, const StartupValues& startup);
// The two settings that decide how the saver may be ended, part of LoadSaverSettings:
// "ScreenSaveUsePassword" of the desktop (a non-zero number protects) and "MouseSensitivity"
// (default 6, kept within 2 to 25). The saver window reads them once more when it is set up.
void LoadExitSettings(Settings& settings, SettingsStore& store);

}  // namespace moravin
