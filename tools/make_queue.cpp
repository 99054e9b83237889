// moravin-make-queue: makes a queue file from a list of picture files, or makes it a folder
// queue, through the program's own queue code. Until the configuration window exists this is
// how a queue is made:
//
//   moravin-make-queue [--random|--sequential] [--set-current] [--screen WxH] OUT.qu3 [PICTURE...]
//   moravin-make-queue [--set-current] [--screen WxH] --folder DIR OUT.qu3
//
// An existing OUT.qu3 keeps its entries and options; the pictures are added after its entries
// (also while a saver or a configuration window uses it: only the fields that change are
// written). --random and --sequential set the display order (a new queue is sequential).
// The screen size stored in new records and in a new queue's size defaults is the primary
// screen's when a display is there, else 1024x768; --screen chooses it. --set-current also
// makes OUT.qu3 the current queue ("QueueName") in the user's settings, found as the program
// finds them (MORAVIN_HIVES, else $XDG_CONFIG_HOME/moravin/user.reg).

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_process.h"
#include "platform/linux/file_registry.h"
#include "platform/linux/linux_services.h"
#include "queue/queue_entries.h"
#include "queue/queue_file.h"
#include "queue/queue_state.h"
#include "settings/process_context.h"

namespace {

constexpr moravin::ScreenSize kScreenWithoutDisplay{1024, 768};

int usage() {
    std::fprintf(stderr,
                 "usage: moravin-make-queue [--random|--sequential] [--set-current] [--screen WxH] "
                 "OUT.qu3 [PICTURE...]\n"
                 "       moravin-make-queue [--set-current] [--screen WxH] --folder DIR OUT.qu3\n");
    return 2;
}

// "WxH" with both sides in 1 .. 32767.
std::optional<moravin::ScreenSize> parseScreen(const std::string& text) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    const auto side = [](const std::string& digits) -> int {
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        const int value = std::stoi(digits);
        return value <= 32767 ? value : 0;
    };
    const int w = side(text.substr(0, x));
    const int h = side(text.substr(x + 1));
    if (w < 1 || h < 1) return std::nullopt;
    return moravin::ScreenSize{w, h};
}

// The primary screen's size in device pixels when an X display answers; nothing otherwise
// (Qt would end the process on a display it cannot open, so xcb is asked first).
std::optional<moravin::ScreenSize> displayScreen(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return std::nullopt;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reachable) return std::nullopt;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    moravin::QtScreens screens;
    const moravin::ScreenSize size = screens.primarySize();
    if (size.width < 1 || size.height < 1) return std::nullopt;
    return size;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace moravin;
    namespace fs = std::filesystem;
    std::optional<int> order;
    bool setCurrent = false;
    std::optional<ScreenSize> screen;
    std::string folder;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--random") {
            order = 2;
        } else if (arg == "--sequential") {
            order = 1;
        } else if (arg == "--set-current") {
            setCurrent = true;
        } else if (arg == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (arg == "--screen" && i + 1 < argc) {
            screen = parseScreen(argv[++i]);
            if (!screen) return usage();
        } else if (arg.starts_with("--")) {
            return usage();
        } else {
            rest.push_back(arg);
        }
    }
    if (rest.empty() || (!folder.empty() && rest.size() != 1)) return usage();
    if (!screen) screen = displayScreen(argc, argv);
    if (!screen) screen = kScreenWithoutDisplay;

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
    settings.ScreenWidth = std::int16_t(screen->width);
    settings.ScreenHeight = std::int16_t(screen->height);

    struct stat before {};
    const bool existed = ::stat(out.c_str(), &before) == 0 && before.st_size > 0;

    QueueState queue;
    queue.LockWait.onLongWait = [&out] {
        std::fprintf(stderr, "%s: another program is changing the queue; waiting\n", out.c_str());
    };
    auto report = [&] {
        for (const auto& m : platform.fakeDialogs.messages)
            std::fprintf(stderr, "%s\n", m.text.c_str());
        platform.fakeDialogs.messages.clear();
    };
    if (LoadQueueFile(ctx, queue) != LoadResult::Loaded) {
        report();
        return 1;
    }
    report();

    QueueHeader& header = queue.Header;
    if (!existed) {
        // A new queue's size defaults are those of this screen, as its load made them.
        if (!WriteHeaderFields(ctx, queue,
                               {HeaderField::SmallFixedWidth, HeaderField::SmallFixedHeight,
                                HeaderField::LargeFixedWidth, HeaderField::LargeFixedHeight,
                                HeaderField::ThresholdWidth, HeaderField::ThresholdHeight})) {
            std::fprintf(stderr, "%s: the queue header could not be written\n", out.c_str());
            return 1;
        }
    }
    if (order) header.SetDisplayOrder(*order);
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
    if (!WriteQueueHeader(ctx, queue)) {
        report();
        std::fprintf(stderr, "%s: the queue header could not be written\n", out.c_str());
        return 1;
    }
    for (std::size_t i = 1; i < rest.size(); ++i) {
        // Bytes as given: a name that is not UTF-8 or ends in a space is stored as it is.
        const std::string path = fs::absolute(rest[i], ec).lexically_normal().string();
        if (!queue.Record.InitNewRecord(path, header, settings.ScreenWidth,
                                        settings.ScreenHeight)) {
            std::fprintf(stderr, "%s: the path is too long for a queue file; left out\n",
                         path.c_str());
            continue;
        }
        int slot = 0;
        const AppendResult added = AppendQueueEntry(ctx, queue, slot);
        if (added == AppendResult::Full) {
            std::fprintf(stderr, "%s\n", kLimitMessage);
            return 1;
        }
        if (added == AppendResult::Locked) {
            std::fprintf(stderr,
                         "%s: the queue file stayed in use by another program; %s and the "
                         "pictures after it were not added\n",
                         out.c_str(), path.c_str());
            return 1;
        }
        if (added == AppendResult::NoRoom) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), kWriteErrorMessage);
            return 1;
        }
        if (added != AppendResult::Added) {
            std::fprintf(stderr, "%s: could not be written to the queue\n", path.c_str());
            return 1;
        }
    }
    std::printf("%s: %d pictures%s\n", out.c_str(), header.EntryCount(),
                header.FolderQueue() ? " (folder queue)" : "");
    if (setCurrent) {
        const std::string exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path().string();
        const HivePaths hives = defaultHivePaths(exeDir);
        FileRegistry registry(hives.user, hives.machine, [](const std::string& message) {
            std::fprintf(stderr, "%s\n", message.c_str());
        });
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
