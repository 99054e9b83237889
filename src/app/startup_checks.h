#pragma once
// The start-up checks: decide the run mode from the command line, refuse pointless second
// starts, and set the process-wide start-up values.

#include <string>
#include <vector>

#include "platform/platform.h"
#include "settings/process_state.h"
#include "settings/settings_store.h"

namespace moravin {

struct StartupContext {
    Platform& platform;
    SettingsStore& store;
    StartupValues& values;
    RandomGenerator& random;
};

inline constexpr const char* kMissingInstallMessage =
    "Moravin cannot find the path where its support files are installed.  You will need to rerun "
    "the "
    "program setup.  The screen saver cannot run until you do.";
inline constexpr const char* kOldSystemMessage =
    "This program requires Win95, Win98 or WinNT 4.0 or greater.  Program cannot run.";

inline constexpr const char* kSaverClass = "TLumoSaverForm";
inline constexpr const char* kSaverTitle = "LumoSaverForm";
inline constexpr const char* kSaverClosingTitle = "Lumo SaverForm";
inline constexpr const char* kConfigClass = "TConfig";
inline constexpr const char* kPreviewClass = "TLumoScrForm";
inline constexpr const char* kPreviewTitle = "LumoScrForm";

// arguments excludes the program name. True when the program goes on in values.RunMode.
bool RunStartupChecks(StartupContext& ctx, const std::vector<std::string>& arguments);

bool IsSaverOnSecureDesktop(StartupContext& ctx);
void ReadOsVersion(StartupContext& ctx);
void MeasureColorDepth(StartupContext& ctx);
void ChooseQueueFile(StartupContext& ctx);
// "untitled.qu3" in the installation folder when that folder is the user's own, else in the
// user's data folder.
std::string DefaultQueueFile(StartupContext& ctx);
// Whether an installation folder serves every user, so that no one writes there: one that
// another user owns, or one under /usr, which stays read-only even to root (a package's files
// there are removed with it, and anything written beside them would be left behind).
bool IsSharedInstallation(const std::string& folder, unsigned owner, unsigned user);

// The first two characters of the first argument, upper-cased; "/C" without arguments.
std::string CommandSwitch(const std::vector<std::string>& arguments);
// Whether a switch starts one of the four modes; any other ends the program silently.
bool IsModeSwitch(const std::string& commandSwitch);
// A window handle in decimal, or false.
bool ParseWindowHandle(const std::string& text, WindowHandle& handle);

}  // namespace moravin
