// The hive text format: what a registry export holds survives a read and a rewrite.

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>

#include "platform/hive_format.h"

using namespace moravin;

namespace {

// Checks parseHive and serializeHive and the Hive that passes between them, in memory except for
// the stored fuzzer inputs. parseHive returns either a hive or an error with a line and a reason:
// this helper unwraps it for texts that have to parse and turns an error into a test failure and
// an empty hive, while the tests of bad texts call parseHive directly. Several tests look for a
// fixed point: the first rewrite may tidy a text, but parsing and writing that result again has to
// give the same bytes.
Hive parsed(const std::string& text) {
    auto result = parseHive(text);
    if (auto* error = std::get_if<HiveParseError>(&result))
        ADD_FAILURE() << "line " << error->line << ": " << error->reason;
    return std::get_if<Hive>(&result) ? std::get<Hive>(result) : Hive{};
}

// Has the line ends of a registry export. Blob runs over two lines, joined by the backslash at the
// end of the first, and @ stands for the key's default value, which is looked up by the empty
// name.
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
    // Spelled in other cases than the sample, so each lookup below also checks that key names
    // ignore case.
    const std::string key =
        "hkey_current_user\\software\\vb and vba program settings\\TAVRIN\\moravin";
    ASSERT_NE(hive.findValue(key, "sctime"), nullptr);
    EXPECT_EQ(hive.findValue(key, "SCTIME")->value.text, "20");
    EXPECT_EQ(hive.findValue(key, "Quote")->value.text, "say \"hi\" c:\\dir");
    EXPECT_EQ(hive.findValue(key, "Count")->value.type, RegType::Dword);
    // The digits after dword: are hexadecimal, so 2a is 42.
    EXPECT_EQ(hive.findValue(key, "Count")->value.dword, 42u);
    EXPECT_EQ(hive.findValue(key, "Path")->value.type, RegType::ExpandString);
    // hex(2) holds UTF-16LE bytes with a closing zero unit, and that zero is not part of the text.
    EXPECT_EQ(hive.findValue(key, "Path")->value.text, "%TEMP%");
    // Plain hex and hex(7) share the type Other: they are not interpreted, only kept for the
    // rewrite.
    EXPECT_EQ(hive.findValue(key, "Blob")->value.type, RegType::Other);
    EXPECT_EQ(hive.findValue(key, "Multi")->value.type, RegType::Other);
    EXPECT_EQ(hive.findValue(key, "")->value.text, "default");
    // Parents of a key exist as keys, as in a registry.
    EXPECT_NE(hive.findKey("HKEY_CURRENT_USER\\Software"), nullptr);
}

TEST(HiveFormat, RewriteKeepsValuesOfOtherTypesUntouched) {
    const std::string once = serializeHive(parsed(kSample));
    // The rewrite turns the line ends into plain line feeds, also within the value, but leaves the
    // break and the indentation of the second line where they were.
    EXPECT_NE(once.find("\"Blob\"=hex:01,02,03,\\\n  04,05\n"), std::string::npos) << once;
    EXPECT_NE(once.find("\"Multi\"=hex(7):61,00,00,00,00,00\n"), std::string::npos);
    // A second round trip changes nothing at all.
    EXPECT_EQ(serializeHive(parsed(once)), once);
    // Quotes, backslashes and numbers are decoded on reading and encoded again on writing, so
    // their meaning is checked as well as their text.
    const Hive again = parsed(once);
    const std::string key =
        "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Tavrin\\Moravin";
    EXPECT_EQ(again.findValue(key, "Path")->value.text, "%TEMP%");
    EXPECT_EQ(again.findValue(key, "Quote")->value.text, "say \"hi\" c:\\dir");
    EXPECT_EQ(again.findValue(key, "Count")->value.dword, 42u);
}

