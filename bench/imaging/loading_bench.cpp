// The picture change (file to fitted picture: load, ComputeTargetSize, FitPicture, colour
// adaptation) and the thumbnail capture, against reference decoders measured in the same run:
// TurboJPEG's own decode at the same DCT scale, GraphicsMagick's convert as a whole process,
// and the image plugins' bare full decode, each run back to back with ours. Prints the medians,
// their ratios, and the peak memory of one picture change above the process's idle size.
//
// The pictures are made on first use in MORAVIN_BENCH_DATA (default: a folder beside the
// binary) and kept: a 6000x4000 JPEG, a 4000x3000 PNG and 3000x2000 TIFFs (uncompressed and
// LZW) with photograph-like content.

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
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_pictures.h"
#include "imaging/effect_image.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_loading.h"
#include "platform/fake/fake_process.h"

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
    return BenchDataFolder();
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
struct Show : FakeProcess {
    Show() : FakeProcess(1) {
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
            FitPicture(main, scratch, loading.TargetWidth, loading.TargetHeight,
                       loading.StretchToTarget);
        MatchDisplayDepth(main, 32);
        const QImage shown = main.GetBitmapHandle();
        return shown.size();
    }
    // A showing in the saver: load, the thumbnail when none is stored (made the former way, from
    // a decode of its own, when separateDecode), fit, colour adaptation.
    QSize showing(const std::string& path, bool makeThumbnail, bool separateDecode = false) {
        PictureBuffer main, scratch;
        main.SetOnCallback([](PictureBuffer&, std::int16_t&) {});
        if (!LoadPictureForShow(ctx, main, path)) return {};
        if (makeThumbnail) {
            startup.RunMode = separateDecode ? ModePreview : ModeSaver;
            CaptureThumbnail(ctx, queue, loading, main, scratch);
            startup.RunMode = ModeSaver;
            scratch.ClearImage();
        }
        if (ComputeTargetSize(settings, queue, loading, main))
            FitPicture(main, scratch, loading.TargetWidth, loading.TargetHeight,
                       loading.StretchToTarget);
        MatchDisplayDepth(main, 32);
        return main.GetBitmapHandle().size();
    }
    void thumbnail(const std::string& path) {
        PictureBuffer main, scratch;
        if (!LoadPictureForShow(ctx, main, path)) return;
        CaptureThumbnail(ctx, queue, loading, main, scratch);
    }
    QueueState queue;
    LoadingState loading;
};

Show& TheShow() {
    static Show show;
    return show;
}

