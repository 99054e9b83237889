// Geometry of the fifteen effects: step counts, first and last rectangles, full coverage of
// the surface, the Ven Blind lines and the Drop Paint bands.

#include <gtest/gtest.h>

#include <vector>

#include "imaging/effect_choice.h"
#include "imaging/effect_geometry.h"
#include "settings/process_state.h"

namespace moravin {
namespace {

EffectLayout Layout(int w, int h, int mode = ModeSaver, int screenW = 1024, int screenH = 768) {
    return EffectLayout{w, h, EffectStep(w), mode, screenW, screenH};
}

BoxCopy Same(Box b) {
    return {b, b};
}

// How often each surface pixel is written, clipped to the surface.
std::vector<int> CoverCount(const std::vector<EffectStepRects>& steps, int w, int h) {
    std::vector<int> count(std::size_t(w * h), 0);
    for (const auto& step : steps)
        for (const auto& c : step.copies)
            for (int y = std::max(c.to.top, 0); y < std::min(c.to.bottom, h); ++y)
                for (int x = std::max(c.to.left, 0); x < std::min(c.to.right, w); ++x)
                    ++count[std::size_t(y * w + x)];
    return count;
}

TEST(EffectGeometry, StepCountsAndEndRectanglesOn1024x768) {
    struct Case {
        int effect;
        std::size_t steps;
        std::vector<BoxCopy> first;
        std::vector<BoxCopy> last;  // of the last step that draws
    };
    const std::vector<Case> cases = {
        {HorizontalBlind,
         96,
         {Same({0, 0, 1024, 8}), Same({0, 760, 1024, 768})},
         {Same({0, 752, 1024, 760}), Same({0, 8, 1024, 16})}},
        {VerticalBlind,
         128,
         {Same({0, 0, 8, 768}), Same({1016, 0, 1024, 768})},
         {Same({1008, 0, 1016, 768}), Same({8, 0, 16, 768})}},
        {TopToBottom, 96, {Same({0, 0, 1024, 8})}, {Same({0, 760, 1024, 768})}},
        {BottomToTop, 96, {Same({0, 760, 1024, 768})}, {Same({0, 0, 1024, 8})}},
        {LeftToRight, 128, {Same({0, 0, 8, 768})}, {Same({1016, 0, 1024, 768})}},
        {RightToLeft, 128, {Same({1016, 0, 1024, 768})}, {Same({0, 0, 8, 768})}},
        {SpiralIn,
         48,
         {Same({0, 0, 1024, 8}), Same({1016, 0, 1024, 768}), Same({0, 760, 1024, 768}),
          Same({0, 0, 8, 768})},
         {Same({0, 376, 1024, 384}), Same({640, 0, 648, 768}), Same({0, 384, 1024, 392}),
          Same({376, 0, 384, 768})}},
        {CenterOutVertical,
         65,
         {Same({512, 0, 520, 768}), Same({512, 0, 520, 768})},
         {Same({1024, 0, 1032, 768}), Same({0, 0, 8, 768})}},
        {CenterOutHoriz,
         49,
         {Same({0, 384, 1024, 392}), Same({0, 384, 1024, 392})},
         {Same({0, 768, 1024, 776}), Same({0, 0, 1024, 8})}},
        {CenterInVertical,
         65,
         {Same({-8, 0, 0, 768}), Same({1024, 0, 1032, 768})},
         {Same({504, 0, 512, 768}), Same({512, 0, 520, 768})}},
        {CenterInHoriz,
         49,
         {Same({0, -8, 1024, 0}), Same({0, 768, 1024, 776})},
         {Same({0, 376, 1024, 384}), Same({0, 384, 1024, 392})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        const auto steps = EffectGeometry(c.effect, Layout(1024, 768));
        ASSERT_EQ(steps.size(), c.steps);
        EXPECT_EQ(steps.front().copies, c.first);
        auto lastDrawing = steps.rbegin();
        while (lastDrawing->copies.empty()) ++lastDrawing;
        EXPECT_EQ(lastDrawing->copies, c.last);
    }
}

TEST(EffectGeometry, HorizontalBlindDrawsTwoStripsOnHalfItsSteps) {
    // 768 rows in strips of 8: 96 strips over 96 steps; every even step draws two.
    const auto steps = EffectGeometry(HorizontalBlind, Layout(1024, 768));
    ASSERT_EQ(steps.size(), 96u);
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].copies.size(), i % 2 == 0 ? 2u : 0u) << i;
    // An odd strip count is raised to even: 114 / 3 = 38 strips, 50.7 -> 51 -> 52 columns.
    EXPECT_EQ(EffectGeometry(HorizontalBlind, Layout(152, 114, ModePreview)).size(), 38u);
    EXPECT_EQ(EffectGeometry(VerticalBlind, Layout(152, 114, ModePreview)).size(), 52u);
    EXPECT_EQ(BlindStripCount(772, 8), 96);  // 96.5 rounds to the even 96
}

TEST(EffectGeometry, EveryEffectCoversTheWholeSurface) {
    struct Size {
        int w, h, mode;
    };
    const Size sizes[] = {{1024, 768, ModeSaver},
                          {152, 114, ModePreview},
                          {800, 600, ModeSaver},
                          {1023, 767, ModeSaver},
                          {333, 251, ModeConfigure}};
    for (const auto& size : sizes) {
        for (int effect = 1; effect <= kEffectCount; ++effect) {
            if (effect == Dissolve) continue;
            SCOPED_TRACE(testing::Message()
                         << "effect " << effect << " on " << size.w << "x" << size.h);
            const auto count = CoverCount(EffectGeometry(effect, Layout(size.w, size.h, size.mode)),
                                          size.w, size.h);
            int uncovered = 0;
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x) {
                    const bool leftToFinalAssignment = (effect == HorizontalVenBlind && y == 0) ||
                                                       (effect == VerticalVenBlind && x == 0);
                    const bool covered = count[std::size_t(y * size.w + x)] > 0;
                    if (covered == leftToFinalAssignment) ++uncovered;
                }
            EXPECT_EQ(uncovered, 0);
        }
    }
}

TEST(EffectGeometry, VenBlindLinesFollowTheScreen) {
    // 1024 x 768: ten steps of one-pixel rows e + 10g, g = 0 .. Round(76.8) = 77, clipped.
    const auto rows = EffectGeometry(HorizontalVenBlind, Layout(1024, 768));
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].copies.front(), Same({0, 1, 1024, 2}));
    EXPECT_EQ(rows[0].copies.back(), Same({0, 761, 1024, 762}));
    EXPECT_EQ(rows[0].copies.size(), 77u);
    EXPECT_EQ(rows[9].copies.front(), Same({0, 10, 1024, 11}));
    EXPECT_EQ(rows[9].copies.size(), 76u);  // row 770 lies below the surface
    for (const auto& step : rows)
        for (const auto& c : step.copies) EXPECT_EQ(c.to.bottom - c.to.top, 1);
    // Columns: g = 0 .. Round(102.4) = 102; columns 1021..1023 fall in the first three steps.
    const auto columns = EffectGeometry(VerticalVenBlind, Layout(1024, 768));
    EXPECT_EQ(columns[2].copies.back(), Same({1023, 0, 1024, 768}));
    EXPECT_EQ(columns[2].copies.size(), 103u);
    EXPECT_EQ(columns[3].copies.size(), 102u);
    // The line count comes from the screen setting, not the surface: a 640-pixel-high screen
    // setting leaves the lower rows of a taller surface to the final assignment.
    const auto shortScreen =
        EffectGeometry(HorizontalVenBlind, Layout(1024, 768, ModeSaver, 1024, 640));
    EXPECT_EQ(shortScreen[0].copies.back(), Same({0, 641, 1024, 642}));
}