TEST(HiveFormat, ExpandableTextRoundTripsNonAsciiAndLongValues) {
    Hive hive;
    const std::string key = "HKEY_CURRENT_USER\\X";
    // In UTF-16 the ü takes one unit and the last character a pair of surrogates. The 120 letters
    // alone make 240 bytes, so the value is also a long one in hex.
    const std::string text = "/home/jürgen/Bilder/" + std::string(120, 'a') + "/\xF0\x9F\x96\xBC";
    hive.setValue(key, "P", RegValue{RegType::ExpandString, text, 0, {}});
    const Hive back = parsed(serializeHive(hive));
    EXPECT_EQ(back.findValue(key, "p")->value.text, text);
}

TEST(HiveFormat, SetValueKeepsTheStoredNameAndReplacesByCase) {
    Hive hive;
    hive.setValue("HKEY_CURRENT_USER\\K", "GreenTime", RegValue::string("5"));
    // Key and name both differ in case from the first call, so this has to find the stored entry
    // and not add another.
    hive.setValue("HKEY_CURRENT_USER\\k", "greentime", RegValue::string("7"));
    ASSERT_EQ(hive.findKey("HKEY_CURRENT_USER\\K")->values.size(), 1u);
    EXPECT_EQ(hive.findKey("HKEY_CURRENT_USER\\K")->values[0].name, "GreenTime");
    EXPECT_EQ(hive.findValue("HKEY_CURRENT_USER\\K", "GREENTIME")->value.text, "7");
}

TEST(HiveFormat, DamagedTextsAreRefusedWithTheirLine) {
    // Lines are counted from 1, with the header as the first.
    struct Case {
        const char* text;
        std::size_t line;
    };
    // The forms that delete a key or a value in a registry script, [-key] and "name"=-, count as
    // damage here, as do a ninth digit after dword: and a continuation with nothing behind it.
    const Case cases[] = {
        {"not a registry file\n", 1},
        {"Windows Registry Editor Version 5.00\n\n\"A\"=\"outside\"\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"A\"=\"open\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"A\"=dword:123456789\n",
         3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"A\"=hex:0g\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"A\"=hex:01,\\\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"A\"=-\n", 3},
        {"Windows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\A]\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\nA=\"x\"\n", 3},
        // Lines after a value that goes on over several lines are counted as they stand.
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"A\"=hex:01,\\\n  02,\\\n"
         "  03\n\"B\"=\"open\n",
         6},
        // A value refused over several lines is said at the line it starts.
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"A\"=hex:01,\\\n  0g\n",
         3},
    };
    for (const Case& c : cases) {
        auto result = parseHive(c.text);
        ASSERT_TRUE(std::holds_alternative<HiveParseError>(result)) << c.text;
        EXPECT_EQ(std::get<HiveParseError>(result).line, c.line) << c.text;
        // The wording is left open, but there must be one, since the line alone does not tell what
        // is wrong.
        EXPECT_FALSE(std::get<HiveParseError>(result).reason.empty());
    }
}

TEST(HiveFormat, EmptyTextIsAnEmptyHive) {
    // A text of nothing but blank lines needs no header. With a header, in the newer or the older
    // form, it may end right there.
    for (const char* text :
         {"", "\n\n", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n", "REGEDIT4\n"}) {
        auto result = parseHive(text);
        ASSERT_TRUE(std::holds_alternative<Hive>(result)) << text;
        EXPECT_TRUE(std::get<Hive>(result).empty());
    }
}

TEST(HiveFormat, InputsTheFuzzerFoundParseOrFailCleanly) {
    // The data folder is a macro that has to come from the build as a string. A missing folder
    // makes the iterator throw, which fails the test.
    const std::filesystem::path dir =
        std::filesystem::path(MORAVIN_TEST_DATA) / "fuzz-regressions" / "hive";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being taken for the
        // declaration of a function.
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        auto result = parseHive(text);
        // Both outcomes are accepted. A refused input only has to return, while one that parses
        // has to give a text that parses again and no longer changes.
        if (auto* hive = std::get_if<Hive>(&result)) {
            const std::string once = serializeHive(*hive);
            auto again = parseHive(once);
            ASSERT_TRUE(std::holds_alternative<Hive>(again)) << entry.path();
            EXPECT_EQ(serializeHive(std::get<Hive>(again)), once) << entry.path();
        }
        ++files;
    }
    // With an empty folder the loop would check nothing and still pass.
    EXPECT_GT(files, 0);
}

