/*
 * Answers sound requests from the files on disk and its own state, without making a sound. A
 * request checks the possible failures in a fixed order, starts or opens something only when none
 * applies, and is logged whatever its result. A sequencer device has to be opened under an alias
 * before it can be played, finished or closed; finishing one adds no log entry.
 */
#include "platform/fake/fake_sound_output.h"

#include <unistd.h>

#include "platform/regular_file.h"

namespace moravin {

namespace {

// The first bytes of the file, or nothing when it cannot be read. Opened as the real output
// opens sounds, so a FIFO given as a sound is unreadable here too, never a hang.
std::string head(const std::string& path, std::size_t count) {
    const RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) return {};
    std::string bytes(count, '\0');
    const ssize_t got = ::read(file.fd(), bytes.data(), count);
    // A failed read gives -1 and counts as no bytes. A file shorter than count gives a shorter
    // string, so callers check the size.
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

bool readable(const std::string& path) {
    return isReadableRegularFile(path);
}

}  // namespace

SoundResult FakeSoundOutput::playWaveform(const std::string& path) {
    // Cleared before the checks, so a sound that fails to play still ends the one heard before.
    waveformPlaying.clear();
    SoundResult result = SoundResult::Ok;
    const std::string bytes = head(path, 12);
    if (!readable(path))
        result = SoundResult::FileNotFound;
    else if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 ||
             bytes.compare(8, 4, "WAVE") != 0)
        result = SoundResult::InvalidFile;
    else if (!deviceAvailable)
        result = SoundResult::DeviceUnavailable;
    else
        waveformPlaying = path;
    log.push_back({SoundLogEntry::Kind::PlayWaveform, {}, path, false, 0, result});
    return result;
}

void FakeSoundOutput::stopWaveform() {
    waveformPlaying.clear();
    log.push_back({SoundLogEntry::Kind::StopWaveform, {}, {}, false, 0, SoundResult::Ok});
}

SoundResult FakeSoundOutput::openSequencer(const std::string& alias, const std::string& path) {
    SoundResult result = SoundResult::Ok;
    const std::string bytes = head(path, 12);
    // The size test must come before the compare at offset 8, which throws when the string is
    // shorter than that.
    const bool midi = bytes.compare(0, 4, "MThd") == 0 ||
                      (bytes.size() == 12 && bytes.compare(0, 4, "RIFF") == 0 &&
                       bytes.compare(8, 4, "RMID") == 0);
    // A taken alias is refused before the file matters, and the device already open under it stays
    // as it was.
    if (devices.count(alias))
        result = SoundResult::DuplicateAlias;
    else if (!readable(path))
        result = SoundResult::FileNotFound;
    else if (!midi)
        result = SoundResult::InvalidFile;
    else
        devices[alias] = Device{path};
    log.push_back({SoundLogEntry::Kind::OpenSequencer, alias, path, false, 0, result});
    return result;
}

SoundResult FakeSoundOutput::playSequencer(const std::string& alias, bool notify,
                                           WindowHandle notifyWindow) {
    SoundResult result = SoundResult::Ok;
    // A successful play replaces everything in the entry but its path, so playing again drops the
    // notice settings of the earlier play.
    auto it = devices.find(alias);
    if (it == devices.end())
        result = SoundResult::UnknownAlias;
    else if (!deviceAvailable)
        result = SoundResult::DeviceUnavailable;
    else
        it->second = Device{it->second.path, true, notify, notifyWindow};
    log.push_back({SoundLogEntry::Kind::PlaySequencer, alias, {}, notify, notifyWindow, result});
    return result;
}

SoundResult FakeSoundOutput::closeSequencer(const std::string& alias) {
    // Closing a device that is still playing delivers no notice.
    const SoundResult result = devices.erase(alias) ? SoundResult::Ok : SoundResult::UnknownAlias;
    log.push_back({SoundLogEntry::Kind::CloseSequencer, alias, {}, false, 0, result});
    return result;
}

void FakeSoundOutput::finishSequencer(const std::string& alias) {
    auto it = devices.find(alias);
    if (it == devices.end() || !it->second.playing) return;
    it->second.playing = false;
    if (it->second.notify) deliverNotice(alias, it->second.notifyWindow);
}

}  // namespace moravin
