#include "platform/linux/fluid_sequencer.h"

#include <QAudioFormat>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMetaObject>

#include <fluidsynth.h>

#include "platform/linux/midi_level.h"
#include "platform/linux/wave_player.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace moravin {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kBytesPerFrame = 4;             // 16-bit stereo
constexpr int kTailFrames = 5 * kSampleRate;  // at most this long for held notes to fade
constexpr int kTrailingSilenceFrames = kSampleRate / 4;
constexpr std::size_t kMaxMidiFile = 16u << 20;  // real MIDI files are a few hundred kilobytes
// An instrument bank is one RIFF form: its 32-bit size bounds the file.
constexpr std::uint64_t kMaxSoundFont = (std::uint64_t{1} << 32) + 8;

std::uint32_t le32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// fluidsynth reports every missing preset and unknown event on stderr; errors only.
void quietLog(int, const char*, void*) {}

void silenceInformationalLogs() {
    static const bool done = [] {
        fluid_set_log_function(FLUID_WARN, quietLog, nullptr);
        fluid_set_log_function(FLUID_INFO, quietLog, nullptr);
        fluid_set_log_function(FLUID_DBG, quietLog, nullptr);
        return true;
    }();
    (void)done;
}

}  // namespace

std::string_view StandardMidiData(std::string_view bytes) {
    if (bytes.size() >= 14 && bytes.substr(0, 4) == "MThd") return bytes;
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "RMID")
        return {};
    // RIFF chunks: 4-byte id, 4-byte little-endian size, data padded to an even length.
    const std::size_t end = std::min<std::size_t>(bytes.size(), std::size_t{8} + le32(bytes, 4));
    std::size_t at = 12;
    while (at + 8 <= end) {
        const std::uint32_t size = le32(bytes, at + 4);
        if (size > end - (at + 8)) return {};
        if (bytes.substr(at, 4) == "data") {
            std::string_view data = bytes.substr(at + 8, size);
            return data.size() >= 14 && data.substr(0, 4) == "MThd" ? data : std::string_view{};
        }
        at += 8 + std::size_t{size} + (size & 1u);
    }
    return {};
}

