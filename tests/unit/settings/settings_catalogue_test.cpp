// The catalogue: every setting's default, conversion and clamp, and the effect-list rule.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/fake/fake_platform.h"
#include "settings/conversions.h"
#include "settings/settings_catalogue.h"

using namespace moravin;

namespace {

// Checks how texts stored in the registry become typed settings, from whole loads down to the
// single rules they rest on. Each whole-load test builds a Loaded with a fake platform of its own,
// so no stored value carries over between cases. Values are first written through the store or
// straight into the fake registry, then load fills the startup values and runs both loading
// functions over one Settings object. The store works on the platform's registry, so the platform
// member has to stay declared before it. The other tests call the parsing rules directly or walk
// the table of settings.
struct Loaded {
    FakePlatform platform;
    SettingsStore store{platform.registry()};
    StartupValues startup;
    Settings settings;

    // Returns the object itself so that several writes and the load chain in one expression. It
    // must come before load, which reads the store only when called.
    Loaded& set(const char* name, const char* value) {
        store.WriteSetting(name, value);
        return *this;
    }
    // The run mode and colour depth are set first because the loading functions take them as
    // input: they decide whether FileNameOnly is read and which effects are allowed by default.
    // The returned reference points into this object and must not outlive it.
    Settings& load(int runMode = ModeSaver, int colorBits = 24) {
        startup.RunMode = runMode;
        startup.DisplayColorBits = colorBits;
        // With no sound folder stored, this path is what SoundFolder falls back to, as the
        // defaults test expects.
        startup.InstallFolder = "/opt/moravin/share/moravin";
        LoadAllSettings(settings, store, startup, platform.screens());
        LoadSaverSettings(settings, store, startup);
        return settings;
    }
};

std::vector<int> effects(const EffectList& list) {
    // Only the first count numbers are compared; whatever the array holds after them is ignored.
    return std::vector<int>(list.numbers.begin(), list.numbers.begin() + list.count);
}

}  // namespace

TEST(EffectList, ParsesAsStoredWithItsOddities) {
    struct Case {
        const char* stored;
        std::vector<int> expected;
    };
    // Reading stops at the first thing that is not a number, so "3 x 5" keeps only 3. A leading
    // space ends the list at once, while a double space between numbers does no harm. Fifteen
    // numbers are all kept, but a sixteenth leaves fourteen.
    const Case cases[] = {
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"3 x 5", {3}},
        {"", {}},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"4 17 -2", {4, 17, -2}},  // no range test here
        {"7  8", {7, 8}},
        {" 7", {}},
        {"12", {12}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effects(ParseEffectList(c.stored)), c.expected) << '"' << c.stored << '"';
}

TEST(SettingsCatalogue, DefaultsOnAnEmptyRegistry) {
    Loaded l;
    // Configuration mode is used because FileNameOnly is not loaded in saver mode, so its default
    // would not be exercised there.
    const Settings& s = l.load(ModeConfigure);
    EXPECT_EQ(s.PictureSeconds, 20);
    EXPECT_FALSE(s.FixedImage);
    EXPECT_EQ(s.DesktopBackground, 1);
    EXPECT_EQ(s.BackgroundColor, kDesktopColor);
    EXPECT_EQ(s.AllowedEffects.count, 15);
    EXPECT_EQ(s.EffectDelay, 4);
    EXPECT_EQ(s.MouseSensitivity, 6);
    EXPECT_FALSE(s.PasswordProtected);
    EXPECT_FALSE(s.MakeWallpaper);
    EXPECT_FALSE(s.AllMonitors);
    EXPECT_FALSE(s.UseGreenTime);
    EXPECT_EQ(s.GreenTime, 60);
    EXPECT_EQ(s.GammaValue, 1.0f);
    EXPECT_FALSE(s.FileNameOnly);
    EXPECT_FALSE(s.AutoPreview);
    EXPECT_TRUE(s.AnimatePreview);
    EXPECT_EQ(s.SoundFolder, "/opt/moravin/share/moravin");
    EXPECT_EQ(s.ScreenWidth, 1024);
    EXPECT_EQ(s.ScreenHeight, 768);
}

TEST(SettingsCatalogue, EightBitDisplayDefaultLeavesOutDissolve) {
    Loaded l;
    // At 8 bits only effect 8 drops out of the default, leaving fourteen of the fifteen.
    EXPECT_EQ(effects(l.load(ModeSaver, 8).AllowedEffects),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}));
}

