#pragma once
// What the effect benchmarks share: the effects' names, the sizes they run at, the designed
// time of an effect (its steps times its pause) and a reporter that keeps each benchmark's
// wall and CPU time for the summary printed after the table.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QImage>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "imaging/effect_choice.h"
#include "imaging/effect_geometry.h"
#include "imaging/effect_runner.h"
#if __has_include("imaging/effect_image.h")
#include "imaging/effect_image.h"
#define MORAVIN_HAS_SCREEN_IMAGE 1
#endif

namespace moravin::bench {

inline const char* EffectName(int effect) {
    static const char* const names[] = {"None",
                                        "Horizontal Blind",
                                        "Vertical Blind",
                                        "Top-To-Bottom",
                                        "Bottom-To-Top",
                                        "Left-to-Right",
                                        "Right-To-Left",
                                        "Spiral In",
                                        "Dissolve",
                                        "Horizontal Ven Blind",
                                        "Vertical Ven Blind",
                                        "Center-Out Vertical",
                                        "Center-Out Horiz",
                                        "Center-In Vertical",
                                        "Center-In Horiz",
                                        "Drop Paint"};
    return effect >= 0 && effect <= kEffectCount ? names[effect] : "?";
}

struct SurfaceSize {
    int width, height;
};
inline constexpr SurfaceSize kSizes[] = {{1920, 1080}, {3840, 2160}, {7680, 4320}};

// Steps times pause in milliseconds, in the saver. The Dissolve pauses only outside the saver.
inline double DesignedMilliseconds(int effect, const EffectEnvironment& environment, int width,
                                   int height) {
    if (effect == Dissolve) return 0;
    const auto steps =
        EffectGeometry(effect, EffectLayout{width, height, EffectStep(width), environment.runMode,
                                            environment.screenWidth, environment.screenHeight});
    return double(steps.size()) * EffectPause(effect, environment, width);
}

// A screen-sized picture in the memory the presentation gives its frames (where the build has
// such memory), filled with a pattern that differs for each seed.
inline QImage PatternPicture(int width, int height, unsigned seed) {
#ifdef MORAVIN_HAS_SCREEN_IMAGE
    QImage image = ScreenImage(width, height);
#else
    QImage image(width, height, QImage::Format_RGB32);
#endif
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | ((unsigned(x) * seed) ^ (unsigned(y) * 40503u));
    }
    return image;
}

// Keeps each benchmark's wall and CPU time per iteration, in milliseconds, by name.
class TimingReporter : public benchmark::ConsoleReporter {
public:
    TimingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const double iterations = double(run.iterations);
            Time& time = times[run.run_name.function_name];
            time.wall = run.real_accumulated_time * 1e3 / iterations;
            time.cpu = run.cpu_accumulated_time * 1e3 / iterations;
            for (const auto& [name, counter] : run.counters) time.counters[name] = counter.value;
        }
    }
    struct Time {
        double wall = 0, cpu = 0;
        std::map<std::string, double> counters;  // the benchmark's own figures, as it set them
    };
    std::map<std::string, Time> times;
};

}  // namespace moravin::bench