// TurboJPEG's decode at a given scale, from memory, as the reference of the JPEG steps.
void TurboDecode(const QByteArray& jpeg, int num, int denom) {
    tjhandle h = tjInitDecompress();
    int w = 0, ht = 0, sub = 0, cs = 0;
    tjDecompressHeader3(h, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                        static_cast<unsigned long>(jpeg.size()), &w, &ht, &sub, &cs);
    const tjscalingfactor f{num, denom};
    const int sw = TJSCALED(w, f), sh = TJSCALED(ht, f);
    // Memory taken as a decoder takes it: not cleared first.
    std::unique_ptr<unsigned char[]> out(new unsigned char[std::size_t(sw) * sh * 4]);
    tjDecompress2(h, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                  static_cast<unsigned long>(jpeg.size()), out.get(), sw, sw * 4, sh, TJPF_BGRX, 0);
    benchmark::DoNotOptimize(out.get());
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

// Each iteration runs the reference and ours back to back, so that both see the same load of
// the machine; the ratios are those of the medians.
using Step = std::pair<std::string, std::function<void()>>;
void Paired(benchmark::State& state, const std::vector<Step>& steps) {
    bool reversed = false;
    for (auto _ : state) {
        double first = 0;
        // The reference runs first; the steps after it swap order from one iteration to the next.
        std::vector<Step> order = steps;
        if (reversed) std::reverse(order.begin() + 1, order.end());
        reversed = !reversed;
        for (const auto& [key, body] : order) {
            const auto start = Clock::now();
            body();
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            Samples()[key].push_back(ms);
            if (key == steps.front().first) first = ms;
        }
        state.SetIterationTime(first / 1000.0);
    }
}

void BM_JpegChange(benchmark::State& state) {
    const std::string path = Picture("photo-6000x4000.jpg");
    const QByteArray jpeg = ReadAll(path);
    const int num = int(std::lrint(8.0 * ChangeDecodeSize(jpeg).width() / 6000.0));
    Paired(state, {{"turbo.change", [&] { TurboDecode(jpeg, num, 8); }},
                   {"change.jpeg", [&] { benchmark::DoNotOptimize(TheShow().change(path)); }},
                   {"change.jpeg.callback",
                    [&] { benchmark::DoNotOptimize(TheShow().change(path, true)); }}});
}
void BM_JpegChangeAgainstGm(benchmark::State& state) {
    const std::string in = Picture("photo-6000x4000.jpg");
    const std::string out = DataFolder() + "/gm-out.ppm";
    Paired(state, {{"gm.convert",
                    [&] {
                        const char* argv[] = {"gm",        "convert",   "-size",
                                              "1920x1080", in.c_str(),  "-resize",
                                              "1920x1080", out.c_str(), nullptr};
                        pid_t pid = 0;
                        if (posix_spawnp(&pid, "gm", nullptr, nullptr, const_cast<char**>(argv),
                                         environ) == 0) {
                            int status = 0;
                            waitpid(pid, &status, 0);
                        }
                    }},
                   {"change.jpeg.gm", [&] { benchmark::DoNotOptimize(TheShow().change(in)); }}});
}
// The plugin's bare full decode of a file against our picture change of the same file.
void PluginPair(benchmark::State& state, const char* file, const std::string& reference,
                const std::string& ours) {
    const std::string path = Picture(file);
    Paired(state, {{reference,
                    [&] {
                        QImageReader reader(QString::fromStdString(path));
                        benchmark::DoNotOptimize(reader.read());
                    }},
                   {ours, [&] { benchmark::DoNotOptimize(TheShow().change(path)); }}});
}
void BM_PngChange(benchmark::State& state) {
    PluginPair(state, "photo-4000x3000.png", "qt.png", "change.png");
}
void BM_TiffChange(benchmark::State& state) {
    PluginPair(state, "photo-3000x2000.tif", "qt.tiff", "change.tiff");
}
void BM_TiffLzwChange(benchmark::State& state) {
    PluginPair(state, "photo-3000x2000-lzw.tif", "qt.tiff.lzw", "change.tiff.lzw");
}
void BM_Thumbnail(benchmark::State& state) {
    const std::string path = Picture("photo-6000x4000.jpg");
    const QByteArray jpeg = ReadAll(path);
    Paired(state, {{"turbo.eighth", [&] { TurboDecode(jpeg, 1, 8); }},
                   {"thumbnail", [&] { TheShow().thumbnail(path); }}});
}

// A 5640x3172 progressive JPEG, as large wallpapers are stored.
std::string ProgressivePicture() {
    const std::string path = DataFolder() + "/progressive-5640x3172.jpg";
    if (QFile::exists(QString::fromStdString(path))) return path;
    const QImage image = PhotoLike(5640, 3172);
    tjhandle h = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(h, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
                TJPF_BGRX, &jpeg, &size, TJSAMP_420, 92, TJFLAG_PROGRESSIVE);
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(jpeg), qint64(size));
    tjFree(jpeg);
    tjDestroy(h);
    return path;
}
void BM_FirstShowing(benchmark::State& state) {
    const std::string path = ProgressivePicture();
    Paired(state,
           {{"showing.later", [&] { benchmark::DoNotOptimize(TheShow().showing(path, false)); }},
            {"showing.first", [&] { benchmark::DoNotOptimize(TheShow().showing(path, true)); }},
            {"showing.first.separate",
             [&] { benchmark::DoNotOptimize(TheShow().showing(path, true, true)); }}});
}

// A large progressive photograph: the real wallpaper where it is installed (5120x2880, no chroma
// subsampling), else the generated one; MORAVIN_BENCH_PROGRESSIVE names another.
std::string LargeProgressive() {
    if (const char* path = std::getenv("MORAVIN_BENCH_PROGRESSIVE")) return path;
    const std::string flow = "/usr/share/wallpapers/Flow/contents/images/5120x2880.jpg";
    return QFile::exists(QString::fromStdString(flow)) ? flow : ProgressivePicture();
}

// The decode of a JPEG at the scale that fits it to a screen, its coefficients kept as `layout`.
void DecodeFitted(const QByteArray& jpeg, QSize screen, JpegCoefficientLayout layout) {
    const JpegInfo info = ReadJpegInfo(jpeg);
    const double r = double(info.width) / info.height, s = double(screen.width()) / screen.height();
    const int w = r >= s ? screen.width() : int(std::lrint(screen.height() * r));
    const int h = r >= s ? int(std::lrint(screen.width() / r)) : screen.height();
    JpegDecodeTarget target = PrepareJpegDecode(info, w, h);
    target.coefficients = layout;
    DecodeJpegInto(*JpegSource::FromBytes(jpeg), info, target);
    benchmark::DoNotOptimize(target.image.constBits());
}

