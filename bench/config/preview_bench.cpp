// The open dialog's preview of a 24-megapixel JPEG (6000 x 4000): the whole preview as the
// dialog makes it (probing load, information line, shrink to the drawn size through the
// picture buffer, colour depth, bitmap), against TurboJPEG's decode from memory at the DCT
// scale the preview decodes at, and against the preview made from the full decode (the
// picture taken whole from the buffer), each run back to back in one iteration. Prints the
// medians and their ratios.
//
// The picture is made on first use in MORAVIN_BENCH_DATA (default: a folder beside the
// binary) and kept.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_pictures.h"
#include "config/file_dialog_rules.h"
#include "config/picture_preview.h"
#include "imaging/jpeg_codec.h"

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

std::string Picture() {
    const std::string path = DataFolder() + "/preview-6000x4000.jpg";
    if (!QFile::exists(QString::fromStdString(path))) {
        QFile f(QString::fromStdString(path));
        f.open(QIODevice::WriteOnly);
        f.write(EncodeJpeg(PhotoLike(6000, 4000), 90));
    }
    return path;
}

QByteArray ReadAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void TurboDecode(const QByteArray& jpeg, int num, int denom) {
    tjhandle h = tjInitDecompress();
    int w = 0, ht = 0, sub = 0, cs = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
    const auto size = static_cast<unsigned long>(jpeg.size());
    tjDecompressHeader3(h, data, size, &w, &ht, &sub, &cs);
    const tjscalingfactor f{num, denom};
    const int sw = TJSCALED(w, f), sh = TJSCALED(ht, f);
    std::unique_ptr<unsigned char[]> out(new unsigned char[std::size_t(sw) * sh * 4]);
    tjDecompress2(h, data, size, out.get(), sw, sw * 4, sh, TJPF_BGRX, 0);
    benchmark::DoNotOptimize(out.get());
    tjDestroy(h);
}

// The preview the dialog makes, at a device pixel ratio of 1 on a 24-bit display.
QSize DialogPreview(const std::string& path) {
    PictureBuffer buffer, scratch;
    const PicturePreview preview = PreparePicturePreview(buffer, scratch, path, 24, 1.0);
    return preview.image.size();
}

// The same picture taken whole from the buffer, as a preview without the shrink would be.
QSize FullDecodePreview(const std::string& path) {
    PictureBuffer buffer;
    buffer.SetFileName(path);
    buffer.SetImageFormat(FormatJpeg);
    buffer.LoadImage();
    const QImage whole = buffer.GetBitmapHandle();
    buffer.ClearImage(2);
    return whole.size();
}

// The scale the preview decodes at, as a TurboJPEG scaling factor in eighths.
int PreviewScaleEighths(const QByteArray& jpeg) {
    const JpegInfo info = ReadJpegInfo(jpeg);
    const QRect drawn = PreviewPictureRect(info.width, info.height);
    return int(
        std::lrint(8.0 * JpegDecodeSize(info, drawn.width(), drawn.height()).width() / info.width));
}

using Step = std::pair<std::string, std::function<void()>>;
void Paired(benchmark::State& state, const std::vector<Step>& steps) {
    bool reversed = false;
    for (auto _ : state) {
        double first = 0;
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

void BM_JpegPreview(benchmark::State& state) {
    const std::string path = Picture();
    const QByteArray jpeg = ReadAll(path);
    const int eighths = PreviewScaleEighths(jpeg);
    state.SetLabel("scale " + std::to_string(eighths) + "/8");
    Paired(state, {{"turbo.scaled", [&] { TurboDecode(jpeg, eighths, 8); }},
                   {"preview", [&] { benchmark::DoNotOptimize(DialogPreview(path)); }},
                   {"preview.full", [&] { benchmark::DoNotOptimize(FullDecodePreview(path)); }}});
}
BENCHMARK(BM_JpegPreview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

void Ratio(const char* what, const char* ours, const char* reference, const char* goal) {
    const double a = Median(Samples()[ours]), b = Median(Samples()[reference]);
    std::printf("%-60s %8.1f ms vs %8.1f ms  ratio %.2f  (goal %s)\n", what, a, b,
                b > 0 ? a / b : 0.0, goal);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nMedians in this run:\n");
    Ratio("dialog preview 6000x4000 JPEG / TurboJPEG at the same scale", "preview", "turbo.scaled",
          "<= 1.2");
    Ratio("dialog preview / preview from the full decode", "preview", "preview.full", "< 1");
    return 0;
}
