// Filling the list of a full queue (6000 entries with 4000-byte thumbnails, about 30 MB) from
// a warm cache, against a plain sequential read of the same file in the same run; prints the
// ratio of the medians (target: within 1.5 times the read).

#include <benchmark/benchmark.h>

#include "median_reporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/fake/fake_process.h"
#include "platform/linux/qt_collation.h"
#include "queue/queue_file.h"
#include "queue/queue_list.h"

namespace {

using namespace moravin;

// The fake desktop with the system's collation, as the real saver sorts, in a language's
// order: the C locale's byte order would skip the collation work a user's locale does.
class BenchPlatform : public FakePlatform {
public:
    Collation& collation() override { return system; }
    // Names its locale outright, so the order of the sorted list, and the work of sorting it, does
    // not change with the environment of the run.
    QtCollation system{QLocale(QLocale::English, QLocale::UnitedStates)};
};

// Owns a temporary folder with one queue file in it. The base class supplies ctx, startup,
// settings and flags, so the constructor must fill in the path, mode and screen size before
// build() uses them.
struct Fixture : BasicFakeProcess<BenchPlatform> {
    Fixture() {
        char name[] = "/tmp/moravin-bench-queue-XXXXXX";
        folder = ::mkdtemp(name);
        path = folder + "/full.qu3";
        startup.RunMode = ModeConfigure;
        startup.InstallFolder = folder;
        startup.QueueFileName = path;
        settings.ScreenWidth = 1920;
        settings.ScreenHeight = 1080;
        build();
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    void build() {
        // The folder is new and holds no queue file yet, so this load must answer Loaded for a
        // missing file; what follows starts from that state.
        if (LoadQueueFile(ctx, *queue) != LoadResult::Loaded) std::abort();
        // A fixed seed gives the same names and thumbnails on each run with the same standard
        // library.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> byte(0, 255);
        std::vector<std::uint8_t> thumbnail(kThumbnailSize);
        for (int k = 1; k <= kMaxEntries; ++k) {
            // The count is raised before the slot is allocated and the record written, so the
            // header already covers entry k at both steps.
            queue->Header.SetEntryCount(k);
            const int slot = AllocateSlot(*queue);
            char name[96];
            // The names arrive out of order, which leaves the sorted fill real work: k = 30 goes
            // into folder 2005 and k = 31 into 2006, each with a random number. Only the records
            // exist, no pictures are made.
            std::snprintf(name, sizeof name, "/home/ann/Pictures/%04d/IMG_%05u.JPG", 2000 + k % 25,
                          unsigned(random() % 100000));
            queue->Record.InitNewRecord(name, queue->Header, 1920, 1080);
            queue->Record.SetPictureWidth(4000);
            queue->Record.SetPictureHeight(3000);
            queue->Record.SetHasThumbnail(1);
            for (auto& b : thumbnail) b = std::uint8_t(byte(random));
            queue->Record.SetThumbnail(thumbnail);
            if (!WriteImageRecord(ctx, *queue, slot)) std::abort();
        }
        // The loop sets the count on the header in memory; this writes the header once, with the
        // final count.
        if (!WriteQueueHeader(ctx, *queue)) std::abort();
    }

    void setSorted(bool sorted) { queue->Header.SetSortedByName(sorted ? 1 : 0); }

    std::string folder, path;
    std::unique_ptr<QueueState> queue = std::make_unique<QueueState>();
};

// Built on the first call and shared by all benchmarks; the folder is removed when the program
// exits.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void fill(benchmark::State& state, bool sorted) {
    Fixture& f = fixture();
    f.setSorted(sorted);
    QueueList list;
    for (auto _ : state) {
        // Cleared before each fill, so that every iteration starts from the same state.
        f.flags.ListFilled = false;
        if (FillQueueList(f.ctx, *f.queue, list) != FillResult::Filled)
            state.SkipWithError("fill failed");
        benchmark::DoNotOptimize(list.Lines.data());
    }
    // Counts the whole file for each fill, so the throughput compares directly with that of
    // SequentialRead.
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(std::filesystem::file_size(f.path)));
}

void FillQueueOrder(benchmark::State& state) {
    fill(state, false);
}
void FillSortedByName(benchmark::State& state) {
    fill(state, true);
}

void SequentialRead(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<char> buffer(1 << 16);
    std::size_t total = 0;
    for (auto _ : state) {
        const int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
        // Reset on each pass, so that after the loop it holds the size of one pass, which is then
        // multiplied by the iterations.
        total = 0;
        for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
            total += std::size_t(got);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(total));
}

// The unit must stay milliseconds in all three, because the reporter keeps medians in the
// benchmark's own unit and main prints them as ms.
BENCHMARK(SequentialRead)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(FillQueueOrder)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(FillSortedByName)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixture();  // builds the file; the first repetitions warm the cache
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto read = reporter.medians.find("SequentialRead");
    // A command-line filter can leave the read out; without its median there is nothing to divide
    // by.
    if (read == reporter.medians.end() || read->second <= 0) return 0;
    for (const char* name : {"FillQueueOrder", "FillSortedByName"}) {
        const auto it = reporter.medians.find(name);
        if (it == reporter.medians.end()) continue;
        std::printf(
            "%s, 6000 entries (%.1f MB): %.2f ms, sequential read %.2f ms, ratio %.2f (target <= "
            "1.50)\n",
            name, double(std::filesystem::file_size(fixture().path)) / 1e6, it->second,
            read->second, it->second / read->second);
    }
    // The target is only printed: a ratio above it does not change the exit code.
    return 0;
}