TEST(SettingsCatalogue, NumbersAreClampedAndBadTextGivesTheDefault) {
    struct Case {
        const char* name;
        const char* stored;
        // A pointer to member lets one table check different fields; the loop applies it to the
        // loaded settings.
        int Settings::*field;
        int expected;
    };
    // Numbers outside the range move to the nearest limit: SCTime "0" becomes 1 and "99999"
    // becomes 6000. Text that is no number gives the default instead, as does an empty one,
    // although the store hands an empty value back as it is. A fraction is not bad text: "4.5"
    // gives 4.
    const Case cases[] = {
        {"SCTime", "0", &Settings::PictureSeconds, 1},
        {"SCTime", "99999", &Settings::PictureSeconds, 6000},
        {"SCTime", "abc", &Settings::PictureSeconds, 20},
        {"SCTime", "45", &Settings::PictureSeconds, 45},
        {"EffectDelay", "-3", &Settings::EffectDelay, 0},
        {"EffectDelay", "20", &Settings::EffectDelay, 19},
        {"EffectDelay", "19", &Settings::EffectDelay, 19},
        {"EffectDelay", "4.5", &Settings::EffectDelay, 4},
        {"MouseSensitivity", "1", &Settings::MouseSensitivity, 2},
        {"MouseSensitivity", "30", &Settings::MouseSensitivity, 25},
        {"GreenTime", "9999", &Settings::GreenTime, 9999},  // no range check on loading
        {"GreenTime", "", &Settings::GreenTime, 60},
    };
    for (const Case& c : cases) {
        Loaded l;
        EXPECT_EQ(l.set(c.name, c.stored).load().*c.field, c.expected) << c.name << "=" << c.stored;
    }
}

TEST(SettingsCatalogue, WronglyTypedNumberGivesTheDefault) {
    Loaded l;
    // Written past the store, which only writes text. ReadSetting raises an error for a number
    // under this key, so the load has to absorb it and use 20, even though 7 lies within the
    // range.
    l.platform.fakeRegistry.writeValue(RegistryRoot::CurrentUser, kProgramSettingsKey, "SCTime",
                                       RegValue::number(7));
    EXPECT_EQ(l.load().PictureSeconds, 20);
}

TEST(SettingsCatalogue, TruthAndWordRules) {
    EXPECT_TRUE(TruthRule("yes"));
    EXPECT_TRUE(TruthRule("YeS"));
    EXPECT_TRUE(TruthRule("-1"));
    EXPECT_TRUE(TruthRule("1"));
    EXPECT_TRUE(TruthRule("true"));
    EXPECT_FALSE(TruthRule("Y"));
    EXPECT_FALSE(TruthRule(""));
    EXPECT_FALSE(TruthRule(" 1"));

    // The temporary Loaded lives until the end of the full expression, so the reference from load
    // is still valid when the field is read.
    EXPECT_TRUE(Loaded().set("UseGreenTime", "yes").load().UseGreenTime);
    EXPECT_TRUE(Loaded().set("UseGreenTime", "-1").load().UseGreenTime);
    EXPECT_FALSE(Loaded().set("UseGreenTime", "Y").load().UseGreenTime);
    // The sense is reversed here: the word "off", in any letter case, turns FixedImage on, and
    // "no" does not.
    EXPECT_TRUE(Loaded().set("EnterTimer", "oFF").load().FixedImage);
    EXPECT_FALSE(Loaded().set("EnterTimer", "no").load().FixedImage);
    // Unlike the truth words, this one is matched with its letter case: "desktop" counts as
    // another word and gives black.
    EXPECT_EQ(Loaded().set("Background", "desktop").load().BackgroundColor, kBlack);
    EXPECT_EQ(Loaded().set("Background", "desktop").load().DesktopBackground, 0);
    EXPECT_EQ(Loaded().set("Background", "Desktop").load().BackgroundColor, kDesktopColor);
    EXPECT_TRUE(Loaded().set("SetWallpaper", "True").load().MakeWallpaper);
    EXPECT_TRUE(Loaded().set("AllMonitors", "True").load().AllMonitors);
    EXPECT_FALSE(Loaded().set("AllMonitors", "0").load().AllMonitors);
}

TEST(SettingsCatalogue, SubfoldersAndCaption) {
    EXPECT_FALSE(Loaded().load().IncludeSubfolders);
    EXPECT_TRUE(Loaded().set("includesubfolders", "yes").load().IncludeSubfolders);
    EXPECT_FALSE(Loaded().set("IncludeSubfolders", "Y").load().IncludeSubfolders);
    // Numbers are held between 0 and 2, so "3" gives 2 and "-1" gives 0, and text that is no
    // number gives 0. A leading space is accepted here, though TruthRule refuses " 1".
    const std::pair<const char*, int> captions[] = {{"1", 1}, {"2", 2},  {" 2", 2},   {"0", 0},
                                                    {"3", 2}, {"-1", 0}, {"name", 0}, {"", 0}};
    for (const auto& [stored, mode] : captions)
        EXPECT_EQ(Loaded().set("CaptionMode", stored).load().CaptionMode, mode) << stored;
    EXPECT_EQ(Loaded().load().CaptionMode, CaptionNone);
}

