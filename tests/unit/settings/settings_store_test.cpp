// The settings store over the registry: defaults, types, the keys it creates.

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "settings/settings_store.h"

using namespace moravin;

// Exercises the store's two pairs of calls against the fake registry. ReadSetting and WriteSetting
// work on the program's own key and raise errors that name the value; ReadRegistryValue and
// WriteRegistryString take a root and key, turn numbers into text and stay quiet when a key cannot
// be created. Tests write to the fake directly when they need a type the store would not write,
// and use its failure switch and write counter to see what reached the registry.
TEST(SettingsStore, ReadingOnAFreshMachineGivesDefaultsAndCreatesOnlyTheParentKey) {
    FakePlatform platform;
    SettingsStore store(platform.registry());
    EXPECT_EQ(store.ReadSetting("SCTime", "20"), "20");
    // A plain read is not free of side effects: it leaves the parent key behind, but the program's
    // key below it must not appear until something is written.
    EXPECT_TRUE(platform.registry().keyExists(RegistryRoot::CurrentUser,
                                              "Software\\VB and VBA Program Settings"));
    EXPECT_FALSE(platform.registry().keyExists(RegistryRoot::CurrentUser, kProgramSettingsKey));
}

TEST(SettingsStore, WrittenValueIsReadBackUnderAnyLetterCase) {
    FakePlatform platform;
    SettingsStore store(platform.registry());
    store.WriteSetting("GreenTime", "15");
    // The stored "15" has to win over the default "60" although the name is asked for in lower
    // case.
    EXPECT_EQ(store.ReadSetting("greentime", "60"), "15");
    store.WriteSetting("GreenTime", "");
    EXPECT_EQ(store.ReadSetting("GreenTime", "60"), "");  // an empty value is a value
    // The program's key in another letter case is the same key.
    platform.fakeRegistry.writeValue(RegistryRoot::CurrentUser,
                                     "software\\vb and vba program settings\\TAVRIN\\moravin",
                                     "SCTime", RegValue::string("9"));
    EXPECT_EQ(store.ReadSetting("SCTime", "20"), "9");
}

TEST(SettingsStore, NonTextValueOfTheProgramKeyIsAReadErrorNamingIt) {
    FakePlatform platform;
    SettingsStore store(platform.registry());
    platform.fakeRegistry.writeValue(RegistryRoot::CurrentUser, kProgramSettingsKey, "SCTime",
                                     RegValue::number(5));
    // The error is caught by hand because its message is examined too; reaching FAIL means that
    // nothing was thrown.
    try {
        store.ReadSetting("SCTime", "20");
        FAIL() << "no error";
    } catch (const RegistryReadError& e) {
        EXPECT_NE(std::string(e.what()).find("SCTime"), std::string::npos);
    }
    // An expandable string counts as text, unlike a number, and comes back with %HOME% left
    // unexpanded.
    platform.fakeRegistry.writeValue(RegistryRoot::CurrentUser, kProgramSettingsKey, "Path",
                                     RegValue{RegType::ExpandString, "%HOME%", 0, {}});
    EXPECT_EQ(store.ReadSetting("Path", ""), "%HOME%");
}

TEST(SettingsStore, RegistryValueReadsNumbersAsDecimalTextAndMissingKeysAsEmpty) {
    FakePlatform platform;
    SettingsStore store(platform.registry());
    // When the key itself is missing the result is empty, and the default "x" passed in is
    // ignored.
    EXPECT_EQ(store.ReadRegistryValue(RegistryRoot::CurrentUser, kDesktopKey,
                                      "ScreenSaveUsePassword", "x"),
              "");
    platform.fakeRegistry.writeValue(RegistryRoot::CurrentUser, kDesktopKey,
                                     "ScreenSaveUsePassword", RegValue::number(1));
    EXPECT_EQ(store.ReadRegistryValue(RegistryRoot::CurrentUser, kDesktopKey,
                                      "ScreenSaveUsePassword", ""),
              "1");
    // Replaces the number by a string of the same digit; the next read gives the same "1" and also
    // finds the name in lower case.
    store.WriteRegistryString(RegistryRoot::CurrentUser, kDesktopKey, "ScreenSaveUsePassword", "1");
    EXPECT_EQ(store.ReadRegistryValue(RegistryRoot::CurrentUser, kDesktopKey,
                                      "screensaveusepassword", ""),
              "1");
    // The key exists but not the value: the default applies on this path.
    EXPECT_EQ(store.ReadRegistryValue(RegistryRoot::CurrentUser, kDesktopKey, "Missing", "d"), "d");
}

TEST(SettingsStore, FailedWriteRaisesAWriteErrorNamingTheValue) {
    FakePlatform platform;
    SettingsStore store(platform.registry());
    // From here on the fake refuses writes, so the error must come from the write itself.
    platform.fakeRegistry.failWrites = true;
    try {
        store.WriteSetting("SCTime", "5");
        FAIL() << "no error";
    } catch (const RegistryWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("SCTime"), std::string::npos);
    }
    // The other pair does nothing when the key cannot be created.
    EXPECT_NO_THROW(store.WriteRegistryString(RegistryRoot::CurrentUser, "New\\Key", "V", "1"));
}

TEST(SettingsStore, AValueIsWrittenOnlyWhenItChanges) {
    FakePlatform platform;
    SettingsStore store(platform.registry());
    store.WriteSetting("QueueName", "/q/a.qu3");
    store.WriteRegistryString(RegistryRoot::CurrentUser, kDesktopKey, "tilewallpaper", "0");
    // The baseline is taken after the first writes; the repeated ones below must leave it
    // unchanged.
    const int writes = platform.fakeRegistry.writeCount;
    // The same texts again: nothing is written, so nothing can fail on a read-only store.
    platform.fakeRegistry.failWrites = true;
    EXPECT_NO_THROW(store.WriteSetting("QueueName", "/q/a.qu3"));
    // A name in another letter case is the same value, so this too must be recognised as
    // unchanged.
    EXPECT_NO_THROW(store.WriteSetting("queuename", "/q/a.qu3"));
    store.WriteRegistryString(RegistryRoot::CurrentUser, kDesktopKey, "tilewallpaper", "0");
    EXPECT_EQ(platform.fakeRegistry.writeCount, writes);
    // Writing has to work again before the changed text, which would otherwise raise a write
    // error.
    platform.fakeRegistry.failWrites = false;
    // A changed text, or the same digits stored as a number, is written.
    store.WriteSetting("QueueName", "/q/b.qu3");
    EXPECT_EQ(platform.fakeRegistry.writeCount, writes + 1);
    platform.fakeRegistry.writeValue(RegistryRoot::CurrentUser, kProgramSettingsKey, "SCTime",
                                     RegValue::number(5));
    // Comparing the digits alone would skip this write and leave the number in place, and the read
    // below would then raise a type error instead of giving "5".
    store.WriteSetting("SCTime", "5");
    EXPECT_EQ(store.ReadSetting("SCTime", "20"), "5");
}
