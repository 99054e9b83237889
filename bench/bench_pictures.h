#pragma once
// What the picture benchmarks share: the folder their generated pictures are kept in between
// runs, and a picture that compresses as a photograph does.

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace moravin {

// MORAVIN_BENCH_DATA, or a folder beside the benchmark binary; created when missing.
inline std::string BenchDataFolder() {
    const char* env = std::getenv("MORAVIN_BENCH_DATA");
    const std::string folder =
        env && *env ? std::string(env)
                    : (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench-data")
                          .string();
    QDir().mkpath(QString::fromStdString(folder));
    return folder;
}

// Smooth shading with fine grain, so that the files compress as photographs do.
inline QImage PhotoLike(int w, int h, unsigned seed = 42) {
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 random(seed);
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

}  // namespace moravin
