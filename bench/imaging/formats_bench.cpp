// What the newer picture kinds cost a picture change (load, target size, fit to 1920x1080,
// colour adaptation), against references measured in the same run:
// - a 24-megapixel JPEG with an EXIF block (orientation 1 and a few other tags) against the
//   same JPEG without one: reading the orientation must cost nothing that shows;
// - a 4000x3000 HEIC against libheif's own decode of the file at full size plus our fit of the
//   decoded picture;
// - the same HEIC decoded in the decoder process against in this process.
// Iterations alternate the two sides of each pair, so that both see the same load. The HEIC
// is made once with libheif's encoder (heif-enc, Debian's libheif-examples).

#include <benchmark/benchmark.h>
#include <libheif/heif.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "imaging/heif_isolated_decode.h"
#include "imaging/heif_pictures.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_loading.h"
#include "platform/fake/fake_process.h"

namespace {

using namespace moravin;
using Clock = std::chrono::steady_clock;

std::string DataFolder() {
    return BenchDataFolder();
}

// An EXIF block as cameras write it: byte order, the orientation and a few other tags.
QByteArray ExifSegment() {
    QByteArray tiff("II\x2a\x00\x08\x00\x00\x00", 8);
    const auto put16 = [&](int v) { tiff.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto put32 = [&](unsigned v) {
        for (int i = 0; i < 4; ++i) tiff.append(char((v >> (8 * i)) & 0xff));
    };
    const int entries = 4;
    put16(entries);
    const int tags[entries] = {0x010f, 0x0110, 0x0112, 0x0131};
    for (int tag : tags) {
        put16(tag);
        if (tag == 0x0112) {
            put16(3), put32(1), put16(1), put16(0);
        } else {
            put16(2), put32(4), tiff.append("Cam\0", 4);
        }
    }
    put32(0);
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    const int length = int(app1.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff));
    return segment + app1;
}

struct Files {
    std::string plainJpeg, exifJpeg, heic;
};

const Files& TheFiles() {
    static const Files files = [] {
        Files f;
        const std::string folder = DataFolder();
        f.plainJpeg = folder + "/formats-24mp.jpg";
        f.exifJpeg = folder + "/formats-24mp-exif.jpg";
        f.heic = folder + "/formats-12mp.heic";
        if (!QFile::exists(QString::fromStdString(f.exifJpeg))) {
            const QByteArray jpeg = EncodeJpeg(PhotoLike(6000, 4000, 7), 90);
            QFile plain(QString::fromStdString(f.plainJpeg));
            plain.open(QIODevice::WriteOnly);
            plain.write(jpeg);
            QFile exif(QString::fromStdString(f.exifJpeg));
            exif.open(QIODevice::WriteOnly);
            exif.write(jpeg.left(2) + ExifSegment() + jpeg.mid(2));
        }
        if (!QFile::exists(QString::fromStdString(f.heic))) {
            const std::string png = folder + "/formats-12mp.png";
            PhotoLike(4000, 3000, 7).save(QString::fromStdString(png), "png");
            const std::string command =
                "heif-enc -q 85 -o '" + f.heic + "' '" + png + "' >/dev/null";
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "heif-enc failed: install libheif-examples\n");
        }
        return f;
    }();
    return files;
}

struct Show : FakeProcess {
    Show() : FakeProcess(1) {
        platform.fakeTempFolder.folder = DataFolder();
        settings.ScreenWidth = 1920;
        settings.ScreenHeight = 1080;
        queue.Record.SetResizeMode(ResizeProportional);
        queue.Record.SetFixedSize(0);
    }
    void fit(PictureBuffer& main, PictureBuffer& scratch) {
        if (ComputeTargetSize(settings, queue, loading, main))
            FitPicture(main, scratch, loading.TargetWidth, loading.TargetHeight,
                       loading.StretchToTarget);
        MatchDisplayDepth(main, 32);
    }
    void change(const std::string& path) {
        PictureBuffer main, scratch;
        main.SetOnCallback([](PictureBuffer&, std::int16_t&) {});
        if (!LoadPictureForShow(ctx, main, path))
            std::fprintf(stderr, "cannot load %s\n", path.c_str());
        fit(main, scratch);
        benchmark::DoNotOptimize(main.GetBitmapHandle().constBits());
    }
    QueueState queue;
    LoadingState loading;
};

Show& TheShow() {
    static Show show;
    return show;
}

// libheif's own decode of the primary picture at full size, to interleaved RGB.
QImage LibheifDecode(const std::string& path) {
    heif_context* context = heif_context_alloc();
    heif_context_read_from_file(context, path.c_str(), nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(context, &handle);
    heif_image* image = nullptr;
    heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image, heif_channel_interleaved);
    const int h = heif_image_get_height(image, heif_channel_interleaved);
    // Wrapped as it is, for our fit to start from (no copy belongs to the reference).
    QImage wrapped(plane, w, h, stride, QImage::Format_RGB888);
    QImage owned = wrapped.convertToFormat(QImage::Format_RGB32);
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return owned;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename A, typename B>
void Paired(benchmark::State& state, const char* name, A reference, B ours) {
    std::vector<double> a, b;
    bool flip = false;
    for (auto _ : state) {
        const auto run = [](auto& f) {
            const auto start = Clock::now();
            f();
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        };
        if (flip) {
            b.push_back(run(ours));
            a.push_back(run(reference));
        } else {
            a.push_back(run(reference));
            b.push_back(run(ours));
        }
        flip = !flip;
    }
    const double ra = Median(a), rb = Median(b);
    state.counters["reference_ms"] = ra;
    state.counters["ours_ms"] = rb;
    state.counters["ratio"] = ra > 0 ? rb / ra : 0;
    std::printf("%s: reference %.1f ms, ours %.1f ms, ratio %.3f\n", name, ra, rb,
                ra > 0 ? rb / ra : 0);
}

void ExifOrientationCost(benchmark::State& state) {
    const Files& files = TheFiles();
    Show& show = TheShow();
    Paired(
        state, "24 MP JPEG change with an EXIF block against without",
        [&] { show.change(files.plainJpeg); }, [&] { show.change(files.exifJpeg); });
}

void HeicChange(benchmark::State& state) {
    const Files& files = TheFiles();
    Show& show = TheShow();
    Paired(
        state, "12 MP HEIC change against libheif's full decode plus our fit",
        [&] {
            const QImage decoded = LibheifDecode(files.heic);
            PictureBuffer main, scratch;
            main.SetFromBitmap(decoded);
            show.fit(main, scratch);
            benchmark::DoNotOptimize(main.GetBitmapHandle().constBits());
        },
        [&] { show.change(files.heic); });
}

// What the decoder process costs a HEIC picture: its start and the pixels through the pipe.
void HeicDecoderProcess(benchmark::State& state) {
    const Files& files = TheFiles();
    const RegularFile file = RegularFile::open(files.heic);
    Paired(
        state, "12 MP HEIC decoded in the decoder process against in this process",
        [&] { benchmark::DoNotOptimize(DecodeHeif(file).image.constBits()); },
        [&] { benchmark::DoNotOptimize(DecodeHeifIsolated(file).image.constBits()); });
}

BENCHMARK(ExifOrientationCost)->Iterations(24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HeicChange)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HeicDecoderProcess)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