TEST(SettingsCatalogue, GammaKeepsItsRangeElseOne) {
    struct Case {
        const char* stored;
        float expected;
    };
    // A value out of range is not moved to the nearest limit but replaced by 1: "2.5" gives 1, not
    // 2. Both 0.01 and 2 are still accepted, and a comma works as the decimal sign.
    for (const Case& c :
         {Case{"2", 2.0f}, Case{"2.5", 1.0f}, Case{"0", 1.0f}, Case{"0.5", 0.5f}, Case{"0,8", 0.8f},
          Case{"x", 1.0f}, Case{"0.01", 0.01f}, Case{"0.009", 1.0f}}) {
        Loaded l;
        // Kept in single precision: 0.8 is the float nearest to it, not the double.
        EXPECT_EQ(l.set("GammaCorrection", c.stored).load().GammaValue, c.expected) << c.stored;
    }
}

TEST(SettingsCatalogue, ConfigurationOnlyValuesAndTheMenuCheck) {
    Loaded saver;
    saver.set("TruncateFileName", "True").set("ShowPreview", "False").set("AutoPreview", "TRUE");
    EXPECT_FALSE(saver.load(ModeSaver).FileNameOnly);  // not loaded outside configuration

    Loaded config;
    config.set("TruncateFileName", "True").set("ShowPreview", "False").set("AutoPreview", "TRUE");
    config.startup.RunMode = ModeConfigure;
    std::vector<bool> checks;
    // Called directly because load passes no callback. The callback must run exactly once, with
    // the value just loaded.
    LoadAllSettings(config.settings, config.store, config.startup, config.platform.screens(),
                    [&](bool fileNameOnly) { checks.push_back(fileNameOnly); });
    EXPECT_TRUE(config.settings.FileNameOnly);
    EXPECT_FALSE(config.settings.AnimatePreview);
    EXPECT_TRUE(config.settings.AutoPreview);
    EXPECT_EQ(checks, std::vector<bool>{true});
}

TEST(SettingsCatalogue, PasswordFlagFromTheDesktopKeyInEitherType) {
    // A number is accepted here, whereas a number stored for SCTime is passed over for the
    // default.
    for (RegValue v : {RegValue::number(1), RegValue::string("1")}) {
        Loaded l;
        l.platform.fakeRegistry.writeValue(RegistryRoot::CurrentUser, kDesktopKey,
                                           "ScreenSaveUsePassword", v);
        EXPECT_TRUE(l.load().PasswordProtected);
    }
    Loaded off;
    off.platform.fakeRegistry.writeValue(RegistryRoot::CurrentUser, kDesktopKey,
                                         "ScreenSaveUsePassword", RegValue::string("no"));
    EXPECT_FALSE(off.load().PasswordProtected);
}

TEST(SettingsCatalogue, PropertyPageRule) {
    EXPECT_EQ(PropertyPageRule("0"), 0);
    EXPECT_EQ(PropertyPageRule("3"), 3);
    // A page above 3 is not clamped to 3; it gives 1, the same as unreadable text.
    EXPECT_EQ(PropertyPageRule("4"), 1);
    EXPECT_EQ(PropertyPageRule("x"), 1);
}

TEST(SettingsTable, RowsAreDistinctAndNumbersDefaultWithinTheirRange) {
    std::set<std::string> keys;
    for (const SettingRow* row : settings_table::kRows) {
        // Registry names ignore letter case, so two keys differing only in case would share one
        // stored value. Comparing them in upper case catches that.
        EXPECT_TRUE(keys.insert(UpperAscii(row->key)).second) << row->key;
        if (row->form != SettingForm::Number) continue;
        EXPECT_LE(row->low, row->high) << row->key;
        // Clamping must leave the default unchanged, which proves that it lies within its own
        // limits.
        EXPECT_EQ(row->clamp(row->defaultNumber), row->defaultNumber) << row->key;
        // The page opened on a failure (1) is not the page stored as missing (0).
        if (row == &settings_table::SCPropertyPage) continue;
        // The text stands in for a missing value and the number for an unreadable one, so the two
        // must agree.
        EXPECT_EQ(ParseInteger(row->defaultText), row->defaultNumber) << row->key;
    }
}
