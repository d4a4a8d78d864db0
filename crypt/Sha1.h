// SHA-1 with the hands-off switch of the password key derivation.
//
// With handsOff false, the transform computes its message schedule inside the 64-byte block it
// is given, and Sha1Update hands whole 64-byte windows of the caller's data straight to it. The
// caller's bytes are then rewritten: each such window ends up holding the last sixteen schedule
// words W[64..79], stored little-endian. Keys of older archives were derived this way, so the
// rewriting is part of the derivation and must stay exactly as it is. With handsOff true the
// transform works on a process-wide copy and the result is plain SHA-1.
#pragma once

#include <cstddef>
#include <cstdint>

// A plain value: copying it byte for byte snapshots the running hash.
struct Sha1Context {
  uint32_t state[5];
  uint32_t countLow;   // message bits hashed so far, low word
  uint32_t countHigh;  // high word
  uint8_t buffer[64];  // bytes waiting for a full block
};

void Sha1Init(Sha1Context& ctx);

// With handsOff false the bytes at `data` may be rewritten (see above).
void Sha1Update(Sha1Context& ctx, void* data, size_t length, bool handsOff);

// Writes the five state words (not bytes) and leaves the context all zeros.
void Sha1Final(Sha1Context& ctx, uint32_t digest[5], bool handsOff);

// One compression of a 64-byte block. With handsOff false the block is left holding W[64..79].
void Sha1Transform(uint32_t state[5], uint8_t block[64], bool handsOff);
