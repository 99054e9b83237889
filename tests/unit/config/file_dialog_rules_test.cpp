// The file dialogs' rules without widgets: MulDiv's rounding, where a preview picture lies on
// the monitor's screen, the information line, the preview box's depth, the case-insensitive
// name filters, the view-style memory, the scroll position and the folder chooser's answer.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "config/file_dialog_rules.h"
#include "platform/dialogs.h"

using namespace moravin;

TEST(MulDiv, RoundsHalvesAwayFromZeroAndFailsAsTheSystemDoes) {
    struct Case {
        int a, b, c, expected;
    } const cases[] = {
        {100, 90, 400, 23},    // 22.5 rounds up
        {-100, 90, 400, -23},  // and down below zero
        {100, -90, -400, 23},
        {200, 120, 800, 30},
        {7, 1, 3, 2},                    // 2.33
        {5, 1, 3, 2},                    // 1.67
        {1, 1, 0, -1},                   // no divisor
        {2000000000, 4, 1, -1},          // does not fit
        {2000000000, 4, 8, 1000000000},  // the product is kept in 64 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(PreviewPictureRect, KeepsProportionsCentredOnTheScreen) {
    // The edge cases of the drawing: a tall picture, a wide one, and the limits.
    EXPECT_EQ(PreviewPictureRect(100, 400), QRect(61, 7, 23, 90));    // x 61..84
    EXPECT_EQ(PreviewPictureRect(800, 200), QRect(12, 37, 120, 30));  // y 37..67
    EXPECT_EQ(PreviewPictureRect(800, 600), QRect(12, 7, 120, 90));   // exactly 4:3 fills it
    EXPECT_EQ(PreviewPictureRect(801, 600),
              QRect(12, 7, 120, 90));  // just wider: 89.9 rounds to 90
    EXPECT_EQ(PreviewPictureRect(1, 1), QRect(27, 7, 90, 90));
    EXPECT_EQ(PreviewPictureRect(1000, 1), QRect(12, 52, 120, 0));  // halving truncates
    EXPECT_TRUE(PreviewPictureRect(0, 10).isNull());
}

TEST(PictureInfoText, GivesSizeAndColours) {
    EXPECT_EQ(PictureInfoText(800, 600, 24), "800x600x16777216 Colors");
    EXPECT_EQ(PictureInfoText(16, 16, 1), "16x16x2 Colors");
    EXPECT_EQ(PictureInfoText(640, 480, 32),
              "640x480x4294967296 Colors");  // beyond 32-bit integers
}

TEST(PreviewDeviceDepth, CountsDisplaysByTheirClass) {
    const std::pair<int, int> cases[] = {{32, 24}, {24, 24}, {16, 24}, {15, 24}, {14, 8}, {9, 8},
                                         {8, 8},   {7, 4},   {5, 4},   {4, 4},   {1, 1}};
    for (auto [bits, depth] : cases) EXPECT_EQ(PreviewDeviceDepth(bits), depth) << bits;
}

namespace {

// Whether a Qt name-filter pattern matches a name, as the file list applies it: a wildcard
// that is case-sensitive on this file system.
bool PatternMatches(const QString& pattern, const QString& name) {
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
        .match(name)
        .hasMatch();
}

}  // namespace

TEST(NameFilters, MatchWithoutRegardToCase) {
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    } const cases[] = {
        {"*.JPG", "a.jpg", true},         {"*.JPG", "B.JpG", true}, {"*.JPG", "a.jpeg", false},
        {"*WAV", "songwav", true},        {"*.*", "README", true},  {"*.*", "a.b", true},
        {"*.[jJ]PG", "x.jpg", true},  // a set of the mask stays as written
        {"IMG_?.PNG", "img_1.png", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatternMatches(CaseInsensitivePattern(c.mask), c.name), c.matches)
            << c.mask << " " << c.name;
}

TEST(NameFilters, OneQtFilterPerPairKeepingItsDescription) {
    const QStringList filters = QtNameFilters(
        "All Supported Formats|*.JPG;*.PNG|Moravin Queues (*.QU3)|*.QU3|All Files "
        "*.*|*.*|Dangling");
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[0], "All Supported Formats (*.[jJ][pP][gG] *.[pP][nN][gG])");
    EXPECT_EQ(filters[1], "Moravin Queues (*.QU3) (*.[qQ][uU]3)");
    EXPECT_EQ(filters[2], "All Files *.* (*)");
    EXPECT_TRUE(QtNameFilters("").isEmpty());
    EXPECT_TRUE(QtNameFilters("No patterns|").isEmpty());
}

TEST(ViewStyle, OneIsTheDetailsViewEveryOtherValueTheList) {
    EXPECT_TRUE(IsDetailStyle(1));
    EXPECT_TRUE(IsDetailStyle(0x81));  // only the low 7 bits count
    for (int style : {0, 2, 3, -1, 129 + 1}) EXPECT_FALSE(IsDetailStyle(style)) << style;
    EXPECT_EQ(ListStyleFor(true), 1);
    EXPECT_EQ(ListStyleFor(false), 3);
}

TEST(ListPosition, ColumnsAndTheItemScrolledTo) {
    EXPECT_EQ(VisibleColumns(500, 120), 4);
    EXPECT_EQ(VisibleColumns(500, 0), 0);
    EXPECT_EQ(VisibleColumns(500, -3), 0);
    // Details: two items below the one chosen, when the list has them.
    EXPECT_EQ(DetailScrollItem(5, 20), 7);
    EXPECT_EQ(DetailScrollItem(17, 20), 19);
    EXPECT_EQ(DetailScrollItem(18, 20), 18);
    // List: the column of the item, 20 items per column here; no counts give 6 in 1 column.
    EXPECT_EQ(ListScrollColumn({100, 3, 60}), 5);
    EXPECT_EQ(ListScrollColumn({99, 3, 60}), 4);
    EXPECT_EQ(ListScrollColumn({13, 0, 0}), 2);
    EXPECT_EQ(ListScrollColumn({10, 4, 10}), 4);  // 2.5 per column, computed in floating point
}

TEST(FolderChooser, AnswersAPathInsideTheFolder) {
    EXPECT_EQ(FolderChooserPath("/home/u/Pictures"), "/home/u/Pictures/Junk");
    EXPECT_EQ(FolderChooserPath("/home/u/Pictures/"), "/home/u/Pictures/Junk");
    EXPECT_EQ(FolderChooserPath("/"), "/Junk");
}
