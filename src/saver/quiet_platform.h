#pragma once
// The process's platform without its sound: every service is the process's own but the sound
// output, which plays nothing. A show beside the saver window's (another monitor's) presents
// through it, so that the sound of the pictures stays the primary monitor's, one at a time.

#include "platform/platform.h"

namespace moravin {

class SilentSoundOutput : public SoundOutput {
public:
    SoundResult playWaveform(const std::string&) override { return SoundResult::Ok; }
    void stopWaveform() override {}
    SoundResult openSequencer(const std::string&, const std::string&) override {
        return SoundResult::Ok;
    }
    SoundResult playSequencer(const std::string&, bool, WindowHandle) override {
        return SoundResult::Ok;
    }
    SoundResult closeSequencer(const std::string&) override { return SoundResult::Ok; }
};

class QuietPlatform : public Platform {
public:
    explicit QuietPlatform(Platform& process) : process_(process) {}

    Registry& registry() override { return process_.registry(); }
    Screens& screens() override { return process_.screens(); }
    Windows& windows() override { return process_.windows(); }
    TempFolderService& tempFolder() override { return process_.tempFolder(); }
    Dialogs& dialogs() override { return process_.dialogs(); }
    EventPump& eventPump() override { return process_.eventPump(); }
    ProcessPriority& processPriority() override { return process_.processPriority(); }
    PasswordLibraries& passwordLibraries() override { return process_.passwordLibraries(); }
    SystemVersion& systemVersion() override { return process_.systemVersion(); }
    Collation& collation() override { return process_.collation(); }
    SoundOutput& soundOutput() override { return silence_; }
    Wallpaper& wallpaper() override { return process_.wallpaper(); }
    Cursor& cursor() override { return process_.cursor(); }
    DesktopSession& desktopSession() override { return process_.desktopSession(); }
    ForeignWindows& foreignWindows() override { return process_.foreignWindows(); }
    DesktopColor& desktopColor() override { return process_.desktopColor(); }
    SaverInstanceLock& saverInstanceLock() override { return process_.saverInstanceLock(); }
    Clock& clock() override { return process_.clock(); }
    ScreenOverlay& screenOverlay() override { return process_.screenOverlay(); }

private:
    Platform& process_;
    SilentSoundOutput silence_;
};

}  // namespace moravin
