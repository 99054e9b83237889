#pragma once
// The Dissolve's cross-fade arithmetic. Every byte of the shown picture's memory becomes
// Trunc((old x (32 - w) + new x w) / 32) for a weight w of 0..32, byte by byte over the whole
// memory, whatever the pixel layout. Two bytes are blended per multiplication: each is kept
// in a 16-bit lane, where old x (32 - w) + new x w <= 255 x 32 cannot overflow.

#include <cstddef>
#include <cstdint>

namespace moravin {

// Steps of the cross-fade for an EffectDelay: Round(sqrt(delay)) 0 gives 8, 1 gives 16,
// anything more 32.
int DissolveStepCount(int effectDelay);

// Weight of step i (1-based) of n: Trunc(32 x i / n); the last step has 32.
int DissolveWeight(int step, int stepCount);

// shown[k] := blend of old[k] and fresh[k] for k < bytes. The buffers must not overlap.
// Dispatches at load time to an AVX2 version where the processor has it.
void DissolveBlend(std::uint8_t* shown, const std::uint8_t* old, const std::uint8_t* fresh,
                   std::size_t bytes, int weight);

}  // namespace moravin
