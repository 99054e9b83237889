// The resize dialogs' rules: enabling, clamps, what the dialogs show of the stored fields and
// what "OK" stores, on a 1024 x 768 screen.

#include <gtest/gtest.h>

#include "config/resize_rules.h"
#include "queue/image_record.h"
#include "queue/queue_header.h"

using namespace moravin;

namespace {
// Runs the rules of both resize dialogs on headers and records in memory, with no window or queue
// file. For each dialog one function turns stored fields into a view and another turns typed text
// back into stored values. The two treat bad text differently: the defaults dialog stops at the
// box and returns its index, while the picture dialog puts the screen's side in its place.
constexpr int kW = 1024;
constexpr int kH = 768;
}  // namespace

TEST(ResizeEnabling, NoneAndUseDefaultDisableTheSizeAndTheBoxesNeedFixedSize) {
    struct Case {
        int method;
        bool fixed;
        // The first flag is for the size choice, the second for the boxes. The second is true only
        // where the first is true and fixed is set.
        ResizeSideEnabling expected;
    };
    const Case cases[] = {
        {kMethodProportional, false, {true, false}},
        {kMethodProportional, true, {true, true}},
        {kMethodStretch, false, {true, false}},
        {kMethodStretch, true, {true, true}},
        {kMethodNone, true, {false, false}},
        {kMethodUseDefault, true, {false, false}},
        {-1, true, {true, true}},  // no method checked: only None and Use Default disable
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResizeSideEnablingFor(c.method, c.fixed), c.expected)
            << c.method << " " << c.fixed;
}

TEST(ResizeClamp, SidesStayWithin32AndTwiceTheScreen) {
    // Pairs of typed and stored value. The upper limit is 2 * 1024 = 2048 here and 2 * 768 = 1536
    // for the heights.
    const std::pair<int, int> widths[] = {{10, 32},     {31, 32},     {32, 32},
                                          {2048, 2048}, {2049, 2048}, {-5, 32}};
    for (auto [typed, stored] : widths) EXPECT_EQ(ClampResizeWidth(typed, kW), stored) << typed;
    const std::pair<int, int> heights[] = {{0, 32}, {1536, 1536}, {5000, 1536}};
    for (auto [typed, stored] : heights) EXPECT_EQ(ClampResizeHeight(typed, kH), stored) << typed;
}

TEST(DefaultResizeView, ShowsTheStoredMethodsSizesAndNumbers) {
    QueueHeader h;
    h.SetSmallResizeMode(2);
    h.SetSmallFixedSize(1);
    h.SetLargeResizeMode(7);  // out of range: shown as Proportional
    h.SetLargeFixedSize(2);   // not 1: Screen Size
    h.SetSmallFixedWidth(640);
    h.SetSmallFixedHeight(480);
    h.SetThresholdWidth(512);
    h.SetThresholdHeight(384);
    h.SetLargeFixedWidth(2048);
    h.SetLargeFixedHeight(1536);
    const DefaultResizeView view = DefaultResizeViewOf(h);
    EXPECT_EQ(view.small, (DefaultResizeSide{kMethodNone, true}));
    EXPECT_EQ(view.large, (DefaultResizeSide{kMethodProportional, false}));
    // The boxes run small, threshold, large, each width before height. StoreDefaultResize takes
    // them in this order and counts a failed box by it, from 0.
    EXPECT_EQ(view.boxes, (DefaultResizeBoxes{"640", "480", "512", "384", "2048", "1536"}));
    h.SetLargeResizeMode(1);
    EXPECT_EQ(DefaultResizeViewOf(h).large.method, kMethodStretch);
}

TEST(DefaultResizeOk, StoresEveryFieldClamped) {
    QueueHeader h;
    // A blank before a number is accepted, so " 99999" converts and is clamped to 2048. The large
    // sides are stored even though None and Screen Size are chosen for them.
    const auto failed = StoreDefaultResize(h, {kMethodStretch, true}, {kMethodNone, false},
                                           {"100", "80", "10", "5000", " 99999", "-3"}, kW, kH);
    EXPECT_FALSE(failed);
    EXPECT_EQ(h.SmallResizeMode(), 1);
    EXPECT_EQ(h.SmallFixedSize(), 1);
    EXPECT_EQ(h.LargeResizeMode(), 2);
    EXPECT_EQ(h.LargeFixedSize(), 0);
    EXPECT_EQ(h.SmallFixedWidth(), 100);
    EXPECT_EQ(h.SmallFixedHeight(), 80);
    EXPECT_EQ(h.ThresholdWidth(), 32);  // 10 x 5000 on 1024 x 768
    EXPECT_EQ(h.ThresholdHeight(), 1536);
    EXPECT_EQ(h.LargeFixedWidth(), 2048);
    EXPECT_EQ(h.LargeFixedHeight(), 32);
}

