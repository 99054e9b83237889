#include "platform/linux/linux_sound_output.h"

#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <fstream>

#include "platform/linux/fluid_sequencer.h"

namespace moravin {

namespace {

// FileNotFound, InvalidFile or Ok by the file's RIFF header; QSoundEffect itself reports a
// bad file only later and only as a status.
SoundResult checkWaveFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return SoundResult::FileNotFound;
    char header[12] = {};
    in.read(header, sizeof header);
    if (in.gcount() != sizeof header || std::string_view(header, 4) != "RIFF" ||
        std::string_view(header + 8, 4) != "WAVE")
        return SoundResult::InvalidFile;
    return SoundResult::Ok;
}

}  // namespace

LinuxSoundOutput::LinuxSoundOutput(std::function<std::string()> soundFontSetting)
    : soundFontSetting_(std::move(soundFontSetting)) {}

LinuxSoundOutput::~LinuxSoundOutput() = default;

std::string LinuxSoundOutput::soundFont() const {
    std::string chosen = soundFontSetting_ ? soundFontSetting_() : std::string{};
    return chosen.empty() ? std::string(kDefaultSoundFont) : chosen;
}

SoundResult LinuxSoundOutput::playWaveform(const std::string& path) {
    stopWaveform();
    const SoundResult check = checkWaveFile(path);
    if (check != SoundResult::Ok) return check;
    if (QMediaDevices::defaultAudioOutput().isNull()) return SoundResult::DeviceUnavailable;
    // A fresh effect per sound: changing the source of a playing one is not reliable.
    waveform_ = std::make_unique<QSoundEffect>();
    waveform_->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    waveform_->play();  // deferred by Qt until the file is loaded
    return SoundResult::Ok;
}

void LinuxSoundOutput::stopWaveform() {
    if (waveform_) waveform_->stop();
    waveform_.reset();
}

SoundResult LinuxSoundOutput::openSequencer(const std::string& alias, const std::string& path) {
    if (devices_.count(alias)) return SoundResult::DuplicateAlias;
    SoundResult result = SoundResult::Ok;
    auto device = FluidSequencer::open(path, soundFont(), result);
    if (!device) return result;
    devices_.emplace(alias, std::move(device));
    return SoundResult::Ok;
}

SoundResult LinuxSoundOutput::playSequencer(const std::string& alias, bool notify, WindowHandle notifyWindow) {
    auto it = devices_.find(alias);
    if (it == devices_.end()) return SoundResult::UnknownAlias;
    std::function<void()> whenDone;
    if (notify) whenDone = [this, alias, notifyWindow] { deliverNotice(alias, notifyWindow); };
    return it->second->play(std::move(whenDone));
}

SoundResult LinuxSoundOutput::closeSequencer(const std::string& alias) {
    return devices_.erase(alias) ? SoundResult::Ok : SoundResult::UnknownAlias;
}

}  // namespace moravin
