#include "settings/settings_store.h"

namespace moravin {

std::string SettingsStore::ReadSetting(std::string_view name, std::string_view defaultValue) {
    // Opening the parent creates it, as the registry class of the design did; the program's own
    // subkey is only opened.
    registry_.createKey(RegistryRoot::CurrentUser, kSettingsParentKey);
    if (!registry_.keyExists(RegistryRoot::CurrentUser, kProgramSettingsKey))
        return std::string(defaultValue);
    const auto value = registry_.readValue(RegistryRoot::CurrentUser, kProgramSettingsKey, name);
    if (!value) return std::string(defaultValue);
    if (value->type != RegType::String && value->type != RegType::ExpandString)
        throw RegistryReadError("Invalid data type for '" + std::string(name) + "'");
    return value->text;
}

namespace {

// Whether the value is stored as this text already. A start that changes nothing must leave
// the settings file as it was: no rewrite, no new modification time, and nothing to fail on a
// file the user made read-only.
bool storedAs(Registry& registry, RegistryRoot root, std::string_view keyPath,
              std::string_view name, std::string_view text) {
    const auto stored = registry.readValue(root, keyPath, name);
    return stored && stored->type == RegType::String && stored->text == text;
}

}  // namespace

void SettingsStore::WriteSetting(std::string_view name, std::string_view value) {
    if (storedAs(registry_, RegistryRoot::CurrentUser, kProgramSettingsKey, name, value)) return;
    registry_.writeValue(RegistryRoot::CurrentUser, kProgramSettingsKey, name,
                         RegValue::string(std::string(value)));
}

std::string SettingsStore::ReadRegistryValue(RegistryRoot root, std::string_view keyPath,
                                             std::string_view name, std::string_view defaultValue) {
    if (!registry_.keyExists(root, keyPath)) return {};
    const auto value = registry_.readValue(root, keyPath, name);
    if (!value) return std::string(defaultValue);
    switch (value->type) {
        case RegType::Dword:
            return std::to_string(value->dword);
        case RegType::String:
        case RegType::ExpandString:
            return value->text;
        case RegType::Other:
            return {};  // binary data has no text; callers treat it as unset
    }
    return {};
}

void SettingsStore::WriteRegistryString(RegistryRoot root, std::string_view keyPath,
                                        std::string_view name, std::string_view value) {
    if (!registry_.createKey(root, keyPath)) return;
    if (storedAs(registry_, root, keyPath, name, value)) return;
    registry_.writeValue(root, keyPath, name, RegValue::string(std::string(value)));
}

}  // namespace moravin
