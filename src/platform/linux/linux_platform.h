#pragma once
// The real platform: hive files, X11 through xcb, Qt for screens, dialogs and events.

#include <memory>
#include <string>

#include "platform/linux/desktop_wallpaper.h"
#include "platform/linux/file_registry.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/module_sound_output.h"
#include "platform/linux/qt_collation.h"
#include "platform/linux/saver_instance_lock.h"
#include "platform/linux/saver_services.h"
#include "platform/linux/session_desktop_color.h"
#include "platform/linux/steady_clock.h"
#include "platform/linux/wayland_overlay.h"
#include "platform/linux/x11_windows.h"
#include "platform/platform.h"
#include "platform/standard_error_messages.h"

namespace moravin {

// Where the program's messages go: boxes (configuration, preview); boxes and standard error (the
// saver, which an idle daemon may start and read the log of); standard error alone (a hack: its
// daemon owns the screen and the input, so nobody could answer a box).
enum class MessageOutput { Boxes, BoxesAndStandardError, StandardError };

class LinuxPlatform : public Platform {
public:
    // executableDir locates the machine hive of the installation.
    explicit LinuxPlatform(const std::string& executableDir,
                           MessageOutput messages = MessageOutput::Boxes);

    Registry& registry() override { return *registry_; }
    Screens& screens() override { return screens_; }
    Windows& windows() override { return windows_; }
    TempFolderService& tempFolder() override { return tempFolder_; }
    Dialogs& dialogs() override { return *messages_; }
    EventPump& eventPump() override { return eventPump_; }
    ProcessPriority& processPriority() override { return priority_; }
    PasswordLibraries& passwordLibraries() override { return passwords_; }
    SystemVersion& systemVersion() override { return version_; }
    Collation& collation() override { return collation_; }
    SoundOutput& soundOutput() override { return *sound_; }
    Wallpaper& wallpaper() override { return wallpaper_; }
    Cursor& cursor() override { return cursor_; }
    DesktopSession& desktopSession() override { return desktopSession_; }
    ForeignWindows& foreignWindows() override { return foreignWindows_; }
    DesktopColor& desktopColor() override { return desktopColor_; }
    SaverInstanceLock& saverInstanceLock() override { return saverLock_; }
    Clock& clock() override { return clock_; }
    ScreenOverlay& screenOverlay() override { return overlay_; }

    // The program's file dialogs, which main builds above the platform and hands down here.
    void attachFileDialogs(FileDialogs& fileDialogs) { dialogs_.attachFileDialogs(fileDialogs); }
    // The saver's desktop snapshot, started by main before the application.
    void attachEarlyDesktopGrab(std::unique_ptr<X11RootGrab> grab) {
        desktopSession_.attachEarlyGrab(std::move(grab));
    }

private:
    QtDialogs dialogs_;
    std::unique_ptr<StandardErrorMessages> standardError_;
    Dialogs* messages_ = &dialogs_;  // dialogs_, or standardError_ over it
    std::unique_ptr<FileRegistry> registry_;
    QtScreens screens_;
    X11Windows windows_;
    PrivateTempFolder tempFolder_;
    QtEventPump eventPump_;
    NiceProcessPriority priority_;
    AbsentPasswordLibraries passwords_;
    LinuxSystemVersion version_;
    QtCollation collation_;
    std::unique_ptr<ModuleSoundOutput> sound_;
    DesktopWallpaper wallpaper_;
    QtCursor cursor_;
    X11DesktopSession desktopSession_;
    XcbForeignWindows foreignWindows_;
    SessionDesktopColor desktopColor_;
    FlockSaverInstanceLock saverLock_;
    SteadyClock clock_;
    WaylandOverlay overlay_;
};

}  // namespace moravin