TEST(EffectGeometry, DropPaintSmearsEachBandOverAllAbove) {
    // Saver: bands of 10, n = Round(76.8) = 77, steps k = 77 .. 0.
    const auto steps = EffectGeometry(DropPaint, Layout(1024, 768));
    ASSERT_EQ(steps.size(), 78u);
    const auto& first = steps.front().copies;
    ASSERT_EQ(first.size(), 77u);
    for (std::size_t g = 1; g <= 77; ++g) {
        EXPECT_EQ(first[g - 1].from, (Box{0, 760, 1024, 770}));
        EXPECT_EQ(first[g - 1].to, (Box{0, int(10 * g - 10), 1024, int(10 * g)}));
    }
    EXPECT_EQ(steps[76].copies, std::vector<BoxCopy>{Same({0, 0, 1024, 10})});  // k = 1
    EXPECT_TRUE(steps.back().copies.empty());                                   // k = 0
    // Each band is written last by its own step: the finished surface is the Frame.
    for (std::size_t i = 0; i < steps.size(); ++i)
        for (const auto& c : steps[i].copies) EXPECT_LE(c.to.bottom, c.from.bottom);
    // Other modes paint bands of 2: 114 rows give 57 bands and 58 steps.
    EXPECT_EQ(EffectGeometry(DropPaint, Layout(152, 114, ModePreview)).size(), 58u);
}

TEST(EffectGeometry, NothingForAnEmptySurfaceOrAnUnknownNumber) {
    EXPECT_TRUE(EffectGeometry(TopToBottom, Layout(0, 768)).empty());
    EXPECT_TRUE(EffectGeometry(SpiralIn, Layout(1024, 0)).empty());
    EXPECT_TRUE(EffectGeometry(NoEffect, Layout(1024, 768)).empty());
    EXPECT_TRUE(EffectGeometry(Dissolve, Layout(1024, 768)).empty());
    EXPECT_TRUE(EffectGeometry(16, Layout(1024, 768)).empty());
}

}  // namespace
}  // namespace moravin
