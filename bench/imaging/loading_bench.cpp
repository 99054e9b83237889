// The picture change (file to fitted picture: load, ComputeTargetSize, FitPicture, colour
// adaptation) and the thumbnail capture, against reference decoders measured in the same run:
// TurboJPEG's own decode at the same DCT scale, GraphicsMagick's convert as a whole process,
// and the image plugins' bare full decode. Prints the medians and their ratios, and the peak
// memory of one picture change above the process's idle size.
//
// The pictures are made on first use in MORAVIN_BENCH_DATA (default: a folder beside the
// binary) and kept: a 6000x4000 JPEG, a 4000x3000 PNG and a 3000x2000 TIFF with photograph-like content.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "imaging/imgresiz.h"
#include "imaging/jpeg_codec.h"
#include "platform/fake/fake_platform.h"

extern char** environ;

namespace {

using namespace moravin;
using Clock = std::chrono::steady_clock;

std::map<std::string, std::vector<double>>& Samples() {
    static std::map<std::string, std::vector<double>> samples;
    return samples;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string DataFolder() {
    const char* env = std::getenv("MORAVIN_BENCH_DATA");
    std::string folder = env && *env ? std::string(env)
                                     : (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench-data").string();
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

// Smooth shading with fine grain, so that the files compress as photographs do.
QImage PhotoLike(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 random(42);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const int grain = int(random() % 9) - 4;
            const int r = int(128 + 100 * std::sin(6.0 * u + 2.0 * v)) + grain;
            const int g = int(128 + 90 * std::cos(4.0 * v - 3.0 * u)) + grain;
            const int b = int(120 + 80 * std::sin(9.0 * u * v)) + grain;
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

std::string Picture(const char* name) {
    const std::string path = DataFolder() + "/" + name;
    if (QFile::exists(QString::fromStdString(path))) return path;
    const std::string kind = name;
    if (kind.ends_with(".jpg")) {
        QFile f(QString::fromStdString(path));
        f.open(QIODevice::WriteOnly);
        f.write(EncodeJpeg(PhotoLike(6000, 4000), 90));
    } else if (kind.ends_with(".png")) {
        PhotoLike(4000, 3000).save(QString::fromStdString(path), "png");
    } else {
        QImageWriter writer(QString::fromStdString(path), "tiff");
        if (kind.find("lzw") != std::string::npos) writer.setCompression(1);  // the plugin's LZW
        writer.write(PhotoLike(3000, 2000).convertToFormat(QImage::Format_RGB888));
    }
    return path;
}

QByteArray ReadAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The queue state of a picture fitted proportionally to a 1920x1080 screen.
struct Show {
    Show() {
        platform.fakeTempFolder.folder = DataFolder();
        settings.ScreenWidth = 1920;
        settings.ScreenHeight = 1080;
        queue.Record.SetResizeMode(ResizeProportional);
        queue.Record.SetFixedSize(0);
    }
    // One picture change: load, target size, fit, colour adaptation to a 32-bit display.
    QSize change(const std::string& path, bool withCallback = false) {
        PictureBuffer main, scratch;
        // As in the saver: the decode runs on a worker while this thread answers callbacks.
        if (withCallback) main.SetOnCallback([](PictureBuffer&, std::int16_t&) {});
        if (!LoadPictureForShow(ctx, main, path)) return {};
        if (ComputeTargetSize(settings, queue, loading, main))
            FitPicture(main, scratch, loading.TargetWidth, loading.TargetHeight, loading.StretchToTarget);
        MatchDisplayDepth(main, 32);
        const QImage shown = main.GetBitmapHandle();
        return shown.size();
    }
    void thumbnail(const std::string& path) {
        PictureBuffer main, scratch;
        if (!LoadPictureForShow(ctx, main, path)) return;
        CaptureThumbnail(ctx, queue, loading, main, scratch);
    }
    FakePlatform platform;
    SettingsStore store{platform.registry()};
    StartupValues startup;
    Settings settings;
    RunFlags flags;
    RandomGenerator random{1};
    ProcessContext ctx{platform, store, startup, settings, flags, random};
    QueueState queue;
    LoadingState loading;
};

Show& TheShow() {
    static Show show;
    return show;
}

template <typename F>
void Timed(benchmark::State& state, const std::string& key, F&& body) {
    for (auto _ : state) {
        const auto start = Clock::now();
        body();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        Samples()[key].push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
}

// TurboJPEG's decode at a given scale, from memory, as the reference of the JPEG steps.
void TurboDecode(const QByteArray& jpeg, int num, int denom) {
    tjhandle h = tjInitDecompress();
    int w = 0, ht = 0, sub = 0, cs = 0;
    tjDecompressHeader3(h, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()), &w, &ht, &sub, &cs);
    const tjscalingfactor f{num, denom};
    const int sw = TJSCALED(w, f), sh = TJSCALED(ht, f);
    std::vector<unsigned char> out(std::size_t(sw) * sh * 4);
    tjDecompress2(h, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()), out.data(), sw, sw * 4, sh, TJPF_BGRX, 0);
    benchmark::DoNotOptimize(out.data());
    tjDestroy(h);
}

// The scale our loader picks for the 1920x1080 screen, so that the reference decodes the same.
QSize ChangeDecodeSize(const QByteArray& jpeg) {
    const JpegInfo info = ReadJpegInfo(jpeg);
    const double r = double(info.width) / info.height;
    const int tw = r >= 1920.0 / 1080.0 ? 1920 : int(std::lrint(1080 * r));
    const int th = r >= 1920.0 / 1080.0 ? int(std::lrint(1920 / r)) : 1080;
    return JpegDecodeSize(info, tw, th);
}

void BM_ChangeJpeg(benchmark::State& state) {
    const std::string path = Picture("photo-6000x4000.jpg");
    Timed(state, "change.jpeg", [&] { benchmark::DoNotOptimize(TheShow().change(path)); });
}
void BM_ChangeJpegWithCallback(benchmark::State& state) {
    const std::string path = Picture("photo-6000x4000.jpg");
    Timed(state, "change.jpeg.callback", [&] { benchmark::DoNotOptimize(TheShow().change(path, true)); });
}
void BM_TurboJpegAtChangeScale(benchmark::State& state) {
    const QByteArray jpeg = ReadAll(Picture("photo-6000x4000.jpg"));
    const QSize size = ChangeDecodeSize(jpeg);
    const int num = int(std::lrint(8.0 * size.width() / 6000.0));
    Timed(state, "turbo.change", [&] { TurboDecode(jpeg, num, 8); });
}
void BM_GraphicsMagickConvert(benchmark::State& state) {
    const std::string in = Picture("photo-6000x4000.jpg");
    const std::string out = DataFolder() + "/gm-out.ppm";
    Timed(state, "gm.convert", [&] {
        const char* argv[] = {"gm", "convert", "-size", "1920x1080", in.c_str(), "-resize", "1920x1080", out.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "gm", nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
    });
}
void BM_ChangePng(benchmark::State& state) {
    const std::string path = Picture("photo-4000x3000.png");
    Timed(state, "change.png", [&] { benchmark::DoNotOptimize(TheShow().change(path)); });
}
void BM_QtDecodePng(benchmark::State& state) {
    const std::string path = Picture("photo-4000x3000.png");
    Timed(state, "qt.png", [&] {
        QImageReader reader(QString::fromStdString(path));
        benchmark::DoNotOptimize(reader.read());
    });
}
void BM_ChangeTiff(benchmark::State& state) {
    const std::string path = Picture("photo-3000x2000.tif");
    Timed(state, "change.tiff", [&] { benchmark::DoNotOptimize(TheShow().change(path)); });
}
void BM_QtDecodeTiff(benchmark::State& state) {
    const std::string path = Picture("photo-3000x2000.tif");
    Timed(state, "qt.tiff", [&] {
        QImageReader reader(QString::fromStdString(path));
        benchmark::DoNotOptimize(reader.read());
    });
}
void BM_ChangeTiffLzw(benchmark::State& state) {
    const std::string path = Picture("photo-3000x2000-lzw.tif");
    Timed(state, "change.tiff.lzw", [&] { benchmark::DoNotOptimize(TheShow().change(path)); });
}
void BM_QtDecodeTiffLzw(benchmark::State& state) {
    const std::string path = Picture("photo-3000x2000-lzw.tif");
    Timed(state, "qt.tiff.lzw", [&] {
        QImageReader reader(QString::fromStdString(path));
        benchmark::DoNotOptimize(reader.read());
    });
}
void BM_CaptureThumbnail(benchmark::State& state) {
    const std::string path = Picture("photo-6000x4000.jpg");
    Timed(state, "thumbnail", [&] { TheShow().thumbnail(path); });
}
void BM_TurboJpegEighth(benchmark::State& state) {
    const QByteArray jpeg = ReadAll(Picture("photo-6000x4000.jpg"));
    Timed(state, "turbo.eighth", [&] { TurboDecode(jpeg, 1, 8); });
}

#define MORAVIN_BENCH(fn, reps) BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(reps)
MORAVIN_BENCH(BM_TurboJpegAtChangeScale, 15);
MORAVIN_BENCH(BM_ChangeJpeg, 15);
MORAVIN_BENCH(BM_ChangeJpegWithCallback, 15);
MORAVIN_BENCH(BM_GraphicsMagickConvert, 7);
MORAVIN_BENCH(BM_QtDecodePng, 7);
MORAVIN_BENCH(BM_ChangePng, 7);
MORAVIN_BENCH(BM_QtDecodeTiff, 9);
MORAVIN_BENCH(BM_ChangeTiff, 9);
MORAVIN_BENCH(BM_QtDecodeTiffLzw, 9);
MORAVIN_BENCH(BM_ChangeTiffLzw, 9);
MORAVIN_BENCH(BM_TurboJpegEighth, 15);
MORAVIN_BENCH(BM_CaptureThumbnail, 15);

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// Peak resident memory of one picture change of the JPEG above the size just before it.
double ChangePeakMegabytes() {
    const std::string path = Picture("photo-6000x4000.jpg");
    TheShow().change(path);  // plugins and libraries loaded, caches warm
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the present size
    const long idle = StatusKb("VmRSS:");
    TheShow().change(path);
    const long peak = StatusKb("VmHWM:");
    return (peak - idle) / 1024.0;
}

void Ratio(const char* what, const char* ours, const char* reference, const char* goal) {
    const double a = Median(Samples()[ours]), b = Median(Samples()[reference]);
    std::printf("%-58s %8.1f ms vs %8.1f ms  ratio %.2f  (goal %s)\n", what, a, b, b > 0 ? a / b : 0.0, goal);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const double peak = ChangePeakMegabytes();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nMedians in this run:\n");
    Ratio("picture change 6000x4000 JPEG / TurboJPEG at the same scale", "change.jpeg", "turbo.change", "<= 1.15");
    Ratio("the same with OnCallback (decode on a worker thread)", "change.jpeg.callback", "turbo.change", "<= 1.15");
    Ratio("picture change 6000x4000 JPEG / gm convert -size (process)", "change.jpeg", "gm.convert", "<= 0.77");
    Ratio("picture change 4000x3000 PNG / plugin's full decode", "change.png", "qt.png", "<= 1.10");
    Ratio("picture change 3000x2000 TIFF / plugin's full decode", "change.tiff", "qt.tiff", "<= 1.10");
    Ratio("picture change 3000x2000 LZW TIFF / plugin's full decode", "change.tiff.lzw", "qt.tiff.lzw", "<= 1.10");
    Ratio("thumbnail capture 6000x4000 JPEG / TurboJPEG 1/8 decode", "thumbnail", "turbo.eighth", "<= 1.15");
    std::printf("%-58s %8.1f MB  (goal < 40)\n", "peak memory of one JPEG picture change above idle", peak);
    return 0;
}
