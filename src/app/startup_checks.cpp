#include "app/startup_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "app/first_start.h"
#include "saver/hack_options.h"
#include "settings/conversions.h"
#include "settings/settings_catalogue.h"

namespace moravin {

namespace fs = std::filesystem;

namespace {

bool isExistingFolder(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::is_directory(fs::absolute(path, ec), ec);
}

bool isExistingFile(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

std::string CommandSwitch(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return "/C";
    return UpperAscii(arguments.front().substr(0, 2));
}

bool IsModeSwitch(const std::string& commandSwitch) {
    return commandSwitch == "/C" || commandSwitch == "/S" || commandSwitch == "/P" ||
           commandSwitch == "/A";
}

bool ParseWindowHandle(const std::string& text, WindowHandle& handle) {
    const auto value = ParseInteger(text);
    if (!value) return false;
    // A handle is a 32-bit quantity; negative text wraps as the platform's conversion did.
    handle = static_cast<WindowHandle>(static_cast<std::uint32_t>(*value));
    return true;
}

void ReadOsVersion(StartupContext& ctx) {
    const OsVersionInfo info = ctx.platform.systemVersion().version();
    ctx.values.OsPlatform = info.platformId;
    ctx.values.OsVersion = info.major * 100 + info.minor;
}

bool IsSaverOnSecureDesktop(StartupContext& ctx) {
    ReadOsVersion(ctx);
    if (ctx.values.OsPlatform != 2) return false;
    return ctx.platform.systemVersion().openSaverDesktop() == DesktopOpenResult::AccessDenied;
}

void MeasureColorDepth(StartupContext& ctx) {
    Screens& screens = ctx.platform.screens();
    ctx.values.DisplayColorBits =
        NormaliseColorDepth(screens.bitsPerPixel() * screens.colorPlanes());
}

bool IsSharedInstallation(const std::string& folder, unsigned owner, unsigned user) {
    if (owner != user) return true;
    const fs::path normal = fs::path(folder).lexically_normal();
    const auto top = normal.begin();
    return normal.is_absolute() && top != normal.end() && std::next(top) != normal.end() &&
           *std::next(top) == "usr";
}

std::string DefaultQueueFile(StartupContext& ctx) {
    const std::string& install = ctx.values.InstallFolder;
    // A system-wide installation serves every user and is no one's to write: each user's
    // default queue is then their own.
    struct stat st {};
    if (::stat(install.c_str(), &st) == 0 &&
        IsSharedInstallation(install, st.st_uid, ::geteuid())) {
        if (const std::string own = ctx.platform.tempFolder().userDataFolder(); !own.empty())
            return own + "/untitled.qu3";
    }
    return install + "/untitled.qu3";
}

void ChooseQueueFile(StartupContext& ctx) {
    const std::string fallback = DefaultQueueFile(ctx);
    std::string name = ctx.store.ReadSetting(setting::QueueName, "");
    // No queue was ever made or chosen: the start shows the user's pictures, subfolders and all.
    if (name.empty() && !isExistingFile(fallback)) {
        ctx.values.FirstStartFolder = FirstStartFolder(ctx.platform, ctx.values.ImageFileMask);
        try {
            if (!ctx.values.FirstStartFolder.empty() &&
                ctx.store.ReadSetting(setting::IncludeSubfolders, "").empty())
                ctx.store.WriteSetting(setting::IncludeSubfolders, "True");
        } catch (const std::runtime_error&) {
            // Unstored, the folder's own pictures are shown all the same.
        }
    }
    if (name.empty()) name = fallback;
    if (!isExistingFile(name)) name = fallback;
    if (name.size() < 3 || UpperAscii(name.substr(name.size() - 3)) != "QU3") name = fallback;
    try {
        ctx.store.WriteSetting(setting::QueueName, name);
    } catch (const RegistryWriteError&) {
        // A settings file that cannot be written (it was reported as damaged) must not keep the
        // program from starting: the queue is known for this run all the same.
    }
    ctx.values.QueueFileName = name;
}

bool RunStartupChecks(StartupContext& ctx, const std::vector<std::string>& arguments) {
    StartupValues& v = ctx.values;
    Platform& platform = ctx.platform;

    if (IsSaverOnSecureDesktop(ctx)) return false;

    if (platform.processPriority().priorityClass() > NormalPriorityClass)
        platform.processPriority().setPriorityClass(NormalPriorityClass);

    // A hack is started and ended by its daemon, which knows whether one runs.
    const bool hack = IsHackCommandLine(arguments);
    if (!hack && platform.windows().windowExists(kSaverClass, kSaverTitle)) return false;
    // Two savers started together both find no saver window yet: the lock, held until the
    // saver starts to close, lets only one of them on.
    if (CommandSwitch(arguments) == "/S" && !platform.saverInstanceLock().acquire()) return false;

    v.InstallFolder = ctx.store.ReadRegistryValue(RegistryRoot::LocalMachine, kProgramSettingsKey,
                                                  setting::FilePath, "");
    MeasureColorDepth(ctx);

    v.FolderFileList.clear();
    v.ImageFileMask = kImageFileMask;

    const std::string systemTemp = platform.tempFolder().systemTempFolder();
    v.TempFolder = ctx.store.ReadSetting(setting::TempDirectory, systemTemp);
    if (!isExistingFolder(v.TempFolder)) v.TempFolder = v.InstallFolder;

    const std::string commandSwitch = CommandSwitch(arguments);

    if (!isExistingFolder(v.InstallFolder)) {
        // A hack's screen belongs to its daemon: no message box can be answered there.
        if (hack)
            std::fprintf(stderr, "moravin: %s\n", kMissingInstallMessage);
        else if (commandSwitch != "/P")
            platform.dialogs().messageBox(kMissingInstallMessage, kApplicationTitle);
        return false;
    }

    if (hack) {
        v.RunMode = ModeSaver;
        v.HackMode = true;
    } else if (commandSwitch == "/C") {
        if (platform.windows().windowExists(kConfigClass, kApplicationTitle)) return false;
        v.RunMode = ModeConfigure;
    } else if (commandSwitch == "/S") {
        v.RunMode = ModeSaver;
    } else if (commandSwitch == "/P") {
        v.RunMode = ModePreview;
        if (arguments.size() < 2 || !ParseWindowHandle(arguments[1], v.ParentWindow)) return false;
        v.ParentWindowSet = true;
    } else if (commandSwitch == "/A") {
        v.RunMode = ModePassword;
        if (arguments.size() < 2 || !ParseWindowHandle(arguments[1], v.ParentWindow))
            v.ParentWindow = platform.windows().desktopWindow();
        v.ParentWindowSet = true;
    } else {
        return false;
    }

    ChooseQueueFile(ctx);

    if (v.OsVersion < 400) {
        if (v.RunMode == ModeConfigure)
            platform.dialogs().messageBox(kOldSystemMessage, kApplicationTitle);
        return false;
    }

    v.WallpaperBitmapPath = v.TempFolder + "/moravin.bmp";

    if (v.RunMode != ModePassword)
        ctx.random.seed(static_cast<RandomGenerator::result_type>(
            std::chrono::system_clock::now().time_since_epoch().count()));
    return true;
}

}  // namespace moravin
