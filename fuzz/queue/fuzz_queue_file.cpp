// Loads arbitrary bytes as a queue file and fills a list from it, in the configuration window
// and in the saver. Whatever the bytes, the load must end with a usable header whose listed
// entries all have a record inside the file, the file must never shrink, and every line of the
// list must name one of those entries.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "platform/fake/fake_platform.h"
#include "queue/queue_file.h"
#include "queue/queue_list.h"

namespace {

// A private folder for the file under test, removed when the fuzzer ends.
struct WorkFolder {
    WorkFolder() {
        char name[] = "/tmp/moravin-fuzz-queue-XXXXXX";
        const char* made = ::mkdtemp(name);
        if (!made) std::abort();
        path = made;
    }
    ~WorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

const std::string& workFolder() {
    static const WorkFolder folder;
    return folder.path;
}

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace moravin;
    const std::string path = workFolder() + "/fuzz.qu3";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    FakePlatform platform;
    SettingsStore store(platform.registry());
    StartupValues startup;
    startup.RunMode = (size % 2 == 0) ? ModeConfigure : ModeSaver;
    startup.InstallFolder = workFolder();
    startup.QueueFileName = path;
    Settings settings;
    settings.ScreenWidth = 1024;
    settings.ScreenHeight = 768;
    settings.FileNameOnly = (size % 3 == 0);
    RunFlags flags;
    RandomGenerator random;
    ProcessContext ctx{platform, store, startup, settings, flags, random};
    auto queue = std::make_unique<QueueState>();

    const LoadResult result = LoadQueueFile(ctx, *queue);
    check(!queue->QueueFileBusy, "busy flag released");
    if (result != LoadResult::Loaded) return 0;

    const long long fileSize = static_cast<long long>(std::filesystem::file_size(path));
    // Only a file that is not a queue at all is replaced.
    const bool queueFile = size >= 3 && std::memcmp(data, "QU3", 3) == 0;
    check(!queueFile || fileSize >= static_cast<long long>(size), "a queue file never shrinks");
    // A replaced file is kept beside its replacement, byte for byte.
    const std::string kept = path + ".damaged";
    const bool replaced = size > 0 && (!queueFile || size < std::size_t(kHeaderSize));
    check(replaced == std::filesystem::exists(kept), "a replaced file and only that is kept");
    if (replaced) {
        std::ifstream in(kept, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        check(bytes.size() == size && std::memcmp(bytes.data(), data, size) == 0,
              "the kept copy holds the old bytes");
        std::filesystem::remove(kept);
    }
    const QueueHeader& h = queue->Header;
    check(h.EntryCount() >= 0 && h.EntryCount() <= kMaxEntries, "entry count in range");
    check(h.LastPosition() >= 0 && h.LastPosition() <= h.EntryCount(), "last position in range");
    std::set<int> seenSlots;
    for (int k = 0; k < h.EntryCount(); ++k) {
        const int slot = h.EntryOrder(k);
        check(slot >= 1 && slot <= kMaxEntries, "slot in range");
        check(seenSlots.insert(slot).second, "slot listed once");
        check(h.SlotTable(slot - 1) == slot, "listed slot marked");
        check(RecordOffset(slot) + kRecordSize <= fileSize, "record inside the file");
    }
    check(platform.fakeDialogs.messages.size() <= 1, "at most one message per load");

    QueueList list;
    const FillResult fill = FillQueueList(ctx, *queue, list);
    check(fill == FillResult::Filled, "a loaded queue fills");
    check(!flags.ListFilling && flags.ListFilled, "fill flags");
    if (h.FolderQueue() == 1 && startup.RunMode == ModeConfigure) {
        check(list.Lines.size() == 2, "folder queue lines");
    } else {
        check(list.Lines.size() == std::size_t(h.EntryCount()), "one line per entry");
        std::set<int> numbers;
        for (const QueueListLine& line : list.Lines) {
            check(line.EntryNumber >= 1 && line.EntryNumber <= h.EntryCount(),
                  "entry number in range");
            check(numbers.insert(line.EntryNumber).second, "entry number once");
            check(line.ImageIndex >= 0 && line.ImageIndex <= 5, "icon index");
        }
    }
    // Loading the same file again finds nothing more to repair.
    platform.fakeDialogs.messages.clear();
    queue->DamageReportedFor.clear();
    check(LoadQueueFile(ctx, *queue) == LoadResult::Loaded, "reload");
    check(platform.fakeDialogs.messages.empty(), "a repaired file loads without a report");
    return 0;
}
