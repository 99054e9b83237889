#pragma once
// The in-memory desktop for tests: hives, a screen, top-level windows, dialogs that record
// their texts and answer as a test says, an event pump that runs scripted events, and the
// password libraries of the platform the program was designed for. Every part is a working
// model: what is written can be read back, windows keep their titles, and so on.

#include <QPointer>
#include <QWindow>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_collation.h"
#include "platform/fake/fake_saver_services.h"
#include "platform/fake/fake_screen_overlay.h"
#include "platform/fake/fake_sound_output.h"
#include "platform/fake/fake_wallpaper.h"
#include "platform/hive.h"
#include "platform/platform.h"

namespace moravin {

class FakeRegistry : public Registry {
public:
    bool keyExists(RegistryRoot root, std::string_view path) override;
    std::optional<RegValue> readValue(RegistryRoot root, std::string_view path,
                                      std::string_view name) override;
    bool createKey(RegistryRoot root, std::string_view path) override;
    void writeValue(RegistryRoot root, std::string_view path, std::string_view name,
                    const RegValue& value) override;

    Hive& hive(RegistryRoot root) { return root == RegistryRoot::CurrentUser ? user_ : machine_; }
    bool failWrites = false;  // every write then raises a write error, as a read-only store would
    int writeCount = 0;

private:
    Hive user_;
    Hive machine_;
};

class FakeScreens : public Screens {
public:
    ScreenSize primarySize() override { return size; }
    int bitsPerPixel() override { return bits; }
    int colorPlanes() override { return planes; }
    ScreenSize size{1024, 768};
    int bits = 32;
    int planes = 1;
};

class FakeWindows : public Windows {
public:
    void setWindowClass(QWindow& window, const std::string& className) override;
    void setSearchTitle(QWindow& window, const std::string& title) override;
    void hideFromTaskbar(QWindow& window) override;
    bool windowExists(std::string_view className, std::string_view title) override;
    WindowHandle desktopWindow() override { return desktop; }
    WindowHandle desktop = 0x1e1;
    ScreenCoverStyle coverStyle(bool primaryScreen) override {
        return primaryScreen ? cover : otherCover;
    }
    // A bare X server's by default.
    ScreenCoverStyle cover;
    ScreenCoverStyle otherCover;

    // A window of another process.
    void addForeignWindow(std::string className, std::string title);
    bool isHiddenFromTaskbar(const QWindow& window) const;

private:
    struct Tagged {
        QPointer<QWindow> window;
        std::string className;
    };
    // The title the checks see for one of our windows.
    std::string searchTitle(const QWindow& window) const;
    std::vector<std::pair<QPointer<QWindow>, std::string>> searchTitles_;
    std::vector<Tagged> tagged_;
    std::vector<std::pair<std::string, std::string>> foreign_;
    std::vector<QPointer<QWindow>> noTaskbar_;
};

class FakeTempFolder : public TempFolderService {
public:
    std::string systemTempFolder() override { return folder; }
    std::string userDataFolder() override { return dataFolder; }
    std::vector<std::string> pictureFolders() override { return pictures; }
    std::string folder;
    std::string dataFolder;
    std::vector<std::string> pictures;
};

struct RecordedMessage {
    std::string text;
    std::string caption;
    MessageButtons buttons;
    MessageIcon icon;
    MessageDefault defaultButton;
};

// What the user does in one file dialog: accept with files (for a folder choice, the folder
// shown) or cancel; "Auto Preview" and the view style stay as the request set them unless
// the user changed them.
struct FileDialogChoice {
    bool accept = true;
    std::vector<std::string> files;
    int filterIndex = 1;
    std::optional<bool> autoPreview;
    std::optional<int> listStyle;
};

struct RecordedFileDialog {
    bool save = false;
    FileDialogRequest request;
};

class FakeDialogs : public Dialogs {
public:
    MessageResult messageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons, MessageIcon icon,
                             MessageDefault defaultButton = MessageDefault::First) override;
    std::vector<RecordedMessage> messages;
    // Answers in order; when none is left a box is answered with its default button, as
    // Return answers it.
    std::deque<MessageResult> answers;
    std::vector<std::string> texts() const;

    // File dialogs answer from fileChoices in order; when none is left the user cancels. As the
    // real dialogs do, one file is kept where several are not allowed, and a folder choice
    // answers "<folder>/Junk".
    FileDialogAnswer openFileDialog(const FileDialogRequest& request) override;
    FileDialogAnswer saveFileDialog(const FileDialogRequest& request) override;
    std::deque<FileDialogChoice> fileChoices;
    std::vector<RecordedFileDialog> fileDialogs;

private:
    FileDialogAnswer answerFileDialog(bool save, const FileDialogRequest& request);
};

