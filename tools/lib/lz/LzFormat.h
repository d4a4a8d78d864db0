// The numbers of the version-29 LZ stream as the encoder needs them: alphabet layout, length and
// distance classes. The decoder keeps its own copy of the value tables (they are part of its
// hot path); the two must agree, which the round-trip tests pin down.
#pragma once

#include <cstdint>

namespace lz {

inline constexpr uint32_t kWindowSize = 0x400000;
// Matches never reach back the whole window: the decoder's oldest byte is the one being
// overwritten, and a margin keeps the encoder clear of that corner.
inline constexpr uint32_t kMaxDistance = kWindowSize - 0x1000;
inline constexpr uint32_t kMaxMatch = 260;

inline constexpr int kMainSize = 299;
inline constexpr int kDistanceSize = 60;
inline constexpr int kLowSize = 17;
inline constexpr int kRepeatLengthSize = 28;
inline constexpr int kLengthCodeSize = 20;
inline constexpr int kTableTotal = kMainSize + kDistanceSize + kLowSize + kRepeatLengthSize;
inline constexpr int kMaxCodeLength = 15;

// Main alphabet.
inline constexpr int kSymBlockEnd = 256;
inline constexpr int kSymFilter = 257;
inline constexpr int kSymLastMatch = 258;
inline constexpr int kSymRepeat = 259;  // + 0..3
inline constexpr int kSymShort = 263;   // + 0..7
inline constexpr int kSymLong = 271;    // + length code 0..27

// Low-distance alphabet: 0..15 are the low four bits, 16 reuses the last ones for sixteen matches.
inline constexpr int kLowRepeatSymbol = 16;
inline constexpr int kLowRepeatCount = 16;

// Length codes 0..27: base and extra bits, shared by long matches and repeat-distance matches.
inline constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  14,  16,  20,
                                            24, 28, 32, 40, 48, 56, 64,  80,  96,  112, 128, 160, 192, 224};
inline constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                            2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Short matches (length 2, distance 1..256).
inline constexpr uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Long matches of far distances pay for their distance with one or two bytes of length.
inline constexpr uint32_t LongLengthBonus(uint32_t distance) {
  return (distance >= 0x2000 ? 1u : 0u) + (distance >= 0x40000 ? 1u : 0u);
}

struct DistanceSlots {
  uint32_t base[kDistanceSize];
  uint8_t bits[kDistanceSize];
};
const DistanceSlots& Slots();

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
// Extra bits of a slot, as Slots() holds them, for the encoder's inner loops.
inline int SlotBitsOf(int slot) { return slot < 4 ? 0 : slot < 34 ? (slot - 2) / 2 : slot < 48 ? 16 : 18; }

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
