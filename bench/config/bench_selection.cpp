// Selecting one queue entry whose stored thumbnail is current, until the properties panel
// shows it (the selection event, the release that refreshes the panel, the record read, the
// thumbnail decoded and placed, the labels filled and the events run), against decoding the
// record's thumbnail alone: from memory with Qt's JPEG reader, and through the picture buffer
// as the program decodes it. The pictures are 24-megapixel photographs that are never opened.
// Prints the medians and their ratios (target: within 1.5x of the decode).

#include <benchmark/benchmark.h>

#include "median_reporter.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QTreeView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>

#include "bench_pictures.h"
#include "config/configunit.h"
#include "imaging/jpeg_codec.h"
#include "platform/fake/fake_process.h"
#include "queue/queue_file.h"
#include "settings/settings_catalogue.h"

namespace {

using namespace moravin;

struct Fixture : FakeProcess {
    Fixture() {
        char name[] = "/tmp/moravin-bench-selection-XXXXXX";
        folder = ::mkdtemp(name);
        startup.RunMode = ModeConfigure;
        startup.InstallFolder = folder;
        startup.TempFolder = folder;
        platform.fakeTempFolder.folder = folder;
        startup.QueueFileName = folder + "/photos.qu3";
        store.WriteSetting(setting::ShowPreview, "False");
        QueueState making;
        if (LoadQueueFile(ctx, making) != LoadResult::Loaded) std::abort();
        const std::string photos = BenchDataFolder();
        for (int k = 1; k <= 2; ++k) {
            const std::string picture = photos + "/selection-" + std::to_string(k) + ".jpg";
            if (!std::filesystem::exists(picture)) {
                QFile f(QString::fromStdString(picture));
                if (!f.open(QIODevice::WriteOnly)) std::abort();
                f.write(EncodeJpeg(PhotoLike(6000, 4000, unsigned(k)), 90));
            }
            making.Header.SetEntryCount(k);
            making.Record.InitNewRecord(picture, making.Header, 1920, 1080);
            PictureBuffer source, work;
            LoadPictureChecked(ctx, source, picture);
            CaptureThumbnail(ctx, making, loading, source, work);
            if (making.Record.HasThumbnail() != 1) std::abort();
            if (!WriteImageRecord(ctx, making, AllocateSlot(making))) std::abort();
        }
        if (!WriteQueueHeader(ctx, making)) std::abort();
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

// The thumbnail bytes of the first entry, as the record holds them.
QByteArray StoredThumbnail(Fixture& f) {
    QueueState state;
    LoadQueueFile(f.ctx, state);
    ReadImageRecord(f.ctx, state, state.Header.EntryOrder(0));
    const auto bytes = state.Record.Thumbnail();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Counts the paint events of the widgets a selection must repaint: a round ends only once
// they have been painted on the window.
struct PaintCounter : QObject {
    explicit PaintCounter(std::initializer_list<QWidget*> widgets) {
        for (QWidget* w : widgets) w->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted.insert(watched);
        return false;
    }
    std::set<QObject*> painted;
};

// shown: the window on the screen, so that the rounds include painting what changed (the
// list's lines, the size line and the thumbnail); hidden, the panel's and the list's own work
// alone.
void SelectEntry(benchmark::State& state, bool shown) {
    Fixture& f = fixture();
    f.flags = RunFlags{};
    f.queue.Header = QueueHeader();
    auto window = std::make_unique<TConfig>(f.ctx, f.queue, f.loading);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* list = window->findChild<QTreeView*>("lstqueue");
    auto* size = window->findChild<QLabel*>("lblImageSize");
    while (list->model()->rowCount() < 2) QCoreApplication::processEvents();
    QWidget* viewport = list->viewport();
    QCoreApplication::processEvents();
    if (!shown) window->hide();
    auto* thumbnail = window->findChild<QLabel*>("picture3");
    PaintCounter paints{size, thumbnail, viewport};
    int row = 0;
    for (auto _ : state) {
        // Selecting the other line each time, so that every round changes the selection.
        row = 1 - row;
        const QRect line = list->visualRect(list->model()->index(row, 0));
        const QPointF at = line.center();
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at),
                            Qt::LeftButton, {}, {});
        QApplication::sendEvent(viewport, &release);
        size->clear();
        paints.painted.clear();
        while (size->text().isEmpty()) QCoreApplication::processEvents();
        // The repaint the new texts and thumbnail asked for, until it is on the window.
        if (shown) {
            int pass = 0;
            while (paints.painted.size() < 3 && ++pass < 1000) QCoreApplication::processEvents();
            if (paints.painted.size() < 3) state.SkipWithError("the panel was not painted");
        } else {
            QCoreApplication::processEvents();
        }
        benchmark::DoNotOptimize(size->text().size());
    }
    if (f.platform.fakeDialogs.messages.size() != 0) state.SkipWithError("a message was shown");
}

void SelectEntryUntilPanelShowsIt(benchmark::State& state) {
    SelectEntry(state, true);
}

void SelectEntryWithoutPainting(benchmark::State& state) {
    SelectEntry(state, false);
}

void DecodeThumbnailWithQt(benchmark::State& state) {
    const QByteArray jpeg = StoredThumbnail(fixture());
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(jpeg);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        const QImage image = reader.read();
        if (image.isNull()) state.SkipWithError("the thumbnail did not decode");
        benchmark::DoNotOptimize(image.constBits());
    }
}

void DecodeThumbnailThroughPictureBuffer(benchmark::State& state) {
    Fixture& f = fixture();
    QueueState record;
    LoadQueueFile(f.ctx, record);
    ReadImageRecord(f.ctx, record, record.Header.EntryOrder(0));
    PictureBuffer buffer;
    for (auto _ : state) {
        LoadThumbnail(f.ctx, record, buffer);
        const QImage image = buffer.GetBitmapHandle();
        benchmark::DoNotOptimize(image.constBits());
        buffer.ClearImage();
    }
}

BENCHMARK(SelectEntryUntilPanelShowsIt)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(SelectEntryWithoutPainting)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(DecodeThumbnailWithQt)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(DecodeThumbnailThroughPictureBuffer)
    ->Unit(benchmark::kMicrosecond)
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
    reporter.printRatio("SelectEntryUntilPanelShowsIt", "DecodeThumbnailWithQt", 1.5, "us");
    reporter.printRatio("SelectEntryUntilPanelShowsIt", "DecodeThumbnailThroughPictureBuffer", 1.5,
                        "us");
    reporter.printRatio("SelectEntryWithoutPainting", "DecodeThumbnailWithQt", 1.5, "us");
    reporter.printRatio("SelectEntryWithoutPainting", "DecodeThumbnailThroughPictureBuffer", 1.5,
                        "us");
    return 0;
}
