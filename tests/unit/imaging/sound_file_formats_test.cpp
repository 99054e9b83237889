// The sound files the real output reads itself: WAV headers and samples, and the MIDI data
// inside plain and RIFF MIDI files. Files come from anywhere, so damaged headers matter most.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/linux/fluid_sequencer.h"
#include "platform/linux/wave_player.h"

namespace moravin {
namespace {

// Writes the lowest byte first, so le(0x1234, 2) gives 34 12. More than 4 bytes would shift a
// 32-bit value by its full width, which is undefined.
std::string le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
    return out;
}

// The size field takes declared as given, so a test can claim a length the data does not have. The
// pad byte depends on the real length and is not counted: "odd" with 3 declared takes 4 + 4 + 3 +
// 1 = 12 bytes.
std::string chunk(const std::string& id, const std::string& data, std::uint32_t declared) {
    return id + le(declared, 4) + data + (data.size() % 2 ? std::string(1, '\0') : std::string());
}
std::string chunk(const std::string& id, const std::string& data) {
    return chunk(id, data, static_cast<std::uint32_t>(data.size()));
}

// The size counts the form and the chunks but not the 8 bytes of "RIFF" and the size itself.
std::string riff(const std::string& form, const std::string& chunks) {
    return "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + form + chunks;
}

// The block size is passed in, not worked out from channels and bits, so that a test can give one
// that contradicts them.
std::string fmt(unsigned tag, unsigned channels, unsigned rate, unsigned bits, unsigned align) {
    return chunk("fmt ", le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) +
                             le(align, 2) + le(bits, 2));
}

TEST(ParseWave, SampleFormatsAndLayouts) {
    const std::string pcm16 = le(0x1234, 2) + le(0xfedc, 2);
    auto sound = ParseWave(
        riff("WAVE", chunk("LIST", "odd") + fmt(1, 2, 22050, 16, 4) + chunk("data", pcm16)));
    // ASSERT ends the test here, because the next lines dereference the result.
    ASSERT_TRUE(sound) << "a chunk of odd size before the format";
    EXPECT_EQ(sound->format.sampleRate(), 22050);
    EXPECT_EQ(sound->format.channelCount(), 2);
    EXPECT_EQ(sound->format.sampleFormat(), QAudioFormat::Int16);
    EXPECT_EQ(sound->samples, QByteArray::fromStdString(pcm16));

    sound =
        ParseWave(riff("WAVE", fmt(1, 1, 8000, 24, 3) + chunk("data", "\x01\x02\x03\x04\x05\x06")));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->format.sampleFormat(), QAudioFormat::Int32);
    // Each sample gains a zero low byte: 01 02 03 becomes 00 01 02 03, that is 0x030201 becomes
    // 0x03020100. The length is explicit because the literal starts with a NUL.
    EXPECT_EQ(sound->samples, QByteArray("\0\x01\x02\x03\0\x04\x05\x06", 8))
        << "24 bits widened to the top of 32";

    // Extensible layout naming float samples; 8-bit samples are unsigned.
    const std::string extensible =
        chunk("fmt ", le(0xFFFE, 2) + le(1, 2) + le(8000, 4) + le(32000, 4) + le(4, 2) + le(32, 2) +
                          le(22, 2) + le(32, 2) + le(4, 4) + le(3, 2) + std::string(14, 'x'));
    // The real format is the 3 after the channel mask; the 14 filler bytes behind it do not stop
    // the file from being accepted.
    sound = ParseWave(riff("WAVE", extensible + chunk("data", std::string(8, '\0'))));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->format.sampleFormat(), QAudioFormat::Float);
    sound = ParseWave(riff("WAVE", fmt(1, 1, 8000, 8, 1) + chunk("data", "\x80\x81")));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->format.sampleFormat(), QAudioFormat::UInt8);
}

TEST(ParseWave, DamagedOrForeignFilesAreRefusedAndShortDataPlaysWhatIsThere) {
    const std::string data = chunk("data", std::string(8, '\1'));
    const struct {
        const char* why;
        std::string file;
    } refused[] = {
        {"ADPCM", riff("WAVE", fmt(2, 1, 8000, 4, 256) + data)},
        {"block size that does not fit the samples", riff("WAVE", fmt(1, 2, 8000, 16, 2) + data)},
        {"no channels", riff("WAVE", fmt(1, 0, 8000, 16, 0) + data)},
        {"absurd rate", riff("WAVE", fmt(1, 1, 5, 16, 2) + data)},
        {"data before the format", riff("WAVE", data + fmt(1, 1, 8000, 16, 2))},
        {"format chunk cut short", riff("WAVE", chunk("fmt ", "\1\0\1\0"))},
        {"no data chunk", riff("WAVE", fmt(1, 1, 8000, 16, 2))},
        {"a MIDI file", riff("RMID", fmt(1, 1, 8000, 16, 2) + data)},
        {"empty", ""},
    };
    for (const auto& c : refused) EXPECT_FALSE(ParseWave(c.file)) << c.why;

    // The data chunk claims more than the file holds, and ends inside a sample frame.
    auto sound = ParseWave(riff("WAVE", fmt(1, 1, 8000, 16, 2)) + "data" + le(1000, 4) + "abcde");
    ASSERT_TRUE(sound);
    // Of 1000 bytes claimed 5 are there, and with 2-byte frames 4 remain. The chunk was appended
    // after riff() had set its size, so ParseWave must read beyond the RIFF size to find it.
    EXPECT_EQ(sound->samples, QByteArray("abcd"));
}

TEST(StandardMidiData, PlainAndRiffMidi) {
    // The length 14 keeps the NULs inside the header. The bare "MTrk" has no length or events, yet
    // the data is expected back whole.
    const std::string smf = std::string("MThd\0\0\0\6\0\0\0\1\1\xe0", 14) + "MTrk";
    // Hides the outer riff() so that the RIFF size can be declared falsely as well.
    auto riff = [](const std::string& form, const std::string& chunks, std::uint32_t declared) {
        return "RIFF" + le(declared, 4) + form + chunks;
    };
    const std::string info = chunk("LIST", "INFOabc", 7);
    const std::string data = chunk("data", smf, static_cast<std::uint32_t>(smf.size()));
    const std::string body = info + data;
    // 4 for the form, 16 for the padded LIST chunk and 26 for the data chunk: 46.
    const std::uint32_t size = static_cast<std::uint32_t>(4 + body.size());

    EXPECT_EQ(StandardMidiData(smf), smf);
    EXPECT_EQ(StandardMidiData(riff("RMID", body, size)), smf) << "data after an odd-sized chunk";
    EXPECT_EQ(StandardMidiData(riff("WAVE", body, size)), "");
    // The data starts at byte 36, and 36 + 0xfffffff0 wraps to 20 in 32 bits, so an end computed
    // that way would seem to lie inside the file.
    EXPECT_EQ(StandardMidiData(riff("RMID", info + chunk("data", smf, 0xfffffff0u), size)), "")
        << "a chunk larger than its file";
    EXPECT_EQ(StandardMidiData(riff("RMID", info + chunk("data", "RIFFnotmidi...", 14), size)), "");
    // 8 bytes cover the form and the LIST id alone.
    EXPECT_EQ(StandardMidiData(riff("RMID", body, 8)), "")
        << "the RIFF size ends before the data chunk";
    EXPECT_EQ(StandardMidiData("MThd"), "");
}

}  // namespace
}  // namespace moravin
