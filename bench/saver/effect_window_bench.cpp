// Every effect painted to a real full-screen window through the saver's picture surface, on
// the X server of DISPLAY (effect_window.sh starts an Xvfb per screen size): at "EffectDelay" 1
// the wall time until the X server has taken the last step, against the designed time, both from
// the effect's start and as seen on the screen (from the X server having taken the first changed
// pixels to its having taken the whole new picture); at 0 the wall and CPU time against one
// whole-frame repaint, measured in the same run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "imaging/effect_timing.h"
#include "platform/linux/linux_services.h"
#include "saver/picture_surface.h"

namespace {

using namespace moravin;
using namespace moravin::bench;

// Waits until the X server has handled every request sent so far.
void SyncWithServer() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

using Clock = std::chrono::steady_clock;

// Passes everything to the window's surface, and notes when the X server has taken the first
// change: the moment the first changed pixels are on the screen.
class FirstChangeSurface : public DrawingSurface {
public:
    explicit FirstChangeSurface(DrawingSurface& shown) : shown_(shown) {}
    QImage& image() override { return shown_.image(); }
    void changed(const QRegion& region) override {
        shown_.changed(region);
        if (firstShown) return;
        SyncWithServer();
        firstShown = Clock::now();
    }
    std::int64_t refreshMicroseconds() const override { return shown_.refreshMicroseconds(); }

    std::optional<Clock::time_point> firstShown;

private:
    DrawingSurface& shown_;
};

struct Rig {
    PictureSurface* surface = nullptr;
    QSize size;
    QImage frame;
    QtEventPump pump;
    RunFlags flags;

    EffectEnvironment environment(int delay) {
        return EffectEnvironment{pump,         flags,        ModeSaver,    delay,
                                 size.width(), size.width(), size.height()};
    }
    // The old picture on the screen, as a presentation leaves it.
    void showOld() {
        surface->image() = PatternPicture(size.width(), size.height(), 13);
        surface->changed(QRegion(surface->image().rect()));
        SyncWithServer();
    }
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

void RunEffect(benchmark::State& state, int effect, int delay) {
    Rig& rig = TheRig();
    double onScreen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.showOld();
        state.ResumeTiming();
        FirstChangeSurface surface(*rig.surface);
        DrawEffect(effect, rig.frame, surface, rig.size.width(), rig.size.height(),
                   EffectStep(rig.size.width()), rig.environment(delay));
        SyncWithServer();
        if (surface.firstShown)
            onScreen +=
                std::chrono::duration<double, std::milli>(Clock::now() - *surface.firstShown)
                    .count();
    }
    state.counters["onscreen_ms"] = benchmark::Counter(onScreen / double(state.iterations()));
}

// The reference: the whole new frame copied into the surface and repainted once.
void RepaintFrame(benchmark::State& state) {
    Rig& rig = TheRig();
    for (auto _ : state) {
        state.PauseTiming();
        rig.showOld();
        state.ResumeTiming();
        QImage& shown = rig.surface->image();
        std::memcpy(shown.bits(), rig.frame.constBits(), std::size_t(shown.sizeInBytes()));
        rig.surface->changed(QRegion(shown.rect()));
        SyncWithServer();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "effect_window_bench: needs an X server (DISPLAY)\n");
        return 1;
    }
    PictureSurface surface;
    surface.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    surface.setGeometry(QGuiApplication::primaryScreen()->geometry());
    surface.show();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    Rig& rig = TheRig();
    rig.surface = &surface;
    rig.size = surface.size() * surface.devicePixelRatio();  // device pixels
    rig.frame = PatternPicture(rig.size.width(), rig.size.height(), 7);
    const std::string sizeText =
        std::to_string(rig.size.width()) + "x" + std::to_string(rig.size.height());

    benchmark::RegisterBenchmark("RepaintFrame", RepaintFrame)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    for (int effect = 1; effect <= kEffectCount; ++effect) {
        const std::string name = std::to_string(effect);
        benchmark::RegisterBenchmark(("Delay0/" + name).c_str(), RunEffect, effect, 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(2);
        if (effect != Dissolve)
            benchmark::RegisterBenchmark(("Delay1/" + name).c_str(), RunEffect, effect, 1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(2);
    }
    TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto repaint = reporter.times.find("RepaintFrame");
    if (repaint == reporter.times.end()) return 0;
    std::printf("\nwindow %s, one whole-frame repaint: wall %.2f ms, CPU %.2f ms\n",
                sizeText.c_str(), repaint->second.wall, repaint->second.cpu);
    std::printf("%-22s %9s %9s %6s %9s %6s %9s %9s %6s %6s\n", "effect", "wall@1", "designed",
                "ratio", "shown@1", "ratio", "wall@0", "cpu@0", "wall/r", "cpu/r");
    for (int effect = 1; effect <= kEffectCount; ++effect) {
        const std::string name = std::to_string(effect);
        const auto zero = reporter.times.find("Delay0/" + name);
        if (zero == reporter.times.end()) continue;
        const auto one = reporter.times.find("Delay1/" + name);
        const double designed =
            DesignedMilliseconds(effect, rig.environment(1), rig.size.width(), rig.size.height());
        if (one != reporter.times.end() && designed > 0) {
            const double shown = one->second.counters["onscreen_ms"];
            std::printf("%-22s %9.1f %9.1f %6.2f %9.1f %6.2f", EffectName(effect), one->second.wall,
                        designed, one->second.wall / designed, shown, shown / designed);
        } else {
            std::printf("%-22s %9s %9s %6s %9s %6s", EffectName(effect), "-", "-", "-", "-", "-");
        }
        std::printf(" %9.2f %9.2f %6.2f %6.2f\n", zero->second.wall, zero->second.cpu,
                    zero->second.wall / repaint->second.wall,
                    zero->second.cpu / repaint->second.cpu);
    }
    benchmark::Shutdown();
    return 0;
}
