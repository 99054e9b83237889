#pragma once
// The waveform player: a WAV file's samples played once on the default audio output through
// a QAudioSink, followed by a little silence so that stopping the sink at the end never cuts
// the last part of the sound off (QSoundEffect of Qt 6.4 loses the last tenth of a second).
// Lives on the user-interface thread; the sink is released once the sound has played.

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sound_output.h"

namespace moravin {

struct WaveSound {
    QAudioFormat format;
    QByteArray samples;  // interleaved, in format's sample format
};

// The sound of a WAV file's bytes: PCM of 8, 16, 24 (widened to 32) or 32 bits, or 32-bit
// float, plain or in the extensible layout. Nothing for other encodings or damaged headers;
// a data chunk cut short by the end of the file plays as far as it goes.
std::optional<WaveSound> ParseWave(std::string_view fileBytes);

// How a sound file that cannot be read as a whole of at most `limit` bytes is reported: one that
// cannot be opened, or is no regular file (a FIFO, a device, a folder), is FileNotFound; one
// larger than the limit is InvalidFile. Ok with the bytes otherwise.
SoundResult ReadSoundFile(const std::string& path, std::size_t limit, std::string& bytes);

class WavePlayer {
public:
    WavePlayer() = default;
    ~WavePlayer();
    WavePlayer(const WavePlayer&) = delete;
    WavePlayer& operator=(const WavePlayer&) = delete;

    // Ends what plays now, then starts the file.
    SoundResult play(const std::string& path);
    void stop();
    bool playing() const { return sink_ != nullptr; }

private:
    QByteArray data_;
    std::unique_ptr<QBuffer> source_;
    std::unique_ptr<QAudioSink> sink_;
    std::shared_ptr<char> alive_;
    QElapsedTimer started_;
    qint64 playsForMs_ = 0;  // the samples and the trailing silence  // one per sound: a pending
                             // end of an earlier one is void
};

}  // namespace moravin