TEST(HiveFormat, ValueNameHoldingHexTextIsNoContinuation) {
    // The first name contains =hex and ends in an escaped backslash, so a search of the raw line
    // for those signs would take it for a binary value and swallow the next line. B is a real
    // continuation for comparison.
    const Hive hive = parsed(
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x=hex\\\\\"=\"v\"\n"
        "\"B\"=hex:01,\\\n  02\n");
    EXPECT_EQ(hive.findValue("HKEY_CURRENT_USER\\A", "x=hex\\")->value.text, "v");
    // The raw text keeps the break and the indentation, which is what lets a rewrite leave such a
    // value untouched.
    EXPECT_EQ(hive.findValue("HKEY_CURRENT_USER\\A", "B")->value.raw, "hex:01,\\\n  02");
}

namespace {

// Puts the mark FF FE in front itself, so callers pass their text without one.
std::string utf16le(const std::string& utf8WithBom) {
    // Only what the tests below hold: ASCII, two- and four-byte UTF-8 sequences.
    std::string out = "\xFF\xFE";
    // Low byte first: unit 0x20AC would go out as AC 20.
    auto put = [&](unsigned unit) {
        out += char(unit & 0xFF);
        out += char(unit >> 8);
    };
    for (std::size_t i = 0; i < utf8WithBom.size();) {
        const auto c = static_cast<unsigned char>(utf8WithBom[i]);
        unsigned cp = c;
        std::size_t len = 1;
        // Tested from the highest bound down, because a lead byte of 0xF0 or more also passes the
        // lower ones. The mask strips the bits that tell the length.
        if (c >= 0xF0)
            cp = c & 0x07, len = 4;
        else if (c >= 0xE0)
            cp = c & 0x0F, len = 3;
        else if (c >= 0xC0)
            cp = c & 0x1F, len = 2;
        // Each following byte adds six bits. For ü, C3 BC: C3 & 1F is 3, and 3 << 6 with 3C added
        // gives FC.
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8WithBom[i + k]) & 0x3F);
        i += len;
        // Beyond 16 bits a character needs two units. For 1F5BC the rest is F5BC: its upper ten
        // bits are 3D and the lower ten 1BC, which gives D83D and DDBC.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

}  // namespace

namespace {
// Has no meaning as a time of day. Only the difference of two calls on the same thread counts.
std::chrono::nanoseconds threadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}
}  // namespace

TEST(HiveFormat, LargeHivesParseInLinearTimeAndRewriteEachNamedKeyOnce) {
    // One key 20,000 levels deep, and 30,000 keys side by side.
    std::string deep = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER";
    // The path comes to some 97,800 characters. Copying it out for each of its levels would move
    // about a gigabyte, which is how a cost that grows with the square of the depth would show.
    for (int i = 0; i < 20000; ++i) deep += "\\L" + std::to_string(i % 1000);
    deep += "]\n\"Deep\"=\"value\"\n";
    std::string wide = "Windows Registry Editor Version 5.00\n\n";
    for (int i = 0; i < 30000; ++i)
        wide += "[HKEY_CURRENT_USER\\Software\\K" + std::to_string(i) + "]\n\"V\"=\"1\"\n";
    for (const std::string* text : {&deep, &wide}) {
        // This thread's processor time, which other work on the machine does not stretch.
        const auto started = threadTime();
        const Hive hive = parsed(*text);
        const std::string once = serializeHive(hive);
        EXPECT_EQ(serializeHive(parsed(once)), once);
        // The limit covers two parses and two rewrites of one text.
        EXPECT_LT(threadTime() - started, std::chrono::seconds(3));
        // The parents a key implies exist without being written out again and again.
        EXPECT_LE(once.size(), text->size() + hive.listedKeys().size() + 64);
    }
    const Hive hive = parsed(deep);
    // A level that the text never names on its own is found all the same, in any case of letters.
    EXPECT_NE(hive.findKey("HKEY_CURRENT_USER\\L0\\l1"), nullptr);
    // Only the key named in brackets is listed, not the 20,000 above it: the root and 19,999
    // levels.
    EXPECT_EQ(hive.listedKeys().size(), 1u);
    // The last of the 30,000 keys is there, so none were dropped at the end.
    EXPECT_EQ(parsed(wide).findValue("hkey_current_user\\SOFTWARE\\k29999", "v")->value.text, "1");
}