// The sink's source: renders the synthesizer on demand. After the music it renders until the
// last notes have faded (or a few seconds have passed), then reports the end once and
// delivers no more data.
class SynthStream : public QIODevice {
public:
    SynthStream(fluid_synth_t* synth, fluid_player_t* player, std::function<void()> atEnd)
        : synth_(synth), player_(player), atEnd_(std::move(atEnd)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return ended_ ? 0 : qint64{kSampleRate} * kBytesPerFrame;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        int frames = static_cast<int>(std::min<qint64>(maxSize / kBytesPerFrame, kSampleRate));
        if (ended_ || frames <= 0) return 0;
        // The player itself reports its end only seconds after the last event: the music is
        // over at the last tick, and the sound once the released notes have faded.
        const int totalTicks = fluid_player_get_total_ticks(player_);
        const bool musicOver =
            fluid_player_get_status(player_) != FLUID_PLAYER_PLAYING ||
            (totalTicks > 0 && fluid_player_get_current_tick(player_) >= totalTicks);
        if (musicOver) {
            // Silence after the last note, so that stopping the sink at the end cuts nothing off.
            if (!silent_ && fluid_synth_get_active_voice_count(synth_) == 0) {
                silent_ = true;
                tailLeft_ = std::min(tailLeft_, kTrailingSilenceFrames);
            }
            frames = std::min(frames, tailLeft_);
            tailLeft_ -= frames;
            if (frames == 0) {
                ended_ = true;
                // Reported from the event loop, not from inside the sink's read: the receiver may
                // close the device, which destroys this stream.
                QMetaObject::invokeMethod(QCoreApplication::instance(), atEnd_,
                                          Qt::QueuedConnection);
                return 0;
            }
        }
        rendered_.resize(std::size_t(frames) * 2);
        fluid_synth_write_float(synth_, frames, rendered_.data(), 0, 2, rendered_.data(), 1, 2);
        samples_.resize(rendered_.size());
        level_.apply(rendered_, samples_);
        std::memcpy(data, samples_.data(), samples_.size() * sizeof(std::int16_t));
        return qint64{frames} * kBytesPerFrame;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    fluid_synth_t* synth_;
    fluid_player_t* player_;
    std::function<void()> atEnd_;
    int tailLeft_ = kTailFrames;
    std::vector<float> rendered_;
    std::vector<std::int16_t> samples_;
    MidiLevel level_{kSampleRate};
    bool silent_ = false;
    bool ended_ = false;
};

std::unique_ptr<FluidInstrument> FluidInstrument::load(const std::string& bank) {
    if (bank.empty()) return nullptr;
    silenceInformationalLogs();
    std::unique_ptr<FluidInstrument> instrument(new FluidInstrument);
    instrument->bank_ = bank;
    instrument->settings_ = new_fluid_settings();
    if (!instrument->settings_) return nullptr;
    fluid_settings_setnum(instrument->settings_, "synth.sample-rate", kSampleRate);
    fluid_settings_setstr(instrument->settings_, "player.timing-source", "sample");
    fluid_settings_setint(instrument->settings_, "synth.lock-memory", 0);
    // The bank is read whole while loading, so the descriptor opened below is all it needs.
    fluid_settings_setint(instrument->settings_, "synth.dynamic-sample-loading", 0);
    instrument->synth_ = new_fluid_synth(instrument->settings_);
    if (!instrument->synth_) return nullptr;
    // The bank is a setting the user may point anywhere: it is opened here, without blocking and
    // as a regular file only, and the library reads that very file through the descriptor's
    // name, so a FIFO or a device named as the bank never reaches the library's own open.
    const RegularFile file = RegularFile::open(bank);
    if (!file.isOpen() || file.size() > kMaxSoundFont) return nullptr;
    const std::string opened = "/proc/self/fd/" + std::to_string(file.fd());
    if (fluid_synth_sfload(instrument->synth_, opened.c_str(), 1) == FLUID_FAILED) return nullptr;
    return instrument;
}

FluidInstrument::~FluidInstrument() {
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

std::unique_ptr<FluidSequencer> FluidSequencer::open(const std::string& path,
                                                     std::unique_ptr<FluidInstrument>& spare,
                                                     const std::string& bank, SoundResult& result) {
    std::string bytes;
    result = ReadSoundFile(path, kMaxMidiFile, bytes);
    if (result != SoundResult::Ok) return nullptr;
    const std::string_view midi = StandardMidiData(bytes);
    if (midi.empty()) {
        result = SoundResult::InvalidFile;
        return nullptr;
    }
    if (!spare || spare->bank() != bank) spare = FluidInstrument::load(bank);
    if (!spare) {
        result = SoundResult::DeviceUnavailable;
        return nullptr;
    }
    std::unique_ptr<FluidSequencer> device(new FluidSequencer);
    device->midi_.assign(midi);
    device->instrument_ = std::move(spare);
    device->synth_ = device->instrument_->synth();
    result = SoundResult::Ok;
    return device;
}

FluidSequencer::~FluidSequencer() {
    stop();
}

std::unique_ptr<FluidInstrument> FluidSequencer::releaseInstrument() {
    stop();
    synth_ = nullptr;
    return std::move(instrument_);
}

void FluidSequencer::startPlayer() {
    player_ = new_fluid_player(synth_);
    if (player_ && fluid_player_add_mem(player_, midi_.data(), midi_.size()) == FLUID_OK &&
        fluid_player_play(player_) == FLUID_OK)
        return;
    releasePlayer();
}

void FluidSequencer::releasePlayer() {
    if (!player_) return;
    fluid_player_stop(player_);
    delete_fluid_player(player_);
    player_ = nullptr;
}

SoundResult FluidSequencer::play(std::function<void()> whenDone) {
    stop();
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) return SoundResult::DeviceUnavailable;
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!output.isFormatSupported(format)) return SoundResult::DeviceUnavailable;

    startPlayer();
    if (!player_) return SoundResult::InvalidFile;
    whenDone_ = std::move(whenDone);
    // The end is reported only to the device still alive and still playing that run.
    alive_ = std::make_shared<char>();
    stream_ =
        std::make_unique<SynthStream>(synth_, player_, [this, alive = std::weak_ptr<char>(alive_)] {
            if (alive.expired() || !whenDone_) return;
            auto done = std::move(whenDone_);
            whenDone_ = nullptr;
            done();
        });
    sink_ = std::make_unique<QAudioSink>(output, format);
    // No setBufferSize: with Qt 6.4's PulseAudio backend it races with the server's replies
    // and can abort the process when the sink is stopped soon after.
    sink_->start(stream_.get());
    if (sink_->error() == QAudio::OpenError) {
        stop();
        return SoundResult::DeviceUnavailable;
    }
    return SoundResult::Ok;
}

void FluidSequencer::stop() {
    if (sink_) sink_->stop();
    sink_.reset();
    stream_.reset();
    alive_.reset();
    whenDone_ = nullptr;
    releasePlayer();
    if (synth_) fluid_synth_system_reset(synth_);
}

}  // namespace moravin
