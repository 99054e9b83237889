// Every monitor with a show of its own: a picture change on each of two 1920x1080 monitors
// (the saver window's change, then the other monitor's) against one change alone, in the same
// run, each from the choice to the end of its transition, for 4000x3000 JPEGs. The second
// show should cost what the first does and no more: its own buffers and frame, no copy of
// the queue, no second decode.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "imaging/presentation.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "queue/queue_list.h"
#include "saver/monitor_show.h"
#include "saver/slideshow_engine.h"

namespace {

using namespace moravin;

constexpr int kWidth = 1920, kHeight = 1080;

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The process's processor time over all its threads (scaling runs on several): the other
// processes of a busy machine do not count.
double processorMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Shading with grain, so that the file decodes as a photograph does.
void writePhotoLike(const QString& path, int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, QColor(200, 80, 40 + seed * 40));
    gradient.setColorAt(1, QColor(30, 60, 200));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    std::mt19937 random(static_cast<unsigned>(seed));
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

struct PrimaryWindow : PresentingWindow {
    DrawingSurface& surface() override { return shown; }
    WindowHandle soundNotifyWindow() override { return 1; }
    void enableSlideTimer() override { ++periods; }
    void closeSaverWindow() override {}
    ImageSurface shown{QImage(kWidth, kHeight, QImage::Format_RGB32)};
    int periods = 0;
};

struct OtherMonitor : MonitorShowActions {
    DrawingSurface& surface() override { return shown; }
    void startShowTimer(int milliseconds) override { lastTimer = milliseconds; }
    void requestSaverClose() override {}
    ImageSurface shown{QImage(kWidth, kHeight, QImage::Format_RGB32)};
    int lastTimer = -1;
};

struct Saver : FakeProcess {
    QueueState queue;
    LoadingState loading;
    QueueList list;
    PictureBuffer main, scratch;
    PresentationState presentation;
    PrimaryWindow window;
    SaverState state;

    Saver(const std::string& folder, const std::vector<std::string>& pictures) : FakeProcess(1) {
        startup.RunMode = ModeSaver;
        startup.DisplayColorBits = 24;
        startup.InstallFolder = startup.TempFolder = folder;
        startup.QueueFileName = folder + "/bench.qu3";
        settings.ScreenWidth = kWidth;
        settings.ScreenHeight = kHeight;
        settings.EffectDelay = 0;
        settings.AllowedEffects.count = 1;
        settings.AllowedEffects.numbers[0] = 3;  // Top-To-Bottom, the whole frame in steps
        settings.BackgroundColor = kBlack;
        settings.PictureSeconds = 20;
        platform.fakeScreens.size = {kWidth, kHeight};
        flags.SaverActive = true;
        LoadQueueFile(ctx, queue);
        int entries = 0;
        for (const std::string& picture : pictures) {
            queue.Header.SetEntryCount(++entries);
            queue.Record.InitNewRecord(picture, queue.Header, kWidth, kHeight);
            WriteImageRecord(ctx, queue, AllocateSlot(queue));
        }
        WriteQueueHeader(ctx, queue);
        LoadQueueFile(ctx, queue);
        FillQueueList(ctx, queue, list);
        presentation.Frame = QImage(kWidth, kHeight, QImage::Format_RGB32);
        // As the saver window's main buffer: a close makes a long load give up.
        main.SetOnCallback([this](PictureBuffer&, std::int16_t& lines) {
            if (flags.Closing) lines = 0;
        });
    }

    // The saver window's change, as its tick makes it.
    bool primaryChange() {
        ShowContext show{ctx, queue, loading};
        ShowHost host{list, main, scratch, kWidth, kHeight};
        const int periods = window.periods;
        if (!ChooseNextPicture(show, host)) return false;
        PresentPicture(ctx, queue, presentation, window, main, scratch, kWidth, kHeight);
        return window.periods == periods + 1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);  // accepts the runner's flags; the timing is our own
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::vector<std::string> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(folder + "/photo-" + std::to_string(i) + ".jpg");
        writePhotoLike(QString::fromStdString(pictures.back()), 4000, 3000, i);
    }

    Saver saver(folder, pictures);
    OtherMonitor other;
    MonitorShow show(saver.ctx, saver.queue, saver.list, saver.state, other, kWidth, kHeight);
    // First showings make the thumbnails, as they do once per picture: not measured.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        if (!saver.primaryChange()) {
            std::fprintf(stderr, "the picture could not be shown\n");
            return 1;
        }
    show.Start(1, 2);

    constexpr int kRounds = 25;
    std::vector<double> one, each;
    for (int round = 0; round < kRounds; ++round) {
        double start = processorMilliseconds();
        if (!saver.primaryChange()) return 1;
        one.push_back(processorMilliseconds() - start);

        start = processorMilliseconds();
        if (!saver.primaryChange()) return 1;
        other.lastTimer = -1;
        show.Tick();
        each.push_back(processorMilliseconds() - start);
        if (other.lastTimer != saver.settings.PictureSeconds * 1000) {
            std::fprintf(stderr, "the other monitor's picture was not shown\n");
            return 1;
        }
    }
    const double oneMs = medianOf(one), eachMs = medianOf(each);
    std::printf(
        "picture change with every monitor showing, 4000x3000 JPEGs on 1920x1080 (median of %d, "
        "processor time):\n",
        kRounds);
    std::printf("  one change (the primary monitor)      %8.1f ms\n", oneMs);
    std::printf("  a change on each of two monitors      %8.1f ms\n", eachMs);
    std::printf("  ratio each / one                      %8.2f   (goal: at most 2.00)\n",
                eachMs / oneMs);
    return 0;
}