TEST(HiveFormat, Utf16leAndByteOrderMarkedHivesAreWrittenBackInTheirEncoding) {
    // Holds a two-byte and a four-byte character, so the UTF-16 form has both a single unit beyond
    // ASCII and a surrogate pair.
    const std::string sample =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"
        "\"Wallpaper\"=\"C:\\\\Users\\\\J\xC3\xBCrgen\\\\\xF0\x9F\x96\xBC.bmp\"\r\n"
        "\"TileWallpaper\"=dword:00000001\r\n";
    const std::string key = "HKEY_CURRENT_USER\\Control Panel\\Desktop";
    Hive hive = parsed(utf16le(sample));
    EXPECT_EQ(hive.encoding(), HiveEncoding::Utf16le);
    EXPECT_EQ(hive.findValue(key, "wallpaper")->value.text,
              "C:\\Users\\J\xC3\xBCrgen\\\xF0\x9F\x96\xBC.bmp");
    EXPECT_EQ(hive.findValue(key, "TileWallpaper")->value.dword, 1u);
    // Bytes that are no UTF-8 (a Linux file name) survive a UTF-16 file as well.
    hive.setValue(key, "Raw", RegValue::string("/pictures/caf\xE9 \xFF\xC3"));
    const std::string written = serializeHive(hive);
    ASSERT_TRUE(written.starts_with("\xFF\xFE"));
    // Behind the two bytes of the mark the header starts with W and i, each followed by a zero
    // byte. Because of those the length 4 is given.
    EXPECT_EQ(written.substr(2, 4), std::string("W\0i\0", 4));
    const Hive back = parsed(written);
    EXPECT_EQ(back.encoding(), HiveEncoding::Utf16le);
    // Had the stray byte E9 been taken for the character é, it would come back as the two bytes C3
    // A9.
    EXPECT_EQ(back.findValue(key, "Raw")->value.text, "/pictures/caf\xE9 \xFF\xC3");
    EXPECT_EQ(back.findValue(key, "Wallpaper")->value.text,
              hive.findValue(key, "Wallpaper")->value.text);
    EXPECT_EQ(serializeHive(back), written);

    // The mark is remembered as the encoding and not as part of the text, so a hive read with one
    // is written with one, and a hive without gets none.
    const Hive marked = parsed("\xEF\xBB\xBF" + sample);
    EXPECT_EQ(marked.encoding(), HiveEncoding::Utf8WithBom);
    EXPECT_TRUE(serializeHive(marked).starts_with("\xEF\xBB\xBFWindows Registry Editor"));
    EXPECT_TRUE(serializeHive(parsed(sample)).starts_with("Windows Registry Editor"));
}

TEST(HiveFormat, TextThatIsNoUtf16leIsRefusedWithItsLine) {
    const std::string header =
        utf16le("Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\A]\r\n");
    // The text is a std::string because it contains zero bytes, at which a plain C string would
    // end.
    struct Case {
        std::string text;
        std::size_t line;
    };
    const Case cases[] = {
        {header + std::string("\"", 1), 3},                // an odd number of bytes
        {header + std::string("\x00\xD8\x41\x00", 4), 3},  // a high surrogate without its low one
        {header + std::string("\r\0\n\0\x00\xDC", 6), 4},  // a lone low surrogate
    };
    for (const Case& c : cases) {
        auto result = parseHive(c.text);
        ASSERT_TRUE(std::holds_alternative<HiveParseError>(result));
        EXPECT_EQ(std::get<HiveParseError>(result).line, c.line);
        // The three cases share one reason: the text is refused for its encoding, whatever it
        // would say as a hive.
        EXPECT_EQ(std::get<HiveParseError>(result).reason, "not valid UTF-16LE text");
    }
}
