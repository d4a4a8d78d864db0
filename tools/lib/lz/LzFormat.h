// The encoder's view of the version-29 LZ stream: the numbers the decoder keeps
// (unpack/LzTables.h), and the inverse look-ups from a length or distance to its code.
#pragma once

#include <cstdint>

#include "unpack/LzTables.h"

namespace lz {

// Matches never reach back the whole window: the decoder's oldest byte is the one being
// overwritten, and a margin keeps the encoder clear of that corner.
inline constexpr uint32_t kMaxDistance = kLzWindowSize - 0x1000;

// Slot of a distance value (distance - 1).
inline int SlotOf(uint32_t value) {
  if (value < 4) return int(value);
  if (value < 0x20000) {
    int top = 31 - __builtin_clz(value);
    return 2 * top + int((value >> (top - 1)) & 1);
  }
  if (value < 0x100000) return 34 + int((value - 0x20000) >> 16);
  return 48 + int((value - 0x100000) >> 18);
}

// Length code of a value 0..255 (match length minus its kind's minimum).
inline int LengthCodeOf(uint32_t value) {
  if (value < 8) return int(value);
  int top = 31 - __builtin_clz(value);  // 3..7
  return 8 + (top - 3) * 4 + int((value >> (top - 2)) & 3);
}

inline int ShortCodeOf(uint32_t value) {  // value = distance - 1, 0..255
  if (value < 8) return int(value >> 2);
  if (value < 192) return 31 - __builtin_clz(value) - 1;
  return 7;
}

}  // namespace lz
