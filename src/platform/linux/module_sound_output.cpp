/*
 * Forwards sound requests to players created by a separately loaded module. Only playWaveform and
 * openSequencer trigger the load; the other requests use the players if they are there. Notices
 * from the players are passed on to this object's own handler, so callers deal with one
 * SoundOutput throughout.
 */
#include "platform/linux/module_sound_output.h"

#include "platform/program_modules.h"

namespace moravin {

ModuleSoundOutput::ModuleSoundOutput(std::function<std::string()> soundFontSetting)
    : soundFontSetting_(std::move(soundFontSetting)) {}

ModuleSoundOutput::~ModuleSoundOutput() = default;

SoundOutput* ModuleSoundOutput::players() {
    if (!loadTried_) {
        // Set before the attempt, so a failed load is not repeated for every sound.
        loadTried_ = true;
        // The module receives a pointer to the member, which is declared before players_ and so
        // outlives them.
        if (auto* make =
                ProgramModuleFunction<SoundOutputFunction>(kSoundModule, kSoundOutputEntry))
            players_.reset(make(&soundFontSetting_));
        if (players_)
            players_->setNoticeHandler([this](const std::string& alias, WindowHandle window) {
                deliverNotice(alias, window);
            });
    }
    return players_.get();
}

SoundResult ModuleSoundOutput::playWaveform(const std::string& path) {
    SoundOutput* output = players();
    return output ? output->playWaveform(path) : SoundResult::DeviceUnavailable;
}

void ModuleSoundOutput::stopWaveform() {
    // Nothing plays before the first sound has loaded the players.
    if (players_) players_->stopWaveform();
}

SoundResult ModuleSoundOutput::openSequencer(const std::string& alias, const std::string& path) {
    SoundOutput* output = players();
    return output ? output->openSequencer(alias, path) : SoundResult::DeviceUnavailable;
}

SoundResult ModuleSoundOutput::playSequencer(const std::string& alias, bool notify,
                                             WindowHandle notifyWindow) {
    // Without players no alias can have been opened, so there is no reason to load the module
    // here.
    return players_ ? players_->playSequencer(alias, notify, notifyWindow)
                    : SoundResult::UnknownAlias;
}

SoundResult ModuleSoundOutput::closeSequencer(const std::string& alias) {
    return players_ ? players_->closeSequencer(alias) : SoundResult::UnknownAlias;
}

}  // namespace moravin