constexpr QSize kScreens[] = {{1920, 1080}, {3840, 2160}};

void BM_ProgressiveCoefficients(benchmark::State& state) {
    const QByteArray jpeg = ReadAll(LargeProgressive());
    std::vector<Step> steps;
    for (const QSize screen : kScreens) {
        const std::string size =
            std::to_string(screen.width()) + "x" + std::to_string(screen.height());
        steps.push_back({"coefficients.whole." + size, [&jpeg, screen] {
                             DecodeFitted(jpeg, screen, JpegCoefficientLayout::Whole);
                         }});
        steps.push_back({"coefficients.auto." + size, [&jpeg, screen] {
                             DecodeFitted(jpeg, screen, JpegCoefficientLayout::Automatic);
                         }});
    }
    Paired(state, steps);
}

// Debian's wallpapers (plasma-workspace-wallpapers, mate-backgrounds) as the saver shows them
// at 1920x1080, each changed to seven times: the least time of each, and their sum as the
// benchmark's time. Skipped when none is installed.
std::vector<std::string> RealWallpapers() {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/wallpapers", error)) {
        const std::filesystem::path images = entry.path() / "contents" / "images";
        std::string best;
        std::uintmax_t bestSize = 0;
        for (const char* name : {"5120x2880.jpg", "5120x2880.png"})
            if (std::filesystem::exists(images / name, error)) best = (images / name).string();
        if (best.empty())
            for (const auto& picture : std::filesystem::directory_iterator(images, error)) {
                const std::uintmax_t size = picture.file_size(error);
                if (!error && size > bestSize) bestSize = size, best = picture.path().string();
            }
        if (!best.empty()) found.push_back(best);
    }
    std::sort(found.begin(), found.end());
    return found;
}
void BM_RealWallpaperChanges(benchmark::State& state) {
    const std::vector<std::string> files = RealWallpapers();
    if (files.empty()) {
        state.SkipWithError("no wallpapers installed");
        return;
    }
    ScreenMemoryReuse reuse;  // as the saver's main keeps it
    for (auto _ : state) {
        double total = 0;
        for (const std::string& path : files) {
            double least = 1e9;
            for (int i = 0; i < 7; ++i) {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(TheShow().change(path));
                least =
                    std::min(least, std::chrono::duration<double>(Clock::now() - start).count());
            }
            std::printf("  %-70s %7.1f ms\n", path.c_str(), least * 1000);
            total += least;
        }
        state.SetIterationTime(total);
    }
}

// The same pictures as the saver meets them: one after another, each once a round, so that no
// picture finds the memory and caches its own previous showing left; the median of five rounds
// for each, and their sum as the benchmark's time. MORAVIN_BENCH_WALLPAPERS names a file listing
// the pictures (one path a line) to use instead of the installed wallpapers.
void BM_RealWallpaperCycle(benchmark::State& state) {
    std::vector<std::string> files;
    if (const char* list = std::getenv("MORAVIN_BENCH_WALLPAPERS")) {
        std::ifstream in(list);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) files.push_back(line);
    } else {
        files = RealWallpapers();
    }
    if (files.empty()) {
        state.SkipWithError("no wallpapers installed");
        return;
    }
    ScreenMemoryReuse reuse;  // as the saver's main keeps it
    constexpr int kRounds = 5;
    // MORAVIN_BENCH_PAUSE_MS: a pause before each change, as the saver shows each picture for a
    // while; the figures are then the process's CPU time, which is what idle caches cost.
    const char* pauseText = std::getenv("MORAVIN_BENCH_PAUSE_MS");
    const int pause = pauseText ? std::atoi(pauseText) : 0;
    auto processCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    for (auto _ : state) {
        std::vector<std::vector<double>> times(files.size());
        for (int round = 0; round < kRounds; ++round)
            for (std::size_t i = 0; i < files.size(); ++i) {
                if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                const double cpuStart = processCpu();
                const auto start = Clock::now();
                benchmark::DoNotOptimize(TheShow().change(files[i]));
                times[i].push_back(
                    pause > 0 ? processCpu() - cpuStart
                              : std::chrono::duration<double>(Clock::now() - start).count());
            }
        double total = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::sort(times[i].begin(), times[i].end());
            const double median = times[i][kRounds / 2];
            std::printf("  %-70s %7.1f ms\n", files[i].c_str(), median * 1000);
            total += median;
        }
        state.SetIterationTime(total);
    }
}

