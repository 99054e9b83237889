#pragma once
// The smaller Linux services: screens through QScreen, message boxes through QMessageBox,
// the event pump through Qt's event loop, priority through nice values, the private
// temporary folder in the user's cache, the system version, and the password libraries (absent on
// Linux).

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

// Message boxes through QMessageBox; the file dialogs are the ones main attaches (the
// program's own, config/FileDlgs), cancelled at once while none is attached.
class QtDialogs : public Dialogs {
public:
    MessageResult messageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons, MessageIcon icon,
                             MessageDefault defaultButton = MessageDefault::First) override;
    FileDialogAnswer openFileDialog(const FileDialogRequest& request) override;
    FileDialogAnswer saveFileDialog(const FileDialogRequest& request) override;

    // Set once by main; the file dialogs outlive every use of this service.
    void attachFileDialogs(FileDialogs& fileDialogs) { fileDialogs_ = &fileDialogs; }

private:
    FileDialogs* fileDialogs_ = nullptr;
};

class QtEventPump : public EventPump {
public:
    void processMessages() override;
    void sleep(int milliseconds) override;
    std::int64_t nowMicroseconds() override;
    void sleepUntil(std::int64_t microseconds) override;
};

class NiceProcessPriority : public ProcessPriority {
public:
    unsigned priorityClass() override;
    void setPriorityClass(unsigned priorityClass) override;
};

class PrivateTempFolder : public TempFolderService {
public:
    std::string systemTempFolder() override;
    std::string userDataFolder() override;
    std::vector<std::string> pictureFolders() override;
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

// The private per-user temporary folder, which outlasts the session (the wallpaper bitmap in
// it must survive a logout): $XDG_CACHE_HOME/moravin, else <home>/.cache/moravin, as
// privateUserFolder makes and checks it.
std::string privateTempFolder();

}  // namespace moravin
