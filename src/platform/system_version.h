#pragma once
// System version service: platform id and version, and the secure screen-saver desktop.

namespace moravin {

struct OsVersionInfo {
    int platformId = 0;  // 2 = NT family
    int major = 0;
    int minor = 0;
};

enum class DesktopOpenResult { Opened, AccessDenied, NotFound };

class SystemVersion {
public:
    virtual ~SystemVersion() = default;
    virtual OsVersionInfo version() = 0;
    // Opening the desktop named "screen-saver": access is denied while a saver runs there.
    virtual DesktopOpenResult openSaverDesktop() = 0;
};

}  // namespace moravin
