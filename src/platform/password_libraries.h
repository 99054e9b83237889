#pragma once
// Password libraries service: the system libraries that change and verify the screen-saver
// password. Absent on Linux, where the session's locker owns passwords.

#include <cstdint>
#include <functional>
#include <string>

namespace moravin {

using WindowHandle = std::uint64_t;

// "PwdChangePasswordA" of "mpr.dll": registry key name, owner window, two reserved zeros.
using PwdChangePasswordFn = std::function<int(const std::string& keyName, WindowHandle owner,
                                              std::uint32_t reserved1, std::uint32_t reserved2)>;
// "VerifyScreenSavePwd" of "password.cpl": true when the user gave the right password.
using VerifyScreenSavePwdFn = std::function<bool(WindowHandle owner)>;

class PasswordLibraries {
public:
    virtual ~PasswordLibraries() = default;
    // Empty when "mpr.dll" or its function cannot be loaded.
    virtual PwdChangePasswordFn loadPwdChangePassword() = 0;
    // Empty when "password.cpl" or its function cannot be loaded.
    virtual VerifyScreenSavePwdFn loadVerifyScreenSavePwd() = 0;
};

}  // namespace moravin
