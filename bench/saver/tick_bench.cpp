// The saver's picture change as the show timer's tick starts it: from the tick to the first
// transition step drawn, for a 6000x4000 JPEG on a 1920x1080 screen, against the fit alone
// (load, target size, fit) of the same file in the same run. The tick should add nothing but
// the composition and the first step: no second decode, copy or conversion.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "imaging/picture_loading.h"
#include "imaging/presentation.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "queue/queue_list.h"
#include "saver/slideshow_engine.h"

namespace {

using namespace moravin;
using SteadyClock = std::chrono::steady_clock;

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Shading with grain, so that the file decodes as a photograph does.
void writePhotoLike(const QString& path, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, QColor(200, 80, 40));
    gradient.setColorAt(0.5, QColor(40, 160, 90));
    gradient.setColorAt(1, QColor(30, 60, 200));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int grain = int(random() % 17) - 8;
            const QRgb p = line[x];
            line[x] =
                qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                     std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    if (!image.save(path, "JPEG", 90)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

struct Window : PresentingWindow {
    explicit Window(QImage initial) : surface_(std::move(initial)) {}
    DrawingSurface& surface() override { return surface_; }
    WindowHandle soundNotifyWindow() override { return 1; }
    void enableSlideTimer() override {}
    void closeSaverWindow() override {}
    struct Surface : ImageSurface {
        using ImageSurface::ImageSurface;
        void changed(const QRegion&) override {
            if (firstStep == SteadyClock::time_point{}) firstStep = SteadyClock::now();
        }
        SteadyClock::time_point firstStep{};
    } surface_;
};

struct Saver : FakeProcess {
    QueueState queue;
    LoadingState loading;
    QueueList list;
    PictureBuffer main, scratch;

    Saver(const std::string& folder, const std::string& picture) : FakeProcess(1) {
        startup.RunMode = ModeSaver;
        startup.DisplayColorBits = 24;
        startup.InstallFolder = startup.TempFolder = folder;
        startup.QueueFileName = folder + "/bench.qu3";
        settings.ScreenWidth = 1920;
        settings.ScreenHeight = 1080;
        settings.EffectDelay = 0;
        settings.AllowedEffects.count = 1;
        settings.AllowedEffects.numbers[0] = 1;
        settings.BackgroundColor = kBlack;
        platform.fakeScreens.size = {1920, 1080};
        flags.SaverActive = true;
        LoadQueueFile(ctx, queue);
        queue.Header.SetEntryCount(1);
        queue.Record.InitNewRecord(picture, queue.Header, 1920, 1080);
        WriteImageRecord(ctx, queue, AllocateSlot(queue));
        WriteQueueHeader(ctx, queue);
        LoadQueueFile(ctx, queue);
        FillQueueList(ctx, queue, list);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);  // accepts the runner's flags; the timing is our own
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string picture = folder + "/photo-6000x4000.jpg";
    writePhotoLike(QString::fromStdString(picture), 6000, 4000);

    Saver saver(folder, picture);
    constexpr int kRounds = 9;
    std::vector<double> fit, tick;
    for (int round = 0; round < kRounds; ++round) {
        // The fit alone, as the loading benchmark measures it.
        {
            const auto start = SteadyClock::now();
            if (!LoadPictureForShow(saver.ctx, saver.main, picture)) {
                std::fprintf(stderr, "%s could not be loaded (error %d)\n", picture.c_str(),
                             int(saver.main.ErrorNumber()));
                return 1;
            }
            ComputeTargetSize(saver.settings, saver.queue, saver.loading, saver.main);
            FitPicture(saver.main, saver.scratch, saver.loading.TargetWidth,
                       saver.loading.TargetHeight, saver.loading.StretchToTarget);
            fit.push_back(
                std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
            saver.main.ClearImage();
            saver.scratch.ClearImage();
        }
        // The tick: choice, preparation (thumbnail kept from the first round), composition and
        // the first step of the transition.
        {
            Window window(QImage(1920, 1080, QImage::Format_RGB32));
            PresentationState state;
            state.Frame = QImage(1920, 1080, QImage::Format_RGB32);
            ShowContext show{saver.ctx, saver.queue, saver.loading};
            ShowHost host{saver.list, saver.main, saver.scratch, 1920, 1080};
            saver.queue.CurrentPosition = 0;
            const auto start = SteadyClock::now();
            if (!ChooseNextPicture(show, host)) {
                std::fprintf(stderr, "the picture could not be prepared\n");
                return 1;
            }
            PresentPicture(saver.ctx, saver.queue, state, window, saver.main, saver.scratch, 1920,
                           1080);
            if (window.surface_.firstStep == SteadyClock::time_point{}) {
                std::fprintf(stderr, "the picture was not presented\n");
                return 1;
            }
            if (round > 0)  // the first round also makes the thumbnail, as a first showing does
                tick.push_back(
                    std::chrono::duration<double, std::milli>(window.surface_.firstStep - start)
                        .count());
        }
    }
    const double fitMs = medianOf(fit), tickMs = medianOf(tick);
    std::printf(
        "saver tick to first transition step, 6000x4000 JPEG on 1920x1080 (median of %zu):\n",
        tick.size());
    std::printf("  fit alone (load, target size, fit)   %8.1f ms\n", fitMs);
    std::printf("  tick to first step                    %8.1f ms\n", tickMs);
    std::printf("  ratio tick / fit                      %8.2f   (goal: at most 1.50)\n",
                tickMs / fitMs);
    return 0;
}
