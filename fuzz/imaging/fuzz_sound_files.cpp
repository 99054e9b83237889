// Arbitrary bytes as a WAV file and as a MIDI file, through the readers of the sound output.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/linux/fluid_sequencer.h"
#include "platform/linux/wave_player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto sound = moravin::ParseWave(bytes)) {
        // The samples handed to the output are whole frames of the declared format.
        const int frame = sound->format.bytesPerFrame();
        if (frame <= 0 || sound->samples.size() % frame != 0) __builtin_trap();
    }
    const std::string_view midi = moravin::StandardMidiData(bytes);
    if (!midi.empty() &&
        (midi.data() < bytes.data() || midi.data() + midi.size() > bytes.data() + bytes.size()))
        __builtin_trap();
    return 0;
}
