// Applying a per-picture resize choice to every entry of a full queue (6000 selected lines),
// from "OK" of the dialog until the records are written and the list's icons refreshed, against
// rewriting those 6000 records alone. Prints the ratio (target: 2x).

#include <benchmark/benchmark.h>

#include "median_reporter.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "config/configunit.h"
#include "config/imgresiz.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"

namespace {

using namespace moravin;

struct Fixture : FakeProcess {
    Fixture() {
        char name[] = "/tmp/moravin-bench-resize-XXXXXX";
        folder = ::mkdtemp(name);
        startup.RunMode = ModeConfigure;
        startup.InstallFolder = folder;
        startup.TempFolder = folder;
        startup.QueueFileName = folder + "/full.qu3";
        QueueState making;
        if (LoadQueueFile(ctx, making) != LoadResult::Loaded) std::abort();
        for (int k = 1; k <= kMaxEntries; ++k) {
            making.Header.SetEntryCount(k);
            const int slot = AllocateSlot(making);
            const std::string picture =
                "/home/ann/Pictures/IMG_" + std::to_string(10000 + k) + ".JPG";
            making.Record.InitNewRecord(picture, making.Header, 1920, 1080);
            making.Record.SetPictureWidth(4000);
            making.Record.SetPictureHeight(3000);
            if (!WriteImageRecord(ctx, making, slot)) std::abort();
        }
        if (!WriteQueueHeader(ctx, making)) std::abort();
        store.WriteSetting(setting::ShowPreview, "False");
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    std::string folder;
    QueueState queue;
    LoadingState loading;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The reference: each of the 6000 records written back from the record buffer, as the apply
// writes it, with nothing read and no list to refresh.
void RewriteRecordsAlone(benchmark::State& state) {
    Fixture& f = fixture();
    QueueState queue;
    if (LoadQueueFile(f.ctx, queue) != LoadResult::Loaded) state.SkipWithError("no queue");
    if (!ReadImageRecord(f.ctx, queue, 1)) state.SkipWithError("no record");
    for (auto _ : state) {
        for (int k = 0; k < kMaxEntries; ++k)
            if (!WriteImageRecord(f.ctx, queue, queue.Header.EntryOrder(k)))
                state.SkipWithError("write failed");
    }
}

// The command as a user runs it on 6000 selected lines: the dialog opens on the first record,
// "Stretch" and "OK" are pressed at once, and every selected record is read, changed, written
// and its line's icon refreshed. Alternates between two methods so that every round changes
// every record and every icon.
void ApplyResizeToSelectedEntries(benchmark::State& state) {
    Fixture& f = fixture();
    f.flags = RunFlags{};
    f.queue.Header = QueueHeader();
    auto window = std::make_unique<TConfig>(f.ctx, f.queue, f.loading);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* list = window->findChild<QTreeView*>("lstqueue");
    while (list->model()->rowCount() < kMaxEntries) QCoreApplication::processEvents();
    // "Select All", which the window takes as a selection of several pictures.
    window->findChild<QAction*>("mnuSelectAll")->trigger();
    QAction* resize = window->findChild<QAction*>("mnuResiz");
    bool stretch = true;
    for (auto _ : state) {
        const char* method = stretch ? "RadioButton3" : "RadioButton1";
        QTimer::singleShot(0, [method] {
            auto* dialog = qobject_cast<TimgResize*>(QApplication::activeModalWidget());
            if (!dialog) std::abort();
            dialog->findChild<QRadioButton*>(method)->click();
            dialog->findChild<QPushButton*>("Button1")->click();
        });
        resize->trigger();
        stretch = !stretch;
    }
    QueueState check;
    LoadQueueFile(f.ctx, check);
    if (!ReadImageRecord(f.ctx, check, check.Header.EntryOrder(kMaxEntries - 1)) ||
        (check.Record.ResizeMode() != ResizeStretch && check.Record.ResizeMode() != ResizeNone))
        state.SkipWithError("the last record was not changed");
}

BENCHMARK(RewriteRecordsAlone)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(ApplyResizeToSelectedEntries)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("ApplyResizeToSelectedEntries", "RewriteRecordsAlone", 2.0);
    return 0;
}
