// The effect runner on the fake platform: pixels end as the Frame, pauses follow the mode and
// EffectDelay, a close request ends an effect at its next step, and the Dissolve's bytes.

#include <gtest/gtest.h>

#include <QImage>

#include <random>
#include <span>

#include "imaging/dissolve.h"
#include "imaging/effect_batch.h"
#include "imaging/effect_choice.h"
#include "imaging/effect_runner.h"
#include "imaging/presentation.h"
#include "platform/fake/fake_platform.h"
#include "test_pictures.h"

namespace moravin {
namespace {

struct Rig {
    FakePlatform platform;
    RunFlags flags;
    EffectEnvironment environment(int mode, int delay) {
        return EffectEnvironment{platform.fakeEventPump, flags, mode, delay, 1024, 1024, 768};
    }
};

TEST(EffectRunner, EveryEffectEndsWithTheFrameWithoutPausesAtDelayZero) {
    struct Size {
        int w, h, mode;
    };
    for (const Size size :
         {Size{152, 114, ModePreview}, Size{1024, 768, ModeSaver}, Size{333, 251, ModeConfigure}}) {
        const QImage frame = Pattern(size.w, size.h, 1);
        const QImage old = Pattern(size.w, size.h, 2);
        for (int effect = 1; effect <= kEffectCount; ++effect) {
            SCOPED_TRACE(testing::Message()
                         << "effect " << effect << " on " << size.w << "x" << size.h);
            Rig rig;
            ImageSurface surface(old.copy());
            const bool finished = DrawEffect(effect, frame, surface, size.w, size.h,
                                             EffectStep(size.w), rig.environment(size.mode, 0));
            EXPECT_TRUE(finished);
            EXPECT_FALSE(rig.flags.TransitionRunning);
            QImage expected = frame.copy();
            // The Ven Blinds leave line 0 to the final assignment of the presentation.
            if (effect == HorizontalVenBlind)
                for (int x = 0; x < size.w; ++x) expected.setPixel(x, 0, old.pixel(x, 0));
            if (effect == VerticalVenBlind)
                for (int y = 0; y < size.h; ++y) expected.setPixel(0, y, old.pixel(0, y));
            EXPECT_TRUE(surface.image() == expected);
            // The Dissolve paces previews at 35 ms a step whatever the delay; all else is free.
            if (effect == Dissolve && size.mode != ModeSaver)
                EXPECT_EQ(rig.platform.fakeEventPump.sleeps, std::vector<int>(8, 35));
            else
                EXPECT_TRUE(rig.platform.fakeEventPump.sleeps.empty());
            // Without a pause every step is due at once: the effect is one repaint.
            if (effect != Dissolve) {
                EXPECT_EQ(surface.changes.size(), 1u);
            }
        }
    }
}

TEST(EffectRunner, APlacedPictureShowsStepByStepWhatItsComposedFrameShows) {
    // Every effect of steps, paced and not, from a picture centred small, cropped evenly and
    // set off to one side: each repaint shows the same pixels as drawing from the composed
    // frame, and the surface ends as that frame, also where no step writes (a Ven Blind's
    // first line), in the surface's own memory.
    struct Placement {
        int w, h, x, y;
        QImage::Format format;
    };
    const int W = 161, H = 121;
    const QColor background(0x20, 0x40, 0x60);
    const Placement placements[] = {
        {61, 43, 50, 39, QImage::Format_RGB32},    {201, 151, -20, -15, QImage::Format_RGB32},
        {1, 1, 0, 0, QImage::Format_RGB32},        {90, 121, 120, 0, QImage::Format_ARGB32},
        {61, 43, 50, 39, QImage::Format_Indexed8}, {201, 151, -20, -15, QImage::Format_Indexed8},
    };
    for (const Placement& p : placements) {
        QImage picture = Pattern(p.w, p.h, 1);
        picture = picture.convertToFormat(p.format);
        QImage composed;
        ComposeFrame(composed, picture, W, H, background, false, p.x, p.y);
        for (int delay : {0, 1})
            for (int effect = 1; effect <= kEffectCount; ++effect) {
                if (effect == Dissolve) continue;
                SCOPED_TRACE(testing::Message()
                             << "effect " << effect << ", " << p.w << "x" << p.h << " at " << p.x
                             << "," << p.y << ", delay " << delay);
                Rig fromFrame, fromPlaced;
                ImageSurface expected(Pattern(W, H, 2)), shown(Pattern(W, H, 2));
                DrawEffect(effect, composed, expected, W, H, 3,
                           fromFrame.environment(ModePreview, delay));
                const uchar* memory = shown.image().constBits();
                ASSERT_TRUE(CanDrawPlaced(effect, picture, shown));
                EXPECT_TRUE(DrawPlacedEffect(
                    effect, PlacedPicture{picture, p.x, p.y, W, H, background.rgb()}, shown, 3,
                    fromPlaced.environment(ModePreview, delay)));
                EXPECT_EQ(shown.changes, expected.changes);
                EXPECT_TRUE(shown.image() == composed);
                EXPECT_EQ(shown.image().constBits(), memory);
                EXPECT_FALSE(fromPlaced.flags.TransitionRunning);
            }
    }
    // The Dissolve and pictures with a see-through pixel are composed first.
    ImageSurface surface(Pattern(W, H, 2));
    EXPECT_FALSE(CanDrawPlaced(Dissolve, Pattern(10, 10, 1), surface));
    EXPECT_FALSE(CanDrawPlaced(NoEffect, Pattern(10, 10, 1), surface));
    QImage seeThrough = Pattern(10, 10, 1).convertToFormat(QImage::Format_ARGB32);
    seeThrough.setPixel(9, 9, qRgba(0, 0, 0, 254));
    EXPECT_FALSE(CanDrawPlaced(TopToBottom, seeThrough, surface));
    seeThrough = Pattern(10, 10, 1).convertToFormat(QImage::Format_Indexed8);
    seeThrough.setColor(0, qRgba(0, 0, 0, 0));
    EXPECT_FALSE(CanDrawPlaced(TopToBottom, seeThrough, surface));
}

TEST(EffectRunner, APlacedPictureStopsAtACloseAndWhenTheSurfaceIsReplaced) {
    const int W = 152, H = 114;
    const QImage picture = Pattern(60, 40, 1);
    const PlacedPicture placed{picture, 46, 37, W, H, qRgb(1, 2, 3)};
    Rig rig;
    ImageSurface surface(Pattern(W, H, 2));
    rig.platform.fakeEventPump.scriptAt(3, [&] { rig.flags.Closing = true; });
    EXPECT_FALSE(
        DrawPlacedEffect(TopToBottom, placed, surface, 3, rig.environment(ModePreview, 4)));
    EXPECT_EQ(surface.image().pixel(0, H - 1), Pattern(W, H, 2).pixel(0, H - 1));

    Rig other;
    ImageSurface replaced(Pattern(W, H, 2));
    other.platform.fakeEventPump.scriptAt(3, [&] { replaced.image() = Pattern(W, H, 3); });
    EXPECT_FALSE(
        DrawPlacedEffect(TopToBottom, placed, replaced, 3, other.environment(ModePreview, 4)));
}

TEST(EffectRunner, PausePerStepByModeAndEffect) {
    struct Case {
        int effect, mode, w, h;
        std::size_t steps;
        int pause;
    };
    const Case cases[] = {
        {HorizontalBlind, ModeSaver, 1024, 768, 96, 4},  // odd steps pause too
        {SpiralIn, ModeSaver, 1024, 768, 48, 8},
        {DropPaint, ModeSaver, 1024, 768, 78, 8},
        {HorizontalVenBlind, ModeSaver, 1024, 768, 10, 40},
        {VerticalVenBlind, ModePreview, 152, 114, 10, 80},
        {TopToBottom, ModePreview, 152, 114, 38, 12},  // factor 3 on the 152-pixel preview
        {SpiralIn, ModePreview, 152, 114, 19, 28},
        {LeftToRight, ModeConfigure, 1024, 768, 128, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        Rig rig;
        ImageSurface surface(Pattern(c.w, c.h, 2));
        DrawEffect(c.effect, Pattern(c.w, c.h, 1), surface, c.w, c.h, EffectStep(c.w),
                   rig.environment(c.mode, 4));
        EXPECT_EQ(rig.platform.fakeEventPump.processCalls, int(c.steps));
        if (c.pause == 0)
            EXPECT_TRUE(rig.platform.fakeEventPump.sleeps.empty());
        else
            EXPECT_EQ(rig.platform.fakeEventPump.sleeps, std::vector<int>(c.steps, c.pause));
    }
}

TEST(EffectRunner, StepsKeepTheirScheduleFromTheStartAndALateStepJoinsTheNext) {
    // Top-To-Bottom in the 152-pixel preview pauses 12 ms a step. Time spent before a step's
    // pause (messages, copying) shortens it; after 30 ms of work the third step is late and the
    // fourth is due too: both are shown with one repaint, and the rest keep the schedule.
    Rig rig;
    FakeEventPump& pump = rig.platform.fakeEventPump;
    pump.scriptAt(2, [&] { pump.clockMicroseconds += 5000; });
    pump.scriptAt(3, [&] { pump.clockMicroseconds += 30000; });
    ImageSurface surface(Pattern(152, 114, 2));
    EXPECT_TRUE(DrawEffect(TopToBottom, Pattern(152, 114, 1), surface, 152, 114, 3,
                           rig.environment(ModePreview, 4)));
    std::vector<int> expected(36, 12);  // no pause for the third and fourth steps
    expected[1] = 7;
    expected[2] = 6;
    EXPECT_EQ(pump.sleeps, expected);
    EXPECT_EQ(pump.clockMicroseconds, 38 * 12 * 1000);
    ASSERT_EQ(surface.changes.size(), 37u);
    EXPECT_EQ(surface.changes[2], QRegion(0, 6, 152, 6));  // the rows of steps 3 and 4
}

TEST(EffectRunner, EachVenBlindStepCopiesItsOwnLinesOnly) {
    // Hundreds of one-pixel columns in a step are copied row by row across all of them; after
    // step e exactly the columns 1..e of every group of ten show the new picture.
    const int w = 1000, h = 7;
    const QImage frame = Pattern(w, h, 1), old = Pattern(w, h, 2);
    Rig rig;
    ImageSurface surface(old.copy());
    int checked = 0;
    for (int call = 2; call <= 10; ++call) {
        const int drawn = call - 1;  // steps drawn before this call
        rig.platform.fakeEventPump.scriptAt(call, [&, drawn] {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int line = x % 10;
                    const bool fresh = line >= 1 && line <= drawn;
                    ASSERT_EQ(surface.image().pixel(x, y), (fresh ? frame : old).pixel(x, y))
                        << x << "," << y;
                }
            EXPECT_EQ(surface.changes.back().rectCount(), 100);
            ++checked;
        });
    }
    EffectEnvironment environment = rig.environment(ModeSaver, 1);
    environment.screenWidth = w;
    EXPECT_TRUE(DrawEffect(VerticalVenBlind, frame, surface, w, h, 8, environment));
    EXPECT_EQ(checked, 9);
}

TEST(EffectRunner, CloseRequestEndsTheEffectAtItsNextStep) {
    const QImage frame = Pattern(152, 114, 1);
    const QImage old = Pattern(152, 114, 2);
    for (int effect : {TopToBottom, DropPaint, Dissolve}) {
        SCOPED_TRACE(effect);
        Rig rig;
        ImageSurface surface(old.copy());
        rig.platform.fakeEventPump.scriptAt(4, [&] { rig.flags.Closing = true; });
        EXPECT_FALSE(
            DrawEffect(effect, frame, surface, 152, 114, 3, rig.environment(ModePreview, 4)));
        EXPECT_EQ(rig.platform.fakeEventPump.processCalls, 4);
        // Step-loop effects test Closing before drawing, the Dissolve after it: 3 or 4 shown.
        EXPECT_EQ(surface.changes.size(), effect == Dissolve ? 4u : 3u);
        EXPECT_FALSE(surface.image() == frame);
        EXPECT_FALSE(surface.image() == old);
        // The Drop Paint clears TransitionRunning itself; the others leave it to the presentation.
        EXPECT_EQ(rig.flags.TransitionRunning, effect != DropPaint);
    }
}

TEST(EffectRunner, DropPaintBuildsUpFromTheBottom) {
    // 20 rows in bands of 2 (preview): after the step of band k, every band above shows band k.
    const QImage frame = Pattern(8, 20, 1);
    Rig rig;
    ImageSurface surface(Pattern(8, 20, 2));
    int checked = 0;
    for (int call = 2; call <= 10; ++call) {
        const int k = 10 - (call - 2);  // drawn during call - 1
        rig.platform.fakeEventPump.scriptAt(call, [&, k] {
            for (int g = 1; g <= k; ++g)
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 8; ++x)
                        ASSERT_EQ(surface.image().pixel(x, 2 * g - 2 + y),
                                  frame.pixel(x, 2 * k - 2 + y));
            ++checked;
        });
    }
    EXPECT_TRUE(DrawEffect(DropPaint, frame, surface, 8, 20, 2, rig.environment(ModePreview, 1)));
    EXPECT_EQ(checked, 9);
    EXPECT_TRUE(surface.image() == frame);
}

TEST(EffectRunner, SmallerFrameAndOtherFormatStillLandInPlace) {
    // A frame in a 24-bit format is converted once; pixels outside it stay untouched.
    const QImage frame = Pattern(100, 50, 1).convertToFormat(QImage::Format_RGB888);
    const QImage old = Pattern(120, 60, 2);
    Rig rig;
    ImageSurface surface(old.copy());
    EXPECT_TRUE(DrawEffect(LeftToRight, frame, surface, 120, 60, 2, rig.environment(ModeSaver, 0)));
    EXPECT_EQ(surface.image().pixel(99, 49), frame.pixel(99, 49));
    EXPECT_EQ(surface.image().pixel(0, 0), frame.pixel(0, 0));
    EXPECT_EQ(surface.image().pixel(110, 55), old.pixel(110, 55));
    EXPECT_EQ(surface.image().pixel(50, 55), old.pixel(50, 55));

    // A surface that shows nothing yet is drawn on as a black picture of the surface's size.
    ImageSurface empty;
    EXPECT_TRUE(DrawEffect(TopToBottom, frame, empty, 100, 50, 2, rig.environment(ModeSaver, 0)));
    EXPECT_EQ(empty.image().convertToFormat(QImage::Format_RGB32),
              frame.convertToFormat(QImage::Format_RGB32));
}

// A surface on a 60 Hz display whose repaint takes `repaintCost` on the fake clock; it keeps
// the time of every repaint.
struct SlowSurface : ImageSurface {
    SlowSurface(QImage initial, FakeEventPump& pump, std::int64_t repaintCost)
        : ImageSurface(std::move(initial)), pump(pump), repaintCost(repaintCost) {
        refreshInterval = 16667;
    }
    void changed(const QRegion& region) override {
        ImageSurface::changed(region);
        shownAt.push_back(pump.clockMicroseconds);
        pump.clockMicroseconds += repaintCost;
    }
    FakeEventPump& pump;
    std::int64_t repaintCost;
    std::vector<std::int64_t> shownAt;
};

TEST(EffectPacing, StepsFasterThanTheRefreshOrTheRepaintAreShownTogetherOnSchedule) {
    // Top-To-Bottom on 1024x768 in the saver: 96 steps of 1 ms. Repaints are at least a refresh
    // apart (the last one excepted: it comes when its step is due), each pixel is drawn and shown
    // once, and the effect takes its designed 96 ms plus its last repaint: with repaints slower
    // than the pace, the steps before the last wait for it rather than delay it.
    struct Case {
        std::int64_t repaintCost;
        std::size_t fewest, most;
    };
    for (const Case c : {Case{2000, 6, 7}, Case{40000, 3, 3}}) {
        SCOPED_TRACE(c.repaintCost);
        Rig rig;
        const QImage frame = Pattern(1024, 768, 1);
        SlowSurface surface(Pattern(1024, 768, 2), rig.platform.fakeEventPump, c.repaintCost);
        EXPECT_TRUE(
            DrawEffect(TopToBottom, frame, surface, 1024, 768, 8, rig.environment(ModeSaver, 1)));
        EXPECT_TRUE(surface.image() == frame);
        EXPECT_GE(surface.changes.size(), c.fewest);
        EXPECT_LE(surface.changes.size(), c.most);
        for (std::size_t k = 1; k + 1 < surface.shownAt.size(); ++k)
            EXPECT_GE(surface.shownAt[k] - surface.shownAt[k - 1],
                      std::max<std::int64_t>(16667, c.repaintCost));
        EXPECT_EQ(surface.shownAt.back(), 96000);
        EXPECT_EQ(rig.platform.fakeEventPump.clockMicroseconds, 96000 + c.repaintCost);
        QRegion shown;
        qint64 area = 0;
        for (const QRegion& change : surface.changes) {
            EXPECT_TRUE((shown & change).isEmpty());
            shown += change;
            for (const QRect& r : change) area += qint64(r.width()) * r.height();
        }
        EXPECT_EQ(area, 1024 * 768);
        EXPECT_EQ(rig.platform.fakeEventPump.processCalls, 96);  // messages still run every step
    }
}

TEST(EffectPacing, StepsThatFitTheirPauseAreShownOneByOne) {
    // The Horizontal Ven Blind pauses 20 ms at EffectDelay 2, more than a refresh; a 3 ms repaint
    // fits: ten repaints, ten pauses of what the repaint left.
    Rig rig;
    FakeEventPump& pump = rig.platform.fakeEventPump;
    SlowSurface surface(Pattern(200, 100, 2), pump, 3000);
    EXPECT_TRUE(DrawEffect(HorizontalVenBlind, Pattern(200, 100, 1), surface, 200, 100, 5,
                           rig.environment(ModeSaver, 2)));
    EXPECT_EQ(surface.changes.size(), 10u);
    std::vector<int> expected(10, 17);
    expected[0] = 20;
    EXPECT_EQ(pump.sleeps, expected);
    EXPECT_EQ(pump.clockMicroseconds, 203000);
}

TEST(EffectPacing, CloseRequestStopsAMergingEffectBetweenSteps) {
    Rig rig;
    FakeEventPump& pump = rig.platform.fakeEventPump;
    const QImage frame = Pattern(1024, 768, 1), old = Pattern(1024, 768, 2);
    SlowSurface surface(old.copy(), pump, 5000);
    pump.scriptAt(40, [&] { rig.flags.Closing = true; });
    EXPECT_FALSE(
        DrawEffect(TopToBottom, frame, surface, 1024, 768, 8, rig.environment(ModeSaver, 1)));
    EXPECT_EQ(pump.processCalls, 40);
    EXPECT_TRUE(rig.flags.TransitionRunning);
    EXPECT_GE(surface.changes.size(), 2u);
    EXPECT_LT(pump.clockMicroseconds, 40000 + 5000);
    // What was shown is the new picture; steps not shown yet were not drawn either.
    const int drawnRows = surface.changes.back().boundingRect().bottom() + 1;
    EXPECT_LT(drawnRows, 39 * 8);
    EXPECT_EQ(surface.image().pixel(3, drawnRows - 1), frame.pixel(3, drawnRows - 1));
    EXPECT_EQ(surface.image().pixel(3, drawnRows), old.pixel(3, drawnRows));
}

TEST(EffectPacing, AMergedBatchLeavesWhatItsStepsLeaveOneByOne) {
    // Every effect on a small surface, its steps cut into batches of several sizes: each batch
    // leaves exactly the state of drawing its steps one by one (the Drop Paint moves pixels,
    // the Spiral In's bands overlap) and reports just the union of what its steps write.
    const int w = 61, h = 47;
    const QImage frame = Pattern(w, h, 1), old = Pattern(w, h, 2);
    for (int effect = 1; effect <= kEffectCount; ++effect) {
        if (effect == Dissolve) continue;
        const auto steps = EffectGeometry(effect, EffectLayout{w, h, 3, ModePreview, w, h});
        for (std::size_t size : {2u, 3u, 7u, 1000u}) {
            SCOPED_TRACE(testing::Message() << "effect " << effect << " in batches of " << size);
            QImage oneByOne = old.copy(), merged = old.copy();
            for (std::size_t first = 0; first < steps.size(); first += size) {
                const std::size_t end = std::min(steps.size(), first + size);
                QRegion written;
                for (std::size_t i = first; i < end; ++i)
                    written += DrawStepBatch(frame, oneByOne, std::span(steps).subspan(i, 1));
                EXPECT_EQ(
                    DrawStepBatch(frame, merged, std::span(steps).subspan(first, end - first)),
                    written);
                ASSERT_TRUE(merged == oneByOne) << "after step " << end;
            }
        }
    }
}

TEST(EffectPacing, DropPaintShownMergedMatchesAStateOfTheStepByStepRun) {
    // On a slow display every shown state of the Drop Paint is one its steps pass through, in
    // order, and the last is the new picture.
    const QImage frame = Pattern(16, 120, 1), old = Pattern(16, 120, 2);
    std::vector<QImage> states;
    {
        Rig rig;
        struct Recorder : ImageSurface {
            using ImageSurface::ImageSurface;
            void changed(const QRegion& region) override {
                ImageSurface::changed(region);
                states->push_back(image().copy());
            }
            std::vector<QImage>* states = nullptr;
        } recorder(old.copy());
        recorder.states = &states;
        DrawEffect(DropPaint, frame, recorder, 16, 120, 2, rig.environment(ModeSaver, 1));
    }
    ASSERT_EQ(states.size(), 12u);  // bands of 10 rows: 12 steps that draw, and one that does not
    Rig rig;
    struct Checker : SlowSurface {
        using SlowSurface::SlowSurface;
        void changed(const QRegion& region) override {
            SlowSurface::changed(region);
            shown.push_back(image().copy());
        }
        std::vector<QImage> shown;
    } slow(old.copy(), rig.platform.fakeEventPump, 5000);
    EXPECT_TRUE(DrawEffect(DropPaint, frame, slow, 16, 120, 2, rig.environment(ModeSaver, 1)));
    EXPECT_LT(slow.shown.size(), 12u);
    auto at = states.begin();
    for (const QImage& shown : slow.shown) {
        at = std::find(at, states.end(), shown);
        ASSERT_NE(at, states.end());
    }
    EXPECT_TRUE(slow.image() == frame);
}

TEST(Dissolve, StepsByDelayAndWeights) {
    const std::pair<int, int> steps[] = {{0, 8}, {1, 16}, {2, 16}, {3, 32}, {4, 32}, {19, 32}};
    for (auto [delay, n] : steps) EXPECT_EQ(DissolveStepCount(delay), n) << "delay " << delay;
    EXPECT_EQ(DissolveWeight(1, 8), 4);
    EXPECT_EQ(DissolveWeight(1, 32), 1);
    EXPECT_EQ(DissolveWeight(5, 16), 10);
    for (int n : {8, 16, 32}) EXPECT_EQ(DissolveWeight(n, n), 32);
}

TEST(Dissolve, BlendIsTheByteFormulaForEveryWeightAndLength) {
    // Lengths around the vector width exercise the vector loop, the word tail and the byte tail.
    std::mt19937 random(5);
    for (std::size_t bytes : {0u, 1u, 3u, 4u, 31u, 32u, 33u, 63u, 70u, 4099u}) {
        std::vector<std::uint8_t> old(bytes), fresh(bytes), shown(bytes, 0xAB);
        for (std::size_t k = 0; k < bytes; ++k) {
            old[k] = std::uint8_t(random());
            fresh[k] = std::uint8_t(random());
        }
        if (bytes >= 2) {
            old[0] = 255, fresh[0] = 255;  // the largest sums
            old[1] = 0, fresh[1] = 255;
        }
        for (int w = 0; w <= 32; ++w) {
            DissolveBlend(shown.data(), old.data(), fresh.data(), bytes, w);
            for (std::size_t k = 0; k < bytes; ++k)
                ASSERT_EQ(shown[k], (old[k] * (32 - w) + fresh[k] * w) / 32)
                    << "byte " << k << " weight " << w;
        }
    }
}

TEST(Dissolve, LargeBlendThroughStreamingStoresToAnUnalignedTarget) {
    // Pictures of several megabytes take the cache-bypassing path; its target need not be aligned.
    const std::size_t bytes = (std::size_t(5) << 20) + 37;
    std::mt19937 random(9);
    std::vector<std::uint8_t> old(bytes), fresh(bytes), shown(bytes + 1, 0);
    for (std::size_t k = 0; k < bytes; ++k) {
        old[k] = std::uint8_t(random());
        fresh[k] = std::uint8_t(random());
    }
    for (int w : {1, 17, 32}) {
        DissolveBlend(shown.data() + 1, old.data(), fresh.data(), bytes, w);
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < bytes; ++k)
            wrong += shown[k + 1] != (old[k] * (32 - w) + fresh[k] * w) / 32;
        EXPECT_EQ(wrong, 0u) << "weight " << w;
    }
    EXPECT_EQ(shown[0], 0);
}

