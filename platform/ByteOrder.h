// Fixed byte-order loads and stores. The archive format, the filter machine and the ciphers all
// define their words byte by byte, so these never depend on the machine's own order or alignment;
// compilers turn them into single moves where that is the same. Always inlined: a size-optimised
// build would otherwise call an out-of-line copy, whose call costs more than the move itself.
#pragma once

#include <cstdint>

[[gnu::always_inline]] inline uint16_t LoadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

[[gnu::always_inline]] inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

[[gnu::always_inline]] inline uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

[[gnu::always_inline]] inline void StoreLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

[[gnu::always_inline]] inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
