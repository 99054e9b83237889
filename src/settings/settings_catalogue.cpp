/*
 * Fills the shared Settings structure from the settings store, turning stored texts into checked
 * values and falling back to table defaults. LoadAllSettings takes the screen size, the general
 * options and, in configuration mode, the dialog's own options; LoadSaverSettings takes what the
 * show needs and ends with LoadExitSettings, which can also be called alone to refresh just those
 * two values. The two parsing rules work on text alone and touch no store.
 */
#include "settings/settings_catalogue.h"

#include "settings/conversions.h"

namespace moravin {

EffectList ParseEffectList(const std::string& stored) {
    EffectList list;
    // The added blank ends the last number like the others. For "3 7" the items are "3", then "7",
    // then an empty one, which fails to parse and sets the count to 2.
    std::string text = stored + " ";
    int limit = 15;
    for (int i = 1; i <= limit; ++i) {
        std::string item;
        if (i == limit) {
            // With sixteen numbers stored, this item holds two of them, such as "15 16"; it does
            // not parse, and the list ends with 14 entries.
            item = TrimBlanks(text);
        } else {
            const std::size_t blank = text.find(' ');
            item = TrimBlanks(text.substr(0, blank == std::string::npos ? text.size() : blank + 1));
        }
        const auto number = ParseInteger(item);
        if (!number) {
            limit = i - 1;
            break;
        }
        list.numbers[std::size_t(i - 1)] = *number;
        text = TrimBlanks(text.substr(std::min(item.size(), text.size()))) + " ";
    }
    list.count = limit;
    return list;
}

int PropertyPageRule(const std::string& stored) {
    // Range and fallback come from the table row, so a change there changes this rule too.
    const SettingRow& row = settings_table::SCPropertyPage;
    const auto page = ParseInteger(stored);
    if (!page || *page < row.low || *page > row.high) return row.defaultNumber;
    return *page;
}

void LoadAllSettings(Settings& settings, SettingsStore& store, const StartupValues& startup,
                     Screens& screens, const FileNameMenuCheck& menuCheck) {
    const ScreenSize size = screens.primarySize();
    settings.ScreenWidth = static_cast<std::int16_t>(size.width);
    settings.ScreenHeight = static_cast<std::int16_t>(size.height);

    double gamma = 1.0;
    // A failed read of this value leaves gamma at 1.0 and loading goes on.
    try {
        gamma = ParseFraction(store.ReadSetting(setting::GammaCorrection,
                                                settings_table::GammaCorrection.defaultText))
                    .value_or(1.0);
    } catch (const RegistryReadError&) {
    }
    // Values out of range are replaced, not clamped: "2,5" gives 1.0, while "0,8" gives 0.8.
    settings.GammaValue = (gamma < 0.01 || gamma > 2.0) ? 1.0f : static_cast<float>(gamma);

    settings.UseGreenTime = ReadTruthSetting(store, settings_table::UseGreenTime);
    settings.AllMonitors = ReadTruthSetting(store, settings_table::AllMonitors);
    settings.IncludeSubfolders = ReadTruthSetting(store, settings_table::IncludeSubfolders);
    settings.CaptionMode = ReadNumberSetting(store, settings_table::CaptionMode);
    settings.GreenTime = ReadNumberSetting(store, settings_table::GreenTime);

    // In other run modes these three fields keep the values they had before the call.
    if (startup.RunMode == ModeConfigure) {
        settings.FileNameOnly = ReadTruthSetting(store, settings_table::TruncateFileName);
        if (menuCheck) menuCheck(settings.FileNameOnly);
        settings.AutoPreview = ReadTruthSetting(store, settings_table::AutoPreview);
        settings.AnimatePreview = ReadTruthSetting(store, settings_table::ShowPreview);
    }
    settings.SoundFolder = store.ReadSetting(setting::SoundPath, startup.InstallFolder);
}

void LoadSaverSettings(Settings& settings, SettingsStore& store, const StartupValues& startup) {
    // The comparison is exact, letter case included; any other stored text selects black.
    if (store.ReadSetting(setting::Background, settings_table::Background.defaultText) ==
        "Desktop") {
        settings.DesktopBackground = 1;
        settings.BackgroundColor = kDesktopColor;
    } else {
        settings.DesktopBackground = 0;
        settings.BackgroundColor = kBlack;
    }

    settings.EffectDelay = ReadNumberSetting(store, settings_table::EffectDelay);

    // This choice only supplies the default: below 15 bits it leaves out effect 8, but a stored
    // list is not filtered by colour depth.
    const char* defaultEffects =
        startup.DisplayColorBits >= 15 ? kAllEffects : kEffectsWithoutDissolve;
    settings.AllowedEffects =
        ParseEffectList(store.ReadSetting(setting::ChangeEffect, defaultEffects));

    settings.FixedImage =
        UpperAscii(store.ReadSetting(setting::EnterTimer,
                                     settings_table::EnterTimer.defaultText)) == "OFF";
    LoadExitSettings(settings, store);

    settings.PictureSeconds = ReadNumberSetting(store, settings_table::SCTime);
    settings.MakeWallpaper = ReadTruthSetting(store, settings_table::SetWallpaper);
}

void LoadExitSettings(Settings& settings, SettingsStore& store) {
    settings.MouseSensitivity = ReadNumberSetting(store, settings_table::MouseSensitivity);
    const auto password = ParseInteger(store.ReadRegistryValue(
        RegistryRoot::CurrentUser, kDesktopKey, setting::ScreenSaveUsePassword, ""));
    // An empty or non-numeric text counts as 0; any other integer than 0, negative ones included,
    // turns protection on.
    settings.PasswordProtected = password.value_or(0) != 0;
}

}  // namespace moravin
