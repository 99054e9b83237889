// The hive text format: what a registry export holds survives a read and a rewrite.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>

#include "platform/hive_format.h"

using namespace moravin;

namespace {

Hive parsed(const std::string& text) {
    auto result = parseHive(text);
    if (auto* error = std::get_if<HiveParseError>(&result))
        ADD_FAILURE() << "line " << error->line << ": " << error->reason;
    return std::get_if<Hive>(&result) ? std::get<Hive>(result) : Hive{};
}

const char* kSample =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Tavrin\\Moravin]\r\n"
    "\"SCTime\"=\"20\"\r\n"
    "\"Quote\"=\"say \\\"hi\\\" c:\\\\dir\"\r\n"
    "\"Count\"=dword:0000002a\r\n"
    "\"Path\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
    "\"Blob\"=hex:01,02,03,\\\r\n"
    "  04,05\r\n"
    "\"Multi\"=hex(7):61,00,00,00,00,00\r\n"
    "@=\"default\"\r\n";

}  // namespace

TEST(HiveFormat, ReadsEveryValueTypeAndNamesIgnoreCase) {
    const Hive hive = parsed(kSample);
    const std::string key = "hkey_current_user\\software\\vb and vba program settings\\TAVRIN\\moravin";
    ASSERT_NE(hive.findValue(key, "sctime"), nullptr);
    EXPECT_EQ(hive.findValue(key, "SCTIME")->value.text, "20");
    EXPECT_EQ(hive.findValue(key, "Quote")->value.text, "say \"hi\" c:\\dir");
    EXPECT_EQ(hive.findValue(key, "Count")->value.type, RegType::Dword);
    EXPECT_EQ(hive.findValue(key, "Count")->value.dword, 42u);
    EXPECT_EQ(hive.findValue(key, "Path")->value.type, RegType::ExpandString);
    EXPECT_EQ(hive.findValue(key, "Path")->value.text, "%TEMP%");
    EXPECT_EQ(hive.findValue(key, "Blob")->value.type, RegType::Other);
    EXPECT_EQ(hive.findValue(key, "Multi")->value.type, RegType::Other);
    EXPECT_EQ(hive.findValue(key, "")->value.text, "default");
    // Parents of a key exist as keys, as in a registry.
    EXPECT_NE(hive.findKey("HKEY_CURRENT_USER\\Software"), nullptr);
}

TEST(HiveFormat, RewriteKeepsValuesOfOtherTypesUntouched) {
    const std::string once = serializeHive(parsed(kSample));
    EXPECT_NE(once.find("\"Blob\"=hex:01,02,03,\\\n  04,05\n"), std::string::npos) << once;
    EXPECT_NE(once.find("\"Multi\"=hex(7):61,00,00,00,00,00\n"), std::string::npos);
    // A second round trip changes nothing at all.
    EXPECT_EQ(serializeHive(parsed(once)), once);
    const Hive again = parsed(once);
    const std::string key = "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Tavrin\\Moravin";
    EXPECT_EQ(again.findValue(key, "Path")->value.text, "%TEMP%");
    EXPECT_EQ(again.findValue(key, "Quote")->value.text, "say \"hi\" c:\\dir");
    EXPECT_EQ(again.findValue(key, "Count")->value.dword, 42u);
}

TEST(HiveFormat, ExpandableTextRoundTripsNonAsciiAndLongValues) {
    Hive hive;
    const std::string key = "HKEY_CURRENT_USER\\X";
    const std::string text = "/home/jürgen/Bilder/" + std::string(120, 'a') + "/\xF0\x9F\x96\xBC";
    hive.setValue(key, "P", RegValue{RegType::ExpandString, text, 0, {}});
    const Hive back = parsed(serializeHive(hive));
    EXPECT_EQ(back.findValue(key, "p")->value.text, text);
}

TEST(HiveFormat, SetValueKeepsTheStoredNameAndReplacesByCase) {
    Hive hive;
    hive.setValue("HKEY_CURRENT_USER\\K", "GreenTime", RegValue::string("5"));
    hive.setValue("HKEY_CURRENT_USER\\k", "greentime", RegValue::string("7"));
    ASSERT_EQ(hive.findKey("HKEY_CURRENT_USER\\K")->values.size(), 1u);
    EXPECT_EQ(hive.findKey("HKEY_CURRENT_USER\\K")->values[0].name, "GreenTime");
    EXPECT_EQ(hive.findValue("HKEY_CURRENT_USER\\K", "GREENTIME")->value.text, "7");
}

TEST(HiveFormat, DamagedTextsAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        std::size_t line;
    };
    const Case cases[] = {
        {"not a registry file\n", 1},
        {"Windows Registry Editor Version 5.00\n\n\"A\"=\"outside\"\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"A\"=\"open\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"A\"=dword:123456789\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"A\"=hex:0g\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"A\"=hex:01,\\\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"A\"=-\n", 3},
        {"Windows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\A]\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\nA=\"x\"\n", 3},
    };
    for (const Case& c : cases) {
        auto result = parseHive(c.text);
        ASSERT_TRUE(std::holds_alternative<HiveParseError>(result)) << c.text;
        EXPECT_EQ(std::get<HiveParseError>(result).line, c.line) << c.text;
        EXPECT_FALSE(std::get<HiveParseError>(result).reason.empty());
    }
}

TEST(HiveFormat, EmptyTextIsAnEmptyHive) {
    for (const char* text : {"", "\n\n", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n", "REGEDIT4\n"}) {
        auto result = parseHive(text);
        ASSERT_TRUE(std::holds_alternative<Hive>(result)) << text;
        EXPECT_TRUE(std::get<Hive>(result).empty());
    }
}

TEST(HiveFormat, InputsTheFuzzerFoundParseOrFailCleanly) {
    const std::filesystem::path dir = std::filesystem::path(MORAVIN_TEST_DATA) / "fuzz-regressions" / "hive";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto result = parseHive(text);
        if (auto* hive = std::get_if<Hive>(&result)) {
            const std::string once = serializeHive(*hive);
            auto again = parseHive(once);
            ASSERT_TRUE(std::holds_alternative<Hive>(again)) << entry.path();
            EXPECT_EQ(serializeHive(std::get<Hive>(again)), once) << entry.path();
        }
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(HiveFormat, ValueNameHoldingHexTextIsNoContinuation) {
    const Hive hive = parsed("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x=hex\\\\\"=\"v\"\n"
                             "\"B\"=hex:01,\\\n  02\n");
    EXPECT_EQ(hive.findValue("HKEY_CURRENT_USER\\A", "x=hex\\")->value.text, "v");
    EXPECT_EQ(hive.findValue("HKEY_CURRENT_USER\\A", "B")->value.raw, "hex:01,\\\n  02");
}
