// The configuration window on a full queue (6000 entries), on the offscreen platform:
// opening it until the list shows every line, against filling the plain list model alone;
// sorting the list by name, against the collation sort of the same captions alone; and the
// CPU the preview animation takes at idle, per minute. Prints the ratios (targets: 2x, 1.5x,
// under 2 % of one core).

#include <benchmark/benchmark.h>

#include "median_reporter.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/configunit.h"
#include "config/queue_list_model.h"
#include "platform/fake/fake_process.h"
#include "platform/linux/qt_collation.h"
#include "queue/queue_file.h"
#include "queue/queue_list.h"

namespace {

using namespace moravin;

// Replaces the fake platform's collation with Qt's, its locale fixed to US English instead of
// taken from the environment, so that both sort benchmarks compare captions by real language
// rules.
class BenchPlatform : public FakePlatform {
public:
    Collation& collation() override { return system; }
    QtCollation system{QLocale(QLocale::English, QLocale::UnitedStates)};
};

// One instance serves all benchmarks and the idle run. Its flags, queue and startup.QueueFileName
// are shared state: whoever changes the file name must put it back, and a new window needs a fresh
// queue header.
struct Fixture : BasicFakeProcess<BenchPlatform> {
    Fixture() {
        char name[] = "/tmp/moravin-bench-config-XXXXXX";
        // mkdtemp overwrites the X's in place, so the template must be a writable array and not a
        // string literal.
        folder = ::mkdtemp(name);
        startup.RunMode = ModeConfigure;
        startup.InstallFolder = folder;
        startup.TempFolder = folder;
        startup.QueueFileName = folder + "/full.qu3";
        QueueState making;
        if (LoadQueueFile(ctx, making) != LoadResult::Loaded) std::abort();
        // The fixed seed gives the same captions in the same order on every run, so the sort
        // medians stay comparable.
        std::mt19937 random(7);
        for (int k = 1; k <= kMaxEntries; ++k) {
            // The count is raised before the slot is allocated, the same order as for the
            // five-picture queue in main.
            making.Header.SetEntryCount(k);
            const int slot = AllocateSlot(making);
            char picture[96];
            // The folders cycle through 2000 to 2024 and the numbers are random, so queue order is
            // not name order: k = 1 with a draw of 42 gives /home/ann/Pictures/2001/IMG_00042.JPG.
            std::snprintf(picture, sizeof picture, "/home/ann/Pictures/%04d/IMG_%05u.JPG",
                          2000 + k % 25, unsigned(random() % 100000));
            making.Record.InitNewRecord(picture, making.Header, 1920, 1080);
            if (!WriteImageRecord(ctx, making, slot)) std::abort();
        }
        // The loop raised the count only in memory; this writes the header once, after all records
        // are in the file.
        if (!WriteQueueHeader(ctx, making)) std::abort();
        // The preview stays still while the window is measured; the idle run switches it on.
        store.WriteSetting(setting::ShowPreview, "False");
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    // Clears what an earlier window left in the flags and the header, builds the window, then runs
    // events until the model has all 6000 rows. QueueFileName must therefore name the full queue:
    // with a shorter one the loop would not end.
    std::unique_ptr<TConfig> open() {
        flags = RunFlags{};
        queue.Header = QueueHeader();
        auto window = std::make_unique<TConfig>(ctx, queue, loading);
        // The unique_ptr owns the window; if Qt also deleted it on close, it would be destroyed
        // twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* list = window->findChild<QTreeView*>("lstqueue");
        while (list->model()->rowCount() < kMaxEntries) QCoreApplication::processEvents();
        return window;
    }

    std::string folder;
    QueueState queue;
    LoadingState loading;
};

// Built on the first call. main makes that call once QApplication exists and before the benchmarks
// run, so writing 6000 records falls into no measurement.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// The reference for opening: the queue is loaded once outside the loop, and each round refills the
// list and reloads the model with no window involved.
void FillPlainModel(benchmark::State& state) {
    Fixture& f = fixture();
    QueueList list;
    QueueListModel model(list, {});
    if (LoadQueueFile(f.ctx, f.queue) != LoadResult::Loaded) state.SkipWithError("no queue");
    for (auto _ : state) {
        // Cleared each round so that the fill starts as it does for a list not yet filled.
        f.flags.ListFilled = false;
        FillQueueList(f.ctx, f.queue, list);
        model.reload();
        benchmark::DoNotOptimize(model.rowCount());
    }
}

void OpenWindowUntilListShown(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto window = f.open();
        benchmark::DoNotOptimize(window.get());
        // Destroying the window is kept out of the time, which covers only the opening.
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

// The same window on an empty queue: the part of opening that does not depend on the list.
void OpenWindowOnEmptyQueue(benchmark::State& state) {
    // open() cannot be used here, as it waits for 6000 rows. An empty list has no row count to
    // wait for, so the ListFilled flag marks the end instead.
    Fixture& f = fixture();
    const std::string full = f.startup.QueueFileName;
    f.startup.QueueFileName = f.folder + "/empty.qu3";
    for (auto _ : state) {
        f.flags = RunFlags{};
        f.queue.Header = QueueHeader();
        auto window = std::make_unique<TConfig>(f.ctx, f.queue, f.loading);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        while (!f.flags.ListFilled) QCoreApplication::processEvents();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    // Later benchmarks open the full queue through the same fixture, so its name is put back.
    f.startup.QueueFileName = full;
}

// The reference for the window's sort: the same captions and the same collation, but only the
// order is computed, with no model or view to update.
void CollationSortOfCaptions(benchmark::State& state) {
    Fixture& f = fixture();
    QueueList list;
    if (LoadQueueFile(f.ctx, f.queue) != LoadResult::Loaded) state.SkipWithError("no queue");
    f.flags.ListFilled = false;
    FillQueueList(f.ctx, f.queue, list);
    if (list.Lines.size() != std::size_t(kMaxEntries)) state.SkipWithError("the list is not full");
    std::vector<std::string> captions;
    for (const auto& line : list.Lines) captions.push_back(line.Caption);
    for (auto _ : state) benchmark::DoNotOptimize(f.platform.collation().sortedOrder(captions));
}

void SortWindowListByName(benchmark::State& state) {
    Fixture& f = fixture();
    auto window = f.open();
    auto* sort = window->findChild<QAction*>("mnuSortName");
    auto* unsort = window->findChild<QAction*>("mnuUnSort");
    for (auto _ : state) {
        sort->trigger();
        state.PauseTiming();
        // Undone outside the timing, so that each timed sort starts from the unsorted list and not
        // from one already in order.
        unsort->trigger();
        state.ResumeTiming();
    }
}

// User plus system time of the whole process, all threads included: 1.25 s of user and 0.25 s of
// system time give 1.5.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// main looks the medians up by function name, so renaming a benchmark means changing the strings
// there too.
BENCHMARK(FillPlainModel)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(OpenWindowUntilListShown)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(OpenWindowOnEmptyQueue)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(CollationSortOfCaptions)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(SortWindowListByName)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, which is when Qt chooses its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("OpenWindowUntilListShown", "FillPlainModel", 2.0);
    {
        const double open = reporter.medians["OpenWindowUntilListShown"];
        const double empty = reporter.medians["OpenWindowOnEmptyQueue"];
        const double fill = reporter.medians["FillPlainModel"];
        // Avoids dividing by zero when a filter left FillPlainModel out. With medians of 90 ms
        // open, 10 ms empty and 50 ms fill, the ratio is 80 / 50 = 1.60.
        if (fill > 0)
            std::printf(
                "Opening's list part (6000 entries minus an empty queue) %.2f ms, FillPlainModel "
                "%.2f ms, "
                "ratio %.2f (target <= 2.00)\n",
                open - empty, fill, (open - empty) / fill);
    }
    reporter.printRatio("SortWindowListByName", "CollationSortOfCaptions", 1.5);

    // The preview animation at idle: the window open on a queue of five photographs of
    // 1600 x 1200, its animation on, 20 seconds of ticks (the first after half a second, then
    // one every 5 seconds); the first round makes the stored thumbnails.
    Fixture& f = fixture();
    f.store.WriteSetting(setting::ShowPreview, "True");
    f.startup.QueueFileName = f.folder + "/five.qu3";
    {
        QueueState making;
        if (LoadQueueFile(f.ctx, making) != LoadResult::Loaded) return 1;
        for (int k = 1; k <= 5; ++k) {
            const std::string picture = f.folder + "/photo" + std::to_string(k) + ".jpg";
            QImage photo(1600, 1200, QImage::Format_RGB32);
            photo.fill(QColor::fromHsv(k * 60, 200, 200));
            // Unlike the full queue's entries, these pictures exist as files, since thumbnails are
            // made from them.
            photo.save(QString::fromStdString(picture), "JPG", 90);
            making.Header.SetEntryCount(k);
            making.Record.InitNewRecord(picture, making.Header, 1920, 1080);
            if (!WriteImageRecord(f.ctx, making, AllocateSlot(making))) return 1;
        }
        if (!WriteQueueHeader(f.ctx, making)) return 1;
    }
    f.queue.Header = QueueHeader();
    auto window = std::make_unique<TConfig>(f.ctx, f.queue, f.loading);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Taken after the constructor, so building the window is not counted, but everything its
    // events do afterwards is.
    const double before = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QEventLoop idle;
    QTimer::singleShot(20000, &idle, &QEventLoop::quit);
    idle.exec();
    const double used = cpuSeconds() - before;
    // With 0.1 s of CPU in 20 s this prints 0.50 % of one core and 0.30 s per minute.
    std::printf(
        "PreviewAnimationIdle: %.3f s of CPU in %.1f s, %.2f %% of one core (%.2f s per minute; "
        "target < 2 %%)\n",
        used, clock.elapsed() / 1000.0, 100.0 * used / (clock.elapsed() / 1000.0),
        used * 60000.0 / double(clock.elapsed()));
    return 0;
}
