#include "imaging/dissolve.h"

#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "imaging/effect_choice.h"

// One clone per instruction set; the loader picks the best for this processor. The build
// targets baseline x86-64, whose SSE2 clone already blends 16 bytes per operation.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define MORAVIN_BLEND_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef MORAVIN_BLEND_CLONES
#define MORAVIN_BLEND_CLONES
#endif

namespace moravin {

namespace {

// Sixteen 16-bit lanes: 32 bytes of pixel memory, two bytes per lane.
using Lanes = std::uint16_t __attribute__((vector_size(32)));

// Above this size the shown picture does not stay in the caches anyway: stores bypass them,
// which saves reading every destination line before it is overwritten.
constexpr std::size_t kStreamingBytes = std::size_t(4) << 20;

inline void BlendByte(std::uint8_t* shown, const std::uint8_t* old, const std::uint8_t* fresh,
                      std::size_t i, std::uint16_t wOld, std::uint16_t wNew) {
    shown[i] = static_cast<std::uint8_t>((old[i] * wOld + fresh[i] * wNew) >> 5);
}

}  // namespace

int DissolveStepCount(int effectDelay) {
    const int root = RoundHalfEven(std::sqrt(double(effectDelay < 0 ? 0 : effectDelay)));
    if (root == 0) return 8;
    if (root == 1) return 16;
    return 32;
}

int DissolveWeight(int step, int stepCount) {
    return stepCount <= 0 ? 32 : 32 * step / stepCount;
}

MORAVIN_BLEND_CLONES
void DissolveBlend(std::uint8_t* shown, const std::uint8_t* old, const std::uint8_t* fresh,
                   std::size_t bytes, int weight) {
    const auto wNew = static_cast<std::uint16_t>(weight);
    const auto wOld = static_cast<std::uint16_t>(32 - weight);
    std::size_t i = 0;
    auto blend = [&](std::size_t at, Lanes& blended) {
        Lanes a, b;
        std::memcpy(&a, old + at, sizeof a);
        std::memcpy(&b, fresh + at, sizeof b);
        // The low byte of every lane (mask 0x00FF) and the high byte (0xFF00, moved down).
        const Lanes low = (a & 0xFF) * wOld + (b & 0xFF) * wNew;
        const Lanes high = (a >> 8) * wOld + (b >> 8) * wNew;
        blended = (low >> 5) | ((high << 3) & 0xFF00);
    };
#if defined(__x86_64__)
    if (bytes >= kStreamingBytes) {
        // Streaming stores need 16-byte aligned targets.
        for (; i < bytes && (reinterpret_cast<std::uintptr_t>(shown + i) & 15u) != 0; ++i)
            BlendByte(shown, old, fresh, i, wOld, wNew);
        for (; i + sizeof(Lanes) <= bytes; i += sizeof(Lanes)) {
            Lanes blended;
            blend(i, blended);
            __m128i halves[2];
            std::memcpy(halves, &blended, sizeof halves);
            _mm_stream_si128(reinterpret_cast<__m128i*>(shown + i), halves[0]);
            _mm_stream_si128(reinterpret_cast<__m128i*>(shown + i + 16), halves[1]);
        }
        _mm_sfence();
    }
#endif
    for (; i + sizeof(Lanes) <= bytes; i += sizeof(Lanes)) {
        Lanes blended;
        blend(i, blended);
        std::memcpy(shown + i, &blended, sizeof blended);
    }
    // The tail, shorter than one vector, a word at a time with the same two masks.
    for (; i + 4 <= bytes; i += 4) {
        std::uint32_t a, b;
        std::memcpy(&a, old + i, 4);
        std::memcpy(&b, fresh + i, 4);
        const std::uint32_t low = ((a & 0x00FF00FFu) * wOld + (b & 0x00FF00FFu) * wNew) >> 5;
        const std::uint32_t high =
            (((a & 0xFF00FF00u) >> 8) * wOld + ((b & 0xFF00FF00u) >> 8) * wNew) >> 5;
        const std::uint32_t blended = (low & 0x00FF00FFu) | ((high & 0x00FF00FFu) << 8);
        std::memcpy(shown + i, &blended, 4);
    }
    for (; i < bytes; ++i) BlendByte(shown, old, fresh, i, wOld, wNew);
}

}  // namespace moravin
