/*
 * Builds the Linux platform's services in dependency order: the message target first, then the
 * settings hives, then sound. The registry's warning callback goes through messages_, so messages_
 * must point at its final target before FileRegistry is created. Sound gets a lookup into the
 * registry rather than a value, so the setting is read when asked for.
 */
#include "platform/linux/linux_platform.h"

#include <iostream>

namespace moravin {

LinuxPlatform::LinuxPlatform(const std::string& executableDir, MessageOutput messages) {
    if (messages != MessageOutput::Boxes) {
        standardError_ = std::make_unique<StandardErrorMessages>(
            messages == MessageOutput::StandardError ? nullptr : &dialogs_, std::cerr);
        messages_ = standardError_.get();
    }
    const HivePaths paths = defaultHivePaths(executableDir);
    registry_ = std::make_unique<FileRegistry>(
        paths.user, paths.machine, [this](const std::string& message) {
            messages_->messageBox(message, "Moravin Image Screen Saver", MessageButtons::Ok,
                                  MessageIcon::Warning);
        });
    // The instrument bank for MIDI sounds: "SoundFont" among the program's settings, if set.
    sound_ = std::make_unique<ModuleSoundOutput>([this]() -> std::string {
        const auto value = registry_->readValue(
            RegistryRoot::CurrentUser, "Software\\VB and VBA Program Settings\\Tavrin\\Moravin",
            "SoundFont");
        // A missing, Dword or Other value counts as unset; the empty string then selects
        // kDefaultSoundFont.
        return value && value->type != RegType::Dword && value->type != RegType::Other
                   ? value->text
                   : std::string{};
    });
}

}  // namespace moravin