TEST(DefaultResizeOk, ABoxWithoutAnIntegerStopsThereKeepingWhatCameBefore) {
    struct Case {
        DefaultResizeBoxes boxes;
        int failedBox;
        int smallWidth, thresholdWidth, thresholdHeight;
    };
    // The header starts at 300 in every side: a pair is stored only when both its boxes convert.
    const Case cases[] = {
        {{"x", "80", "10", "20", "40", "40"}, 0, 300, 300, 300},
        {{"100", "80", "200", "2.5", "40", "40"}, 3, 100, 300, 300},
        {{"100", "80", "200", "200", "", "40"}, 4, 100, 200, 200},
        {{"100", "80", "200", "200", "40", "99999999999"}, 5, 100, 200, 200},
        {{"100", "80", "200", "200", "40", "12 "}, 5, 100, 200, 200},
    };
    for (const Case& c : cases) {
        QueueHeader h;
        // Pointers to the setters of the four sides checked below.
        for (auto set : {&QueueHeader::SetSmallFixedWidth, &QueueHeader::SetThresholdWidth,
                         &QueueHeader::SetThresholdHeight, &QueueHeader::SetLargeFixedWidth})
            (h.*set)(300);
        const auto failed =
            StoreDefaultResize(h, {kMethodNone, true}, {kMethodStretch, true}, c.boxes, kW, kH);
        // An empty result means success, so this has to hold before failed is read through.
        ASSERT_TRUE(failed);
        EXPECT_EQ(*failed, c.failedBox);
        EXPECT_EQ(h.SmallResizeMode(), 2);  // methods and sizes are taken before any box
        EXPECT_EQ(h.LargeFixedSize(), 1);
        EXPECT_EQ(h.SmallFixedWidth(), c.smallWidth);
        EXPECT_EQ(h.ThresholdWidth(), c.thresholdWidth);
        EXPECT_EQ(h.ThresholdHeight(), c.thresholdHeight);
        // Every row fails at box 5 or earlier, so the large pair is never stored.
        EXPECT_EQ(h.LargeFixedWidth(), 300);
    }
    EXPECT_EQ(NotAnIntegerMessage("2.5"), "'2.5' is not a valid integer value");
}

TEST(PictureResizeView, OpensWithTheRecordOrTheDesignState) {
    EXPECT_EQ(PictureResizeViewOf(nullptr, kW, kH),
              (PictureResizeView{kMethodUseDefault, false, kW, kH}));
    struct Case {
        int mode, fixedSize, width, height;
        PictureResizeView expected;
    };
    // Each side is judged alone: in the last row -31073 gives way to the screen's width while
    // 20000 stays. Opening does not clamp, so 16 and 20000 are shown although OK would store 32
    // and 1536.
    const Case cases[] = {
        {2, 1, 640, 480, {kMethodNone, true, 640, 480}},
        {0, 0, 0, 15, {kMethodProportional, false, kW, kH}},  // below 16: the screen's side
        {1, 0, 16, 16, {kMethodStretch, false, 16, 16}},
        {7, 5, -31073, 20000, {kMethodUseDefault, false, kW, 20000}},  // out of range: design state
    };
    for (const Case& c : cases) {
        ImageRecord r;
        r.SetResizeMode(c.mode);
        r.SetFixedSize(c.fixedSize);
        r.SetFixedWidth(c.width);
        r.SetFixedHeight(c.height);
        EXPECT_EQ(PictureResizeViewOf(&r, kW, kH), c.expected) << c.mode << " " << c.width;
    }
}

TEST(PictureResizeOk, ConvertsClampsAndTakesTheScreenSizeForScreenSize) {
    struct Case {
        int method;
        // The reverse of the stored FixedSize: true gives 0, false gives 1.
        bool screenSize;
        const char* width;
        const char* height;
        PictureResizeChoice expected;
    };
    // Text that is no integer takes the screen's side, while a number out of range goes to the
    // nearest limit: "abc" gives 1024, "10" gives 32. 99999999999 fits no int, so it gives 1024
    // and not 2048. With Screen Size the typed 640 and 480 are ignored.
    const Case cases[] = {
        {kMethodStretch, false, "640", "480", {1, 1, 640, 480}},
        {kMethodNone, false, "abc", "", {2, 1, kW, kH}},  // no integer: the screen's side
        {kMethodProportional, false, "10", "5000", {0, 1, 32, 1536}},
        {kMethodProportional, false, "99999999999", "-7", {0, 1, kW, 32}},
        {kMethodUseDefault, true, "640", "480", {3, 0, kW, kH}},  // Use Default with Screen Size
        {kMethodUseDefault, false, "640", "480", {3, 1, 640, 480}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureResizeChoiceOf(c.method, c.screenSize, c.width, c.height, kW, kH),
                  c.expected)
            << c.width << " x " << c.height;
}

TEST(PictureResizeOk, WritesTheFourFieldsOfTheRecordAndNothingElse) {
    ImageRecord r;
    r.SetImagePath("/p/a.jpg");
    // Set so that a patch which wiped other fields would show up in the comparison below.
    r.SetTiled(1);
    r.SetSoundChoice(2);
    const ImageRecord before = r;
    ApplyPictureResize(r, {1, 1, 640, 480});
    EXPECT_EQ(r.ResizeMode(), 1);
    EXPECT_EQ(r.FixedSize(), 1);
    EXPECT_EQ(r.FixedWidth(), 640);
    EXPECT_EQ(r.FixedHeight(), 480);
    // Putting the four old values back into a copy must restore the raw record, so a change to any
    // other byte shows.
    ImageRecord back = r;
    back.SetResizeMode(before.ResizeMode());
    back.SetFixedSize(before.FixedSize());
    back.SetFixedWidth(before.FixedWidth());
    back.SetFixedHeight(before.FixedHeight());
    EXPECT_EQ(back.raw(), before.raw());
}