class FakeEventPump : public EventPump {
public:
    void processMessages() override;
    void sleep(int milliseconds) override;
    // The clock moves only by the sleeps and by what a test adds to it (work taking time).
    std::int64_t nowMicroseconds() override { return clockMicroseconds; }
    // Recorded in `sleeps` in whole milliseconds, rounded; a time already passed is no sleep.
    void sleepUntil(std::int64_t microseconds) override;
    // Runs at the next processMessages() call, one event per call.
    void script(std::function<void()> event) { events_.push_back(std::move(event)); }
    // Runs at the processMessages() call with this number (1-based).
    void scriptAt(int call, std::function<void()> event);
    int processCalls = 0;
    long long sleptMilliseconds = 0;
    std::int64_t clockMicroseconds = 0;
    std::vector<int> sleeps;

private:
    std::deque<std::function<void()>> events_;
    std::vector<std::pair<int, std::function<void()>>> timed_;
};

class FakeProcessPriority : public ProcessPriority {
public:
    unsigned priorityClass() override { return current; }
    void setPriorityClass(unsigned value) override {
        current = value;
        ++setCalls;
    }
    unsigned current = NormalPriorityClass;
    int setCalls = 0;
};

class FakePasswordLibraries : public PasswordLibraries {
public:
    PwdChangePasswordFn loadPwdChangePassword() override;
    VerifyScreenSavePwdFn loadVerifyScreenSavePwd() override;
    bool hasMpr = true;
    bool hasPasswordCpl = true;
    bool passwordAccepted = true;
    struct ChangeCall {
        std::string keyName;
        WindowHandle owner;
        std::uint32_t reserved1, reserved2;
    };
    std::vector<ChangeCall> changeCalls;
    std::vector<WindowHandle> verifyCalls;
};

class FakeSystemVersion : public SystemVersion {
public:
    OsVersionInfo version() override { return info; }
    DesktopOpenResult openSaverDesktop() override { return saverDesktop; }
    OsVersionInfo info{2, 4, 0};
    DesktopOpenResult saverDesktop = DesktopOpenResult::NotFound;
};

class FakeDesktopColor : public DesktopColor {
public:
    std::uint32_t backgroundColor() override {
        ++queries;
        return color;
    }
    std::uint32_t color = 0x3A6EA5;  // a desktop colour unlike black and unlike Qt's window grey
    int queries = 0;
};

class FakePlatform : public Platform {
public:
    Registry& registry() override { return fakeRegistry; }
    Screens& screens() override { return fakeScreens; }
    Windows& windows() override { return fakeWindows; }
    TempFolderService& tempFolder() override { return fakeTempFolder; }
    Dialogs& dialogs() override { return fakeDialogs; }
    EventPump& eventPump() override { return fakeEventPump; }
    ProcessPriority& processPriority() override { return fakePriority; }
    PasswordLibraries& passwordLibraries() override { return fakePasswords; }
    SystemVersion& systemVersion() override { return fakeVersion; }
    Collation& collation() override { return fakeCollation; }
    SoundOutput& soundOutput() override { return fakeSound; }
    Wallpaper& wallpaper() override { return fakeWallpaper; }
    Cursor& cursor() override { return fakeCursor; }
    DesktopSession& desktopSession() override { return fakeDesktop; }
    ForeignWindows& foreignWindows() override { return fakeForeignWindows; }
    DesktopColor& desktopColor() override { return fakeDesktopColor; }
    SaverInstanceLock& saverInstanceLock() override { return fakeSaverLock; }
    Clock& clock() override { return fakeClock; }
    ScreenOverlay& screenOverlay() override { return fakeOverlay; }

    FakeRegistry fakeRegistry;
    FakeScreens fakeScreens;
    FakeWindows fakeWindows;
    FakeTempFolder fakeTempFolder;
    FakeDialogs fakeDialogs;
    FakeEventPump fakeEventPump;
    FakeProcessPriority fakePriority;
    FakePasswordLibraries fakePasswords;
    FakeSystemVersion fakeVersion;
    FakeCollation fakeCollation;
    FakeSoundOutput fakeSound;
    FakeWallpaper fakeWallpaper;
    FakeCursor fakeCursor;
    FakeDesktopSession fakeDesktop;
    FakeForeignWindows fakeForeignWindows;
    FakeDesktopColor fakeDesktopColor;
    FakeSaverInstanceLock fakeSaverLock;
    FakeClock fakeClock;
    FakeScreenOverlay fakeOverlay;
};

}  // namespace moravin
