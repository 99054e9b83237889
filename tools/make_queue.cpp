// moravin-make-queue: writes a queue file from a list of picture files, or makes it a folder
// queue, through the program's own queue code. Until the configuration window exists this is
// how a queue is made:
//
//   moravin-make-queue [--random] [--set-current] OUT.qu3 [PICTURE...]
//   moravin-make-queue [--set-current] --folder DIR OUT.qu3
//
// An existing OUT.qu3 keeps its entries; the pictures are added after them. --set-current
// also makes OUT.qu3 the current queue ("QueueName") in the user's settings, found as the
// program finds them (MORAVIN_HIVES, else $XDG_CONFIG_HOME/moravin/user.reg).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fake/fake_process.h"
#include "platform/linux/file_registry.h"
#include "queue/queue_file.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: moravin-make-queue [--random] [--set-current] OUT.qu3 [PICTURE...]\n"
                 "       moravin-make-queue [--set-current] --folder DIR OUT.qu3\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace moravin;
    namespace fs = std::filesystem;
    bool random = false;
    bool setCurrent = false;
    std::string folder;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--random") {
            random = true;
        } else if (arg == "--set-current") {
            setCurrent = true;
        } else if (arg == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            rest.push_back(arg);
        }
    }
    if (rest.empty() || (!folder.empty() && rest.size() != 1)) return usage();

    // The queue code reports through the platform's dialogs; here they are printed.
    FakeProcess process;
    FakePlatform& platform = process.platform;
    StartupValues& startup = process.startup;
    Settings& settings = process.settings;
    ProcessContext& ctx = process.ctx;
    std::error_code ec;
    const fs::path out = fs::absolute(rest[0], ec);
    startup.RunMode = ModeConfigure;
    startup.QueueFileName = out.string();
    startup.InstallFolder = out.parent_path().string();
    settings.ScreenWidth = 1920;
    settings.ScreenHeight = 1080;

    QueueState queue;
    auto report = [&] {
        for (const auto& m : platform.fakeDialogs.messages) std::fprintf(stderr, "%s\n", m.text.c_str());
        platform.fakeDialogs.messages.clear();
    };
    if (LoadQueueFile(ctx, queue) != LoadResult::Loaded) {
        report();
        return 1;
    }
    report();

    QueueHeader& header = queue.Header;
    header.SetDisplayOrder(random ? 2 : 1);
    if (!folder.empty()) {
        std::string dir = fs::absolute(folder, ec).lexically_normal().string();
        if (!dir.ends_with('/')) dir += '/';
        if (!header.SetImageFolder(dir)) {
            std::fprintf(stderr, "%s: the folder name is too long for a queue file\n", dir.c_str());
            return 1;
        }
        header.SetFolderQueue(1);
        header.SetEntryCount(0);
    }
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const std::string path = fs::absolute(rest[i], ec).lexically_normal().string();
        if (header.EntryCount() >= kMaxEntries) {
            std::fprintf(stderr, "%s\n", kLimitMessage);
            return 1;
        }
        if (!queue.Record.InitNewRecord(path, header, settings.ScreenWidth, settings.ScreenHeight)) {
            std::fprintf(stderr, "%s: the path is too long for a queue file; left out\n", path.c_str());
            continue;
        }
        header.SetEntryCount(header.EntryCount() + 1);
        const int slot = AllocateSlot(queue);
        if (slot < 1 || !WriteImageRecord(ctx, queue, slot)) {
            std::fprintf(stderr, "%s: could not be written to the queue\n", path.c_str());
            return 1;
        }
    }
    if (!WriteQueueHeader(ctx, queue)) {
        report();
        std::fprintf(stderr, "%s: the queue header could not be written\n", out.c_str());
        return 1;
    }
    std::printf("%s: %d pictures%s\n", out.c_str(), header.EntryCount(),
                header.FolderQueue() ? " (folder queue)" : "");
    if (setCurrent) {
        const std::string exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path().string();
        const HivePaths hives = defaultHivePaths(exeDir);
        FileRegistry registry(hives.user, hives.machine,
                              [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
        try {
            SettingsStore(registry).WriteSetting(setting::QueueName, out.string());
        } catch (const RegistryWriteError& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        std::printf("%s is now the current queue\n", out.c_str());
    }
    return 0;
}
