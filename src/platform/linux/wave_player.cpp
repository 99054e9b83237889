#include "platform/linux/wave_player.h"

#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/regular_file.h"

namespace moravin {

namespace {

constexpr std::size_t kMaxWaveFile = 256u << 20;
constexpr int kTrailingSilenceMs = 250;
// Stopping a sink drops what the sound server still holds, and the server may take the whole
// sound at once: the sink is released only when the sound has surely played, by the clock.
constexpr qint64 kReleaseMarginMs = 500;

std::uint32_t le(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

}  // namespace

SoundResult ReadSoundFile(const std::string& path, std::size_t limit, std::string& bytes) {
    // Never a plain open: a FIFO named as a sound would block the saver with the screen grabbed.
    switch (readRegularFile(path, limit, bytes)) {
        case FileOpenError::None:
            return SoundResult::Ok;
        case FileOpenError::TooLarge:
            return SoundResult::InvalidFile;
        case FileOpenError::Missing:
        case FileOpenError::NotRegular:
        case FileOpenError::Failed:
            break;
    }
    return SoundResult::FileNotFound;
}

std::optional<WaveSound> ParseWave(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return std::nullopt;
    std::size_t at = 12;
    bool haveFormat = false;
    unsigned tag = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0;
    while (at + 8 <= bytes.size()) {
        const std::string_view id = bytes.substr(at, 4);
        const std::size_t size = le(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        const std::size_t available = std::min(size, bytes.size() - body);
        if (id == "fmt ") {
            if (available < 16) return std::nullopt;
            tag = le(bytes, body, 2);
            channels = le(bytes, body + 2, 2);
            rate = le(bytes, body + 4, 4);
            blockAlign = le(bytes, body + 12, 2);
            bits = le(bytes, body + 14, 2);
            if (tag ==
                0xFFFE) {  // extensible: the encoding is the first two bytes of the sub-format
                if (available < 26) return std::nullopt;
                tag = le(bytes, body + 24, 2);
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat || channels < 1 || channels > 8 || rate < 1000 || rate > 384000)
                return std::nullopt;
            const bool pcm = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool floating = tag == 3 && bits == 32;
            if ((!pcm && !floating) || blockAlign != channels * bits / 8) return std::nullopt;
            const std::string_view data = bytes.substr(body, available - available % blockAlign);

            WaveSound sound;
            sound.format.setSampleRate(static_cast<int>(rate));
            sound.format.setChannelCount(static_cast<int>(channels));
            if (floating) {
                sound.format.setSampleFormat(QAudioFormat::Float);
            } else if (bits == 8) {
                sound.format.setSampleFormat(QAudioFormat::UInt8);
            } else if (bits == 16) {
                sound.format.setSampleFormat(QAudioFormat::Int16);
            } else {
                sound.format.setSampleFormat(QAudioFormat::Int32);
            }
            if (bits == 24) {
                // No 24-bit samples in QAudioFormat: each becomes the top three bytes of 32 bits.
                sound.samples.resize(static_cast<qsizetype>(data.size() / 3 * 4));
                char* out = sound.samples.data();
                for (std::size_t i = 0; i + 3 <= data.size(); i += 3, out += 4) {
                    out[0] = 0;
                    std::memcpy(out + 1, data.data() + i, 3);
                }
            } else {
                sound.samples = QByteArray(data.data(), static_cast<qsizetype>(data.size()));
            }
            return sound;
        }
        at = body + size + (size & 1u);
    }
    return std::nullopt;
}

WavePlayer::~WavePlayer() {
    stop();
}

SoundResult WavePlayer::play(const std::string& path) {
    stop();
    std::string bytes;
    if (const SoundResult read = ReadSoundFile(path, kMaxWaveFile, bytes); read != SoundResult::Ok)
        return read;
    std::optional<WaveSound> sound = ParseWave(bytes);
    if (!sound) return SoundResult::InvalidFile;
    bytes = {};

    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull() || !output.isFormatSupported(sound->format))
        return SoundResult::DeviceUnavailable;

    data_ = std::move(sound->samples);
    const char silence = sound->format.sampleFormat() == QAudioFormat::UInt8 ? '\x80' : '\0';
    data_.append(sound->format.bytesForDuration(kTrailingSilenceMs * 1000), silence);
    source_ = std::make_unique<QBuffer>(&data_);
    source_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(
        output, sound->format);  // no setBufferSize: see fluid_sequencer.cpp
    alive_ = std::make_shared<char>();
    QObject::connect(sink_.get(), &QAudioSink::stateChanged,
                     [this, alive = std::weak_ptr<char>(alive_)](QAudio::State state) {
                         // All data handed over: release the sink later, from the event loop.
                         if (state != QAudio::IdleState || !source_ || !source_->atEnd()) return;
                         const qint64 wait = std::max<qint64>(
                             0, playsForMs_ + kReleaseMarginMs - started_.elapsed());
                         QTimer::singleShot(static_cast<int>(wait), [this, alive] {
                             if (!alive.expired()) stop();
                         });
                     });
    playsForMs_ = sound->format.durationForBytes(
                      static_cast<qint32>(std::min<qsizetype>(data_.size(), INT32_MAX))) /
                  1000;
    started_.start();
    sink_->start(source_.get());
    if (sink_->error() == QAudio::OpenError) {
        stop();
        return SoundResult::DeviceUnavailable;
    }
    return SoundResult::Ok;
}

// Can be called at any time, also twice. The token goes first to void pending timers, and the
// signals are disconnected so that stopping does not call the handler. The sink is destroyed
// before the buffer it reads from, and the buffer before the bytes.
void WavePlayer::stop() {
    alive_.reset();
    if (sink_) {
        sink_->disconnect();
        sink_->stop();
    }
    sink_.reset();
    source_.reset();
    data_.clear();
}

}  // namespace moravin
