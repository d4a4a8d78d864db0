/*
 * Builds, once on first use, the table that gives each distance slot its first value and extra-bit
 * count, the inverse of SlotOf.
 */
#include "tools/lib/lz/LzFormat.h"

namespace lz {

namespace {

DistanceSlots BuildSlots() {
  // Slots per extra-bit count 0..18.
  static constexpr uint8_t kSlotsPerBits[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
  DistanceSlots s{};
  uint32_t base = 0;
  int slot = 0;
  for (int bits = 0; bits < 19; bits++) {
    // Ranges join without gaps: slot 4 starts at 4, slot 34 at 0x20000.
    for (int k = 0; k < kSlotsPerBits[bits]; k++, slot++) {
      s.base[slot] = base;
      s.bits[slot] = uint8_t(bits);
      base += 1u << bits;
    }
  }
  return s;
}

}  // namespace

const DistanceSlots& Slots() {
  static const DistanceSlots slots = BuildSlots();
  return slots;
}

}  // namespace lz
