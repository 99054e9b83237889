// Moravin: one program for four modes, picked by the first argument: /S the saver, /P <id> a
// preview inside another window, /C (or nothing) the configuration, /A <id> the password
// change. The process ends with exit code 0 on every path.

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <malloc.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/display_choice.h"
#include "app/guarded_application.h"
#include "app/information_switches.h"
#include "app/main_window.h"
#include "app/signal_bridge.h"
#include "app/startup_checks.h"
#include "config/file_dialog_service.h"
#include "imaging/effect_image.h"
#include "platform/linux/autolaunched_session_bus.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/x11_root_grab.h"
#include "platform/linux/xcb_handles.h"
#include "saver/hack_options.h"

namespace {

std::string executableDir(const char* argv0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) exe = std::filesystem::absolute(argv0, ec);
    return exe.parent_path().string();
}

std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The connection is kept for the session bus lookup that follows, which then makes none.
bool x11Reachable(moravin::XcbConnection& kept) {
    moravin::XcbConnection c(xcb_connect(nullptr, nullptr));
    if (!c || xcb_connection_has_error(c.get())) return false;
    kept = std::move(c);
    return true;
}

bool waylandReachable() {
    wl_display* display = wl_display_connect(nullptr);
    if (display) wl_display_disconnect(display);
    return display != nullptr;
}

// Chooses the display and names it in the environment; the exit code when the program ends
// here. Qt aborts when it cannot reach its display: the program says why and ends instead.
std::optional<int> useDisplay(const std::vector<std::string>& commandLine,
                              const moravin::HackParse& hack, moravin::XcbConnection& x11) {
    using namespace moravin;
    const bool needsX11 = hack.isHack || CommandSwitch(commandLine) == "/P";
    const DisplayChoice display = ChooseDisplay(
        {environmentText("QT_QPA_PLATFORM"), environmentText("WAYLAND_DISPLAY"),
         environmentText("DISPLAY"), waylandReachable, [&x11] { return x11Reachable(x11); }},
        needsX11);
    if (!display.error.empty()) {
        // A switch that starts no mode ends silently, with a display or without one.
        if (!hack.isHack && !IsModeSwitch(CommandSwitch(commandLine))) return 0;
        std::cerr << "moravin: " << display.error << "\n";
        return 1;
    }
    // Set in the environment, so that the saver the Test button starts runs on the same one.
    if (!display.platform.empty()) setenv("QT_QPA_PLATFORM", display.platform.c_str(), 1);
    return std::nullopt;
}

// The start-up checks, then the mode's window (or the password change, which needs none);
// false when the process ends here.
bool startMode(moravin::ProcessContext& ctx, moravin::StartupContext& startupCtx,
               moravin::QueueState& queue, moravin::LoadingState& loading,
               const moravin::HackOptions& hackOptions, const std::vector<std::string>& arguments) {
    using namespace moravin;
    try {
        if (!RunStartupChecks(startupCtx, arguments)) return false;
        if (ctx.startup.RunMode == ModePassword) {
            RunPasswordChange(ctx);
            return false;
        }
        if (ctx.startup.HackMode ? !CreateHackWindow(ctx, queue, loading, hackOptions)
                                 : !CreateMainWindow(ctx, queue, loading))
            return false;
    } catch (const std::exception& error) {
        // A settings error before the message loop runs: shown, then the process ends.
        ctx.platform.dialogs().messageBox(error.what(), kApplicationTitle, MessageButtons::Ok,
                                          MessageIcon::Error);
        return false;
    }
    return true;
}

// A signal is a close request: the long operations stop at their next test of Closing and
// the window closes as it does on user input; a window that cannot close promptly is not
// waited for longer than a few seconds.
std::function<void()> closeOnSignal(moravin::RunFlags& flags, bool saverMode) {
    return [&flags, saverMode] {
        flags.Closing = true;
        QApplication::closeAllWindows();
        QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(0); });
        // A hack's daemon kills one that lingers, and an idle manager wants the screen back
        // at once: within half a second the saver is gone, even from the middle of a decode or
        // a deferred close. The queue file is whole at any instant (its writes are single
        // blocks), so nothing is lost by not unwinding.
        if (saverMode)
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::_Exit(0);
            }).detach();
    };
}

}  // namespace

int main(int argc, char** argv) {
    using namespace moravin;
    // Pictures are large and short-lived: let the system map and unmap them one by one, so
    // that the heap does not keep growing over hours of picture changes (a fixed threshold
    // also stops the allocator from raising it after the first large free).
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // ...except the memory of the screen-sized pictures and Frames, which the next picture
    // change takes again at once; declared first, so that it outlives every image.
    ScreenMemoryReuse screenMemory;
    if (PrintInformationSwitch(std::vector<std::string>(argv + 1, argv + argc), std::cout))
        return 0;
    const std::vector<std::string> commandLine(argv + 1, argv + argc);
    const HackParse hack = ParseHackCommandLine(commandLine, std::getenv("XSCREENSAVER_WINDOW"));
    if (hack.isHack && !hack.ok) {
        std::cerr << "moravin: " << hack.error << "\n";
        return 1;
    }
    XcbConnection x11;
    if (const std::optional<int> end = useDisplay(commandLine, hack, x11)) return *end;
    // Before any thread starts: the environment is changed.
    if (environmentText("QT_QPA_PLATFORM") == "xcb") UseAutolaunchedSessionBus(x11.get());
    x11.reset();
    // The saver's desktop snapshot is read from the X server while the program sets itself up.
    std::unique_ptr<X11RootGrab> desktopGrab;
    if (!hack.isHack && CommandSwitch(commandLine) == "/S" &&
        environmentText("QT_QPA_PLATFORM") == "xcb")
        desktopGrab = std::make_unique<X11RootGrab>([&screenMemory](int width, int height) {
            screenMemory.prepare(ScreenImageBlockBytes(width, height));
        });

    GuardedApplication app(argc, argv);
    const SessionBusConnectionAhead sessionBus;
    app.setApplicationName("moravin");
    // No display name: Qt would append it to every title, and the running-instance checks
    // compare titles exactly.
    app.setQuitOnLastWindowClosed(true);

    const MessageOutput messages = hack.isHack ? MessageOutput::StandardError
                                   : CommandSwitch(commandLine) == "/S"
                                       ? MessageOutput::BoxesAndStandardError
                                       : MessageOutput::Boxes;
    LinuxPlatform platform(executableDir(argv[0]), messages);
    QtFileDialogs fileDialogs(platform);
    platform.attachFileDialogs(fileDialogs);
    app.setDialogs(&platform.dialogs());
    if (desktopGrab) platform.attachEarlyDesktopGrab(std::move(desktopGrab));

    SettingsStore store(platform.registry());
    StartupValues startup;
    Settings settings;
    RunFlags flags;
    RandomGenerator random;
    QueueState queue;
    LoadingState loading;
    ProcessContext ctx{platform, store, startup, settings, flags, random};
    StartupContext startupCtx{platform, store, startup, random};

    if (!startMode(ctx, startupCtx, queue, loading, hack.options, commandLine)) return 0;
    const bool hackMode = startup.HackMode;
    const bool saverMode = startup.RunMode == ModeSaver;
    SignalBridge signalBridge(closeOnSignal(flags, saverMode));
    const int exitCode = app.exec();
    // A hack tells its daemon why it could not run (a window id naming no window).
    return hackMode ? exitCode : 0;
}
