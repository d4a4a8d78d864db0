// SHA-1 block transform with the x86 SHA extensions, chosen at run time by Sha1Transform.
#pragma once

#include <cstdint>

// True when the processor has the SHA extensions (and SSSE3 / SSE4.1) and this build has the path.
bool Sha1ExtAvailable();

// One compression of `block` into `state`; the sixteen schedule words W[64..79] are stored
// little-endian into `slots`, which may be `block` itself.
void Sha1TransformExt(uint32_t state[5], const uint8_t block[64], uint8_t slots[64]);

// The portable transform with the same contract, for comparing the two.
void Sha1TransformPortable(uint32_t state[5], const uint8_t block[64], uint8_t slots[64]);
