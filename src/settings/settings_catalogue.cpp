#include "settings/settings_catalogue.h"

#include "settings/conversions.h"

namespace moravin {

namespace {

// Reads a number setting; any failure, a wrongly typed value included, gives the default.
int readNumber(SettingsStore& store, const char* name, int defaultValue) {
    try {
        return NumberRule(store.ReadSetting(name, std::to_string(defaultValue)), defaultValue);
    } catch (const RegistryReadError&) {
        return defaultValue;
    }
}

bool readTruth(SettingsStore& store, const char* name, const char* defaultValue) {
    return TruthRule(store.ReadSetting(name, defaultValue));
}

int clampTo(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

EffectList ParseEffectList(const std::string& stored) {
    EffectList list;
    std::string text = stored + " ";
    int limit = 15;
    for (int i = 1; i <= limit; ++i) {
        std::string item;
        if (i == limit) {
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
    const auto page = ParseInteger(stored);
    if (!page || *page < 0 || *page > 3) return 1;
    return *page;
}

void LoadAllSettings(Settings& settings, SettingsStore& store, const StartupValues& startup,
                     Screens& screens, const FileNameMenuCheck& menuCheck) {
    const ScreenSize size = screens.primarySize();
    settings.ScreenWidth = static_cast<std::int16_t>(size.width);
    settings.ScreenHeight = static_cast<std::int16_t>(size.height);

    double gamma = 1.0;
    try {
        gamma = ParseFraction(store.ReadSetting(setting::GammaCorrection, "1")).value_or(1.0);
    } catch (const RegistryReadError&) {
    }
    settings.GammaValue = (gamma < 0.01 || gamma > 2.0) ? 1.0f : static_cast<float>(gamma);

    settings.UseGreenTime = readTruth(store, setting::UseGreenTime, "False");
    settings.AllMonitors = readTruth(store, setting::AllMonitors, "False");
    settings.IncludeSubfolders = readTruth(store, setting::IncludeSubfolders, "False");
    settings.CaptionMode = readNumber(store, setting::CaptionMode, CaptionNone);
    if (settings.CaptionMode < CaptionNone || settings.CaptionMode > CaptionFileNameAndDate)
        settings.CaptionMode = CaptionNone;
    settings.GreenTime = readNumber(store, setting::GreenTime, 60);

    if (startup.RunMode == ModeConfigure) {
        settings.FileNameOnly = readTruth(store, setting::TruncateFileName, "False");
        if (menuCheck) menuCheck(settings.FileNameOnly);
        settings.AutoPreview = readTruth(store, setting::AutoPreview, "FALSE");
        settings.AnimatePreview = readTruth(store, setting::ShowPreview, "True");
    }
    settings.SoundFolder = store.ReadSetting(setting::SoundPath, startup.InstallFolder);
}

void LoadSaverSettings(Settings& settings, SettingsStore& store, const StartupValues& startup) {
    if (store.ReadSetting(setting::Background, "Desktop") == "Desktop") {
        settings.DesktopBackground = 1;
        settings.BackgroundColor = kDesktopColor;
    } else {
        settings.DesktopBackground = 0;
        settings.BackgroundColor = kBlack;
    }

    settings.EffectDelay = readNumber(store, setting::EffectDelay, 4);
    if (settings.EffectDelay < 0) settings.EffectDelay = 0;
    if (settings.EffectDelay >= 20) settings.EffectDelay = 19;

    const char* defaultEffects =
        startup.DisplayColorBits >= 15 ? kAllEffects : kEffectsWithoutDissolve;
    settings.AllowedEffects =
        ParseEffectList(store.ReadSetting(setting::ChangeEffect, defaultEffects));

    settings.FixedImage = UpperAscii(store.ReadSetting(setting::EnterTimer, "On")) == "OFF";
    LoadExitSettings(settings, store);

    settings.PictureSeconds = clampTo(readNumber(store, setting::SCTime, 20), 1, 6000);
    settings.MakeWallpaper = readTruth(store, setting::SetWallpaper, "False");
}

void LoadExitSettings(Settings& settings, SettingsStore& store) {
    settings.MouseSensitivity = clampTo(readNumber(store, setting::MouseSensitivity, 6), 2, 25);
    const auto password = ParseInteger(store.ReadRegistryValue(
        RegistryRoot::CurrentUser, kDesktopKey, setting::ScreenSaveUsePassword, ""));
    settings.PasswordProtected = password.value_or(0) != 0;
}

}  // namespace moravin
