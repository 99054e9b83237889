#pragma once
// The smaller Linux services: screens through QScreen, message boxes through QMessageBox,
// the event pump through Qt's event loop, priority through nice values, the private
// temporary folder in the user's cache, the system version, and the password libraries (absent on Linux).

#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/password_libraries.h"
#include "platform/process_priority.h"
#include "platform/screens.h"
#include "platform/system_version.h"
#include "platform/temp_folder.h"

namespace moravin {

class QtScreens : public Screens {
public:
    ScreenSize primarySize() override;
    int bitsPerPixel() override;
    int colorPlanes() override { return 1; }
};

class QtDialogs : public Dialogs {
public:
    MessageResult messageBox(const std::string& text, const std::string& caption, MessageButtons buttons,
                             MessageIcon icon) override;
};

class QtEventPump : public EventPump {
public:
    void processMessages() override;
    void sleep(int milliseconds) override;
};

class NiceProcessPriority : public ProcessPriority {
public:
    unsigned priorityClass() override;
    void setPriorityClass(unsigned priorityClass) override;
};

class PrivateTempFolder : public TempFolderService {
public:
    std::string systemTempFolder() override;
};

class LinuxSystemVersion : public SystemVersion {
public:
    // The NT family, version 10.0: above every minimum the program checks.
    OsVersionInfo version() override { return {2, 10, 0}; }
    // No secure screen-saver desktop exists on X11.
    DesktopOpenResult openSaverDesktop() override { return DesktopOpenResult::NotFound; }
};

class AbsentPasswordLibraries : public PasswordLibraries {
public:
    PwdChangePasswordFn loadPwdChangePassword() override { return {}; }
    VerifyScreenSavePwdFn loadVerifyScreenSavePwd() override { return {}; }
};

// The user's home folder: HOME when it names an absolute path, else the password database's.
std::string homeFolder();

// The private per-user temporary folder, which outlasts the session (the wallpaper bitmap in
// it must survive a logout): $XDG_CACHE_HOME/moravin when that names an absolute path, else
// <home>/.cache/moravin. Created with mode 0700 (missing folders above it too); an existing
// one of this user's is narrowed to 0700. A symlink, something that is not a folder, or a
// folder owned by someone else is refused (empty result).
std::string privateTempFolder();

}  // namespace moravin
