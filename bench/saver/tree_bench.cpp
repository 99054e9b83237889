// A folder queue over a picture library: 100,000 pictures in 1,000 folders (ten years of a
// hundred events each). Measures, from a warm cache, the time from a fresh show to its first
// picture prepared (listing the tree, starting its watcher, loading a 1920x1080 JPEG), the
// memory the listing holds and the process's resident memory then, and how soon a picture in a
// new subfolder is noticed by the watcher and listed. Then the same for a tree of 1,000,000
// files, whose listing must stay bounded. Goals: first picture under 300 ms, under 80 MB held.
// Usage: bench_saver_tree [--skip-million]

#include <QGuiApplication>
#include <QImage>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_process.h"
#include "queue/filthread.h"
#include "queue/folder_tree.h"
#include "queue/queue_file.h"
#include "queue/queue_list.h"
#include "saver/slideshow_engine.h"

namespace {

using namespace moravin;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

double millisecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double heapMegabytes() {
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void emptyFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// years x events folders of perFolder files each, named as cameras name them; the first file
// of all is a real picture, the others empty.
void makeLibrary(const std::string& root, int years, int events, int perFolder) {
    for (int year = 0; year < years; ++year)
        for (int event = 0; event < events; ++event) {
            char folder[64];
            std::snprintf(folder, sizeof folder, "%d/%04d-%02d event %03d/", 2000 + year,
                          2000 + year, event % 12 + 1, event);
            fs::create_directories(root + folder);
            for (int i = 0; i < perFolder; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
                emptyFile(root + folder + name);
            }
        }
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(QColor(90, 120, 200));
    picture.save(QString::fromStdString(root + "2000/2000-01 event 000/IMG_00000.JPG"), "JPEG", 90);
}

struct Show : FakeProcess {
    explicit Show(const std::string& work, const std::string& library) : FakeProcess(3) {
        startup.RunMode = ModeSaver;
        startup.DisplayColorBits = 24;
        startup.InstallFolder = work;
        startup.TempFolder = work;
        startup.QueueFileName = work + "/tree.qu3";
        startup.ImageFileMask = kImageFileMask;
        settings.ScreenWidth = 1920;
        settings.ScreenHeight = 1080;
        settings.IncludeSubfolders = true;
        if (LoadQueueFile(ctx, queue) != LoadResult::Loaded) std::abort();
        queue.Header.SetFolderQueue(1);
        queue.Header.SetDisplayOrder(1);
        queue.ImageFolder = library;
    }
    QueueState queue;
    LoadingState loading;
    QueueList list;
    PictureBuffer main, scratch;
    ShowContext show{ctx, queue, loading};
    ShowHost host{list, main, scratch, 1920, 1080};
};

// Time from creating a subfolder with a picture to the watcher's flag, then to a listing that
// holds the picture.
void newSubfolderPickup(const std::string& work, const std::string& library) {
    Show s(work, library);
    const auto watcherReady = SteadyClock::now();
    StartWatching(s.queue, library, true);
    while (!s.queue.Watching.load() && millisecondsSince(watcherReady) < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("  tree watcher ready (every folder watched) after %.0f ms\n",
                millisecondsSince(watcherReady));
    const std::string folder = library + "2009/2009-12 new event/";
    const auto start = SteadyClock::now();
    fs::create_directories(folder);
    emptyFile(folder + "new.jpg");
    while (!s.queue.FolderChanged.load() && millisecondsSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double noticed = millisecondsSince(start);
    PictureNames list;
    ListPictureTree(list, library, kImageFileMask, {true, {}, kMaxTreePictures});
    bool listed = false;
    for (std::size_t i = 0; i < list.size() && !listed; ++i)
        listed = list[i] == "2009/2009-12 new event/new.jpg";
    std::printf(
        "  new picture in a new subfolder: watcher noticed it after %.1f ms, listed again "
        "after %.1f ms (%s, %zu pictures)\n",
        noticed, millisecondsSince(start),
        listed                            ? "found"
        : list.size() >= kMaxTreePictures ? "not listed: the tree is at its bound"
                                          : "NOT FOUND",
        list.size());
    fs::remove_all(library + "2009/2009-12 new event");
}

void measure(const char* title, const std::string& work, int years, int events, int perFolder,
             int rounds, bool goals) {
    const std::string library = work + "/library/";
    const auto building = SteadyClock::now();
    makeLibrary(library, years, events, perFolder);
    std::printf("%s: %d pictures in %d folders (made in %.1f s)\n", title,
                years * events * perFolder, years * events, millisecondsSince(building) / 1000);

    std::vector<double> listing, first;
    std::size_t listed = 0;
    double held = 0;
    for (int round = 0; round < rounds; ++round) {
        const double before = heapMegabytes();
        PictureNames list;  // as the show holds it
        const auto start = SteadyClock::now();
        ListPictureTree(list, library, kImageFileMask, {true, {}, kMaxTreePictures});
        listing.push_back(millisecondsSince(start));
        held = heapMegabytes() - before;
        listed = list.size();
    }
    double resident = 0;
    for (int round = 0; round < rounds; ++round) {
        Show s(work, library);
        const auto start = SteadyClock::now();
        if (!ChooseNextPicture(s.show, s.host)) std::printf("  NO FIRST PICTURE\n");
        first.push_back(millisecondsSince(start));
        resident = residentMegabytes();
    }
    std::printf("  listing the tree: median %.1f ms over %d rounds (%zu pictures listed)\n",
                medianOf(listing), rounds, listed);
    std::printf("  fresh show to its first picture prepared: median %.1f ms%s\n", medianOf(first),
                goals ? " (goal: under 300 ms)" : "");
    std::printf(
        "  memory held by the listing %.1f MB; process resident with the first picture "
        "%.1f MB%s\n",
        held, resident, goals ? " (goal: under 80 MB)" : "");
    newSubfolderPickup(work, library);
    fs::remove_all(library);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool million = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--skip-million") == 0) million = false;
    char name[] = "/var/tmp/moravin-bench-tree-XXXXXX";
    const std::string work = ::mkdtemp(name);
    measure("library", work, 10, 100, 100, 7, true);
    if (million) measure("huge tree (listed up to its bound)", work, 10, 1000, 100, 3, false);
    fs::remove_all(work);
    return 0;
}
