/*
 * Plays one waveform at a time through a single WavePlayer, and MIDI files through sequencers kept
 * by alias. An alias must be opened before it can be played, and stays taken until closeSequencer
 * removes it. Closing keeps the device's instrument in spareInstrument_, which the next open is
 * offered.
 */
#include "platform/linux/linux_sound_output.h"

#include "platform/linux/fluid_sequencer.h"
#include "platform/linux/wave_player.h"

#include <chrono>
#include <thread>

namespace moravin {

LinuxSoundOutput::LinuxSoundOutput(std::function<std::string()> soundFontSetting)
    : soundFontSetting_(std::move(soundFontSetting)) {}

LinuxSoundOutput::~LinuxSoundOutput() {
    // This has to be asked before the players are destroyed below; if none was playing, the wait
    // is skipped.
    bool sinkStopped = waveform_ && waveform_->playing();
    for (const auto& device : devices_) sinkStopped = sinkStopped || device.second->playing();
    devices_.clear();
    waveform_.reset();
    // Qt 6.4's PulseAudio backend can abort the process when it is torn down (at the end of
    // the program) while the server still answers a stream just stopped: give it a moment.
    if (sinkStopped) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

std::string LinuxSoundOutput::soundFont() const {
    std::string chosen = soundFontSetting_ ? soundFontSetting_() : std::string{};
    return chosen.empty() ? std::string(kDefaultSoundFont) : chosen;
}

SoundResult LinuxSoundOutput::playWaveform(const std::string& path) {
    if (!waveform_) waveform_ = std::make_unique<WavePlayer>();
    return waveform_->play(path);
}

void LinuxSoundOutput::stopWaveform() {
    if (waveform_) waveform_->stop();
}

SoundResult LinuxSoundOutput::openSequencer(const std::string& alias, const std::string& path) {
    if (devices_.count(alias)) return SoundResult::DuplicateAlias;
    SoundResult result = SoundResult::Ok;
    // The bank setting is looked up again for each open, so a change applies to the next device.
    // On failure result holds the reason and the alias stays free.
    auto device = FluidSequencer::open(path, spareInstrument_, soundFont(), result);
    if (!device) return result;
    devices_.emplace(alias, std::move(device));
    return SoundResult::Ok;
}

SoundResult LinuxSoundOutput::playSequencer(const std::string& alias, bool notify,
                                            WindowHandle notifyWindow) {
    auto it = devices_.find(alias);
    if (it == devices_.end()) return SoundResult::UnknownAlias;
    std::function<void()> whenDone;
    // The alias is captured by value, since the caller's string may be gone when the music ends.
    if (notify) whenDone = [this, alias, notifyWindow] { deliverNotice(alias, notifyWindow); };
    return it->second->play(std::move(whenDone));
}

SoundResult LinuxSoundOutput::closeSequencer(const std::string& alias) {
    auto it = devices_.find(alias);
    if (it == devices_.end()) return SoundResult::UnknownAlias;
    // The instrument must be taken out before erase destroys its device. It replaces an earlier
    // spare.
    spareInstrument_ = it->second->releaseInstrument();
    devices_.erase(it);
    return SoundResult::Ok;
}

}  // namespace moravin