#define MORAVIN_BENCH(fn, reps) \
    BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(reps)
MORAVIN_BENCH(BM_JpegChange, 21);
MORAVIN_BENCH(BM_JpegChangeAgainstGm, 7);
MORAVIN_BENCH(BM_PngChange, 7);
MORAVIN_BENCH(BM_TiffChange, 11);
MORAVIN_BENCH(BM_TiffLzwChange, 9);
MORAVIN_BENCH(BM_Thumbnail, 21);
MORAVIN_BENCH(BM_FirstShowing, 9);
MORAVIN_BENCH(BM_ProgressiveCoefficients, 9);
MORAVIN_BENCH(BM_RealWallpaperChanges, 1);
MORAVIN_BENCH(BM_RealWallpaperCycle, 1);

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
    TheShow().change(path);                         // plugins and libraries loaded, caches warm
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the present size
    const long idle = StatusKb("VmRSS:");
    TheShow().change(path);
    const long peak = StatusKb("VmHWM:");
    return (peak - idle) / 1024.0;
}

// Peak resident memory of one fitted decode of the large progressive JPEG above the size before it.
double DecodePeakMegabytes(const QByteArray& jpeg, QSize screen, JpegCoefficientLayout layout) {
    DecodeFitted(jpeg, screen, layout);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long idle = StatusKb("VmRSS:");
    DecodeFitted(jpeg, screen, layout);
    return (StatusKb("VmHWM:") - idle) / 1024.0;
}

void Ratio(const char* what, const char* ours, const char* reference, const char* goal) {
    const double a = Median(Samples()[ours]), b = Median(Samples()[reference]);
    std::printf("%-58s %8.1f ms vs %8.1f ms  ratio %.2f  (goal %s)\n", what, a, b,
                b > 0 ? a / b : 0.0, goal);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const double peak = ChangePeakMegabytes();
    const QByteArray progressive = ReadAll(LargeProgressive());
    double decodePeaks[2][2];
    for (int i = 0; i < 2; ++i)
        for (const int layout : {0, 1})
            decodePeaks[i][layout] = DecodePeakMegabytes(
                progressive, kScreens[i],
                layout ? JpegCoefficientLayout::Automatic : JpegCoefficientLayout::Whole);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nMedians in this run:\n");
    Ratio("picture change 6000x4000 JPEG / TurboJPEG at the same scale", "change.jpeg",
          "turbo.change", "<= 1.15");
    Ratio("the same with OnCallback (decode on a worker thread)", "change.jpeg.callback",
          "turbo.change", "<= 1.15");
    Ratio("picture change 6000x4000 JPEG / gm convert -size (process)", "change.jpeg.gm",
          "gm.convert", "<= 0.77");
    Ratio("picture change 4000x3000 PNG / plugin's full decode", "change.png", "qt.png", "<= 1.10");
    Ratio("picture change 3000x2000 TIFF / plugin's full decode", "change.tiff", "qt.tiff",
          "<= 1.10");
    Ratio("picture change 3000x2000 LZW TIFF / plugin's full decode", "change.tiff.lzw",
          "qt.tiff.lzw", "<= 1.10");
    Ratio("thumbnail capture 6000x4000 JPEG / TurboJPEG 1/8 decode", "thumbnail", "turbo.eighth",
          "<= 1.15");
    Ratio("first showing of a 5640x3172 progressive JPEG / a later one", "showing.first",
          "showing.later", "<= 1.10");
    Ratio("the same, thumbnail from a decode of its own (former way)", "showing.first.separate",
          "showing.later", "-");
    std::printf("%-58s %8.1f MB  (goal < 40)\n",
                "peak memory of one JPEG picture change above idle", peak);
    std::printf("large progressive JPEG: %s\n", LargeProgressive().c_str());
    for (int i = 0; i < 2; ++i) {
        const std::string size =
            std::to_string(kScreens[i].width()) + "x" + std::to_string(kScreens[i].height());
        const std::string what = "its decode fitted to " + size + ", compact coefficients / whole";
        Ratio(what.c_str(), ("coefficients.auto." + size).c_str(),
              ("coefficients.whole." + size).c_str(), "<= 1.10");
        std::printf("%-58s %8.1f MB vs %8.1f MB\n", "  peak memory above idle, compact vs whole",
                    decodePeaks[i][1], decodePeaks[i][0]);
    }
    return 0;
}
