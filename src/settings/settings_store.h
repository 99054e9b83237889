#pragma once
// The settings store: the program's own values under HKEY_CURRENT_USER
// "Software\VB and VBA Program Settings\Tavrin\Moravin", and any other registry value.
// Every call goes to the registry; nothing is cached.

#include <string>
#include <string_view>

#include "platform/registry.h"

namespace moravin {

inline constexpr const char* kSettingsParentKey = "Software\\VB and VBA Program Settings";
inline constexpr const char* kSettingsSubkey = "Tavrin\\Moravin";
inline constexpr const char* kProgramSettingsKey =
    "Software\\VB and VBA Program Settings\\Tavrin\\Moravin";
inline constexpr const char* kDesktopKey = "Control Panel\\Desktop";

class SettingsStore {
public:
    explicit SettingsStore(Registry& registry) : registry_(registry) {}

    // The stored text or the default. A value of a type other than text raises
    // RegistryReadError naming it.
    std::string ReadSetting(std::string_view name, std::string_view defaultValue);
    // Stores the text as REG_SZ; raises RegistryWriteError naming the value on failure. A value
    // stored as that text already is left alone: the store is written only when a value changes.
    void WriteSetting(std::string_view name, std::string_view value);
    // Any registry value as text: a REG_DWORD as its decimal text; empty when the key is missing.
    std::string ReadRegistryValue(RegistryRoot root, std::string_view keyPath,
                                  std::string_view name, std::string_view defaultValue);
    // Stores the text as REG_SZ, when it changes; does nothing when the key cannot be created.
    void WriteRegistryString(RegistryRoot root, std::string_view keyPath, std::string_view name,
                             std::string_view value);

private:
    Registry& registry_;
};

}  // namespace moravin
