#pragma once
// The platform layer as one object: every service the shared code may use. main owns the
// Linux one; a test builds a fake one. Later services are added here in the same pattern.

#include "platform/clock.h"
#include "platform/collation.h"
#include "platform/cursor.h"
#include "platform/desktop_color.h"
#include "platform/desktop_session.h"
#include "platform/dialogs.h"
#include "platform/event_pump.h"
#include "platform/foreign_windows.h"
#include "platform/instance_lock.h"
#include "platform/password_libraries.h"
#include "platform/process_priority.h"
#include "platform/registry.h"
#include "platform/screen_overlay.h"
#include "platform/screens.h"
#include "platform/sound_output.h"
#include "platform/system_version.h"
#include "platform/temp_folder.h"
#include "platform/wallpaper.h"
#include "platform/windows.h"

namespace moravin {

class Platform {
public:
    virtual ~Platform() = default;
    virtual Registry& registry() = 0;
    virtual Screens& screens() = 0;
    virtual Windows& windows() = 0;
    virtual TempFolderService& tempFolder() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual EventPump& eventPump() = 0;
    virtual ProcessPriority& processPriority() = 0;
    virtual PasswordLibraries& passwordLibraries() = 0;
    virtual SystemVersion& systemVersion() = 0;
    virtual Collation& collation() = 0;
    virtual SoundOutput& soundOutput() = 0;
    virtual Wallpaper& wallpaper() = 0;
    virtual Cursor& cursor() = 0;
    virtual DesktopSession& desktopSession() = 0;
    virtual ForeignWindows& foreignWindows() = 0;
    virtual DesktopColor& desktopColor() = 0;
    virtual SaverInstanceLock& saverInstanceLock() = 0;
    virtual Clock& clock() = 0;
    virtual ScreenOverlay& screenOverlay() = 0;
};

}  // namespace moravin