TEST(Dissolve, EachStepBlendsTheOldAndNewPictureAndTheLastIsTheNewOne) {
    const QImage frame = Pattern(37, 23, 1);  // 37 pixels: rows are not a multiple of 32 bytes
    const QImage old = Pattern(37, 23, 2);
    Rig rig;
    ImageSurface surface(old.copy());
    std::vector<int> weightsSeen;
    for (int call = 1; call <= 16; ++call) {
        rig.platform.fakeEventPump.scriptAt(call, [&, call] {
            const int w = 32 * call / 16;
            const uchar* shown = surface.image().constBits();
            for (qsizetype k = 0; k < old.sizeInBytes(); ++k)
                ASSERT_EQ(shown[k],
                          (old.constBits()[k] * (32 - w) + frame.constBits()[k] * w) / 32);
            weightsSeen.push_back(w);
        });
    }
    EXPECT_TRUE(RunDissolve(frame, surface, 37, 23, rig.environment(ModeSaver, 2)));
    EXPECT_EQ(weightsSeen.size(), 16u);
    EXPECT_TRUE(surface.image() == frame);
    EXPECT_EQ(surface.changes.size(), 16u);
    EXPECT_FALSE(rig.flags.TransitionRunning);
}

TEST(Dissolve, ShownPictureOfAnotherSizeIsDrawnIntoTheWorkPictureFirst) {
    // The old picture is smaller: the area it does not cover fades in from black.
    const QImage frame = Pattern(40, 30, 1);
    Rig rig;
    ImageSurface surface(Pattern(20, 30, 2).convertToFormat(QImage::Format_RGB888));
    rig.platform.fakeEventPump.scriptAt(1, [&] {
        ASSERT_EQ(surface.image().size(), QSize(40, 30));
        const QRgb fresh = frame.pixel(30, 10);
        EXPECT_EQ(qRed(surface.image().pixel(30, 10)), qRed(fresh) * 4 / 32);  // weight 4 of 8
    });
    EXPECT_TRUE(RunDissolve(frame, surface, 40, 30, rig.environment(ModeSaver, 0)));
    EXPECT_EQ(surface.image().convertToFormat(QImage::Format_RGB32), frame);
}

}  // namespace
}  // namespace moravin
