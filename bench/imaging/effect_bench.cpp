// Every effect at 1920x1080, 3840x2160 and 7680x4320 onto an image surface (no window): at
// "EffectDelay" 1 the wall time against the designed time (steps times pause), at 0 the CPU
// time against one copy of the whole frame, both measured in the same run. The summary after
// the table prints both ratios (goals: 1.1 and 2).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <string>

#include "imaging/effect_timing.h"
#include "platform/linux/linux_services.h"

namespace {

using namespace moravin;
using namespace moravin::bench;

struct Pictures {
    QImage frame;
};

// Pictures are built on first request and kept for the whole run, so the effects and the copy
// reference read the same source. The key is the width alone: sizes in kSizes need distinct
// widths, or the second would get the first one's picture.
Pictures& PicturesOf(const SurfaceSize& size) {
    static std::map<int, Pictures> pictures;
    auto& p = pictures[size.width];
    if (p.frame.isNull()) p = {PatternPicture(size.width, size.height, 7)};
    return p;
}

// The run mode is fixed to ModeSaver, the case DesignedMilliseconds is written for; there the
// Dissolve makes no pause, whatever the delay.
EffectEnvironment Environment(EventPump& pump, RunFlags& flags, int delay,
                              const SurfaceSize& size) {
    return EffectEnvironment{pump, flags, ModeSaver, delay, size.width, size.width, size.height};
}

void RunEffect(benchmark::State& state, int effect, SurfaceSize size, int delay) {
    QtEventPump pump;
    RunFlags flags;
    const Pictures& pictures = PicturesOf(size);
    // Seed 13 against the frame's 7 gives the surface a different starting picture from the one
    // drawn over it.
    ImageSurface surface(PatternPicture(size.width, size.height, 13));
    // DesignedMilliseconds derives its step from the width in the same way, so the measured and
    // designed step counts belong together.
    const int step = EffectStep(size.width);
    for (auto _ : state) {
        DrawEffect(effect, pictures.frame, surface, size.width, size.height, step,
                   Environment(pump, flags, delay, size));
        benchmark::ClobberMemory();
        state.PauseTiming();
        // Emptied with the timer stopped, so that clearing the list is not charged to the effect.
        surface.changes.clear();
        state.ResumeTiming();
    }
}

void CopyFrame(benchmark::State& state, SurfaceSize size) {
    const Pictures& pictures = PicturesOf(size);
    QImage target = PatternPicture(size.width, size.height, 13);
    for (auto _ : state) {
        // Both pictures come from PatternPicture with the same dimensions, so the target's byte
        // count also fits the source.
        std::memcpy(target.bits(), pictures.frame.constBits(), std::size_t(target.sizeInBytes()));
        benchmark::ClobberMemory();
    }
}

// Builds the key shared by registration and summary: "Delay0/1920x1080/3" for effect 3,
// "CopyFrame/1920x1080" when effect is 0. Both sides must use it, or the lookups in the reporter's
// times find nothing.
std::string Name(const char* what, const SurfaceSize& size, int effect = 0) {
    char name[64];
    if (effect)
        std::snprintf(name, sizeof name, "%s/%dx%d/%d", what, size.width, size.height, effect);
    else
        std::snprintf(name, sizeof name, "%s/%dx%d", what, size.width, size.height);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (const SurfaceSize& size : kSizes) {
        benchmark::RegisterBenchmark(Name("CopyFrame", size).c_str(), CopyFrame, size)
            ->Unit(benchmark::kMillisecond);
        for (int effect = 1; effect <= kEffectCount; ++effect) {
            benchmark::RegisterBenchmark(Name("Delay0", size, effect).c_str(), RunEffect, effect,
                                         size, 0)
                ->Unit(benchmark::kMillisecond);
            // The Dissolve has a designed time of 0, so there is no wall time to compare. The
            // others spend much of their time pausing, which CPU time would miss, hence real time
            // and a fixed three iterations.
            if (effect != Dissolve)
                benchmark::RegisterBenchmark(Name("Delay1", size, effect).c_str(), RunEffect,
                                             effect, size, 1)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(3);
        }
    }
    TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    QtEventPump pump;
    RunFlags flags;
    std::printf("\n%-22s %-10s %9s %9s %6s %9s %9s %6s\n", "effect", "size", "wall@1", "designed",
                "ratio", "cpu@0", "copy", "ratio");
    for (const SurfaceSize& size : kSizes) {
        const auto copy = reporter.times.find(Name("CopyFrame", size));
        // A benchmark filter on the command line can leave entries out: without the copy the whole
        // size is skipped, without the CPU time just that effect.
        if (copy == reporter.times.end()) continue;
        for (int effect = 1; effect <= kEffectCount; ++effect) {
            const auto cpu = reporter.times.find(Name("Delay0", size, effect));
            if (cpu == reporter.times.end()) continue;
            const auto wall = reporter.times.find(Name("Delay1", size, effect));
            const double designed = DesignedMilliseconds(effect, Environment(pump, flags, 1, size),
                                                         size.width, size.height);
            const std::string sizeText =
                std::to_string(size.width) + "x" + std::to_string(size.height);
            // A wall time of 1100 ms against a designed 1000 ms prints 1.10; a missing run or a
            // designed time of 0 prints dashes, keeping the columns aligned.
            if (wall != reporter.times.end() && designed > 0)
                std::printf("%-22s %-10s %9.1f %9.1f %6.2f", EffectName(effect), sizeText.c_str(),
                            wall->second.wall, designed, wall->second.wall / designed);
            else
                std::printf("%-22s %-10s %9s %9s %6s", EffectName(effect), sizeText.c_str(), "-",
                            "-", "-");
            // Completes the row begun above: 6 ms of CPU time against a 3 ms copy prints 2.00.
            std::printf(" %9.2f %9.2f %6.2f\n", cpu->second.cpu, copy->second.cpu,
                        cpu->second.cpu / copy->second.cpu);
        }
    }
    benchmark::Shutdown();
    return 0;
}
