// The numbers of the version-29 LZ stream, kept once for the decoder and the archive writer's
// encoder: the window, the main alphabet, the sizes of the five prefix codes and the value tables
// of their symbols, computed at compile time.
#pragma once

#include <cstdint>

inline constexpr uint32_t kLzWindowSize = 0x400000;

// Main alphabet: 0..255 are literals.
inline constexpr uint32_t kSymBlockEnd = 256;
inline constexpr uint32_t kSymFilter = 257;
inline constexpr uint32_t kSymRepeatLast = 258;      // the last match again, length and distance
inline constexpr uint32_t kSymRepeatDistance = 259;  // 259..262: one of the four recent distances
inline constexpr uint32_t kSymShortMatch = 263;      // 263..270: length 2, distance 1..256
inline constexpr uint32_t kSymLongMatch = 271;       // 271..298: length code, then a distance slot

// Sizes of the codes of one block header; the length code's own 20 lengths come first and apart.
inline constexpr int kMainTableSize = 299;
inline constexpr int kDistanceTableSize = 60;
inline constexpr int kLowDistanceTableSize = 17;
inline constexpr int kRepeatLengthTableSize = 28;
inline constexpr int kLengthCodeTableSize = 20;
inline constexpr int kLzTableTotal =
    kMainTableSize + kDistanceTableSize + kLowDistanceTableSize + kRepeatLengthTableSize;
inline constexpr int kMaxCodeLength = 15;
static_assert(kSymLongMatch + 28 == uint32_t(kMainTableSize));

// Distance slots up to this one carry their extra bits in full; above it the low four bits come
// from the low-distance code.
inline constexpr int kLastPlainSlot = 9;

// Low-distance code: 0..15 are the low four bits of a far distance; kLowRepeatSymbol reuses the
// last ones for itself and the next kLowRepeatCount - 1 far distances.
inline constexpr uint32_t kLowRepeatSymbol = 16;
inline constexpr uint32_t kLowRepeatCount = 16;
static_assert(kLowRepeatSymbol + 1 == uint32_t(kLowDistanceTableSize));

// Long matches of far distances pay for their distance with one or two bytes of length.
inline constexpr uint32_t kBonusDistance = 0x2000;
inline constexpr uint32_t kSecondBonusDistance = 0x40000;
inline constexpr uint32_t LongLengthBonus(uint32_t distance) {
  return uint32_t(distance >= kBonusDistance) + uint32_t(distance >= kSecondBonusDistance);
}

struct LzValueTable {
  uint32_t base;
  uint8_t bits;
};

namespace lz_detail {

struct LengthTable {
  LzValueTable entry[kRepeatLengthTableSize];
};
struct SlotTable {
  LzValueTable entry[kDistanceTableSize];
};

// Length codes: 8 codes without extra bits, then groups of four per extra-bit count 1..5.
constexpr LengthTable MakeLengthTable() {
  LengthTable t{};
  uint32_t base = 0;
  for (int c = 0; c < kRepeatLengthTableSize; ++c) {
    uint8_t bits = c < 8 ? 0 : uint8_t((c - 4) / 4);
    t.entry[c] = {base, bits};
    base += 1u << bits;
  }
  return t;
}

// Distance slots: how many slots have 0, 1, … 18 extra bits; the base of a slot is the sum of the
// ranges of all slots before it.
constexpr SlotTable MakeSlotTable() {
  constexpr uint8_t kSlotsPerBitCount[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
  SlotTable t{};
  uint32_t base = 0;
  int slot = 0;
  for (int bits = 0; bits < 19; ++bits) {
    for (int k = 0; k < kSlotsPerBitCount[bits]; ++k) {
      t.entry[slot++] = {base, uint8_t(bits)};
      base += 1u << bits;
    }
  }
  return t;
}

}  // namespace lz_detail

// The lengths of long matches (from 3) and of repeat-distance matches (from 2), by length code.
inline constexpr lz_detail::LengthTable kLengthCodes = lz_detail::MakeLengthTable();
// The distances of long matches (base + 1 + extra bits), by slot.
inline constexpr lz_detail::SlotTable kDistanceSlots = lz_detail::MakeSlotTable();

// Distances 1..256 of the short-match symbols (base + 1 + extra bits).
inline constexpr LzValueTable kShortDistances[8] = {
    {0, 2}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}, {128, 6}, {192, 6}};

// The longest match: the last length code with all its extra bits, from 3, with both bonus bytes.
inline constexpr uint32_t kLzMaxMatch = kLengthCodes.entry[kRepeatLengthTableSize - 1].base +
                                        (1u << kLengthCodes.entry[kRepeatLengthTableSize - 1].bits) - 1 + 3 + 2;

static_assert(kLengthCodes.entry[27].base == 224 && kLengthCodes.entry[27].bits == 5);
static_assert(kLzMaxMatch == 260);
static_assert(kDistanceSlots.entry[10].base == 32 && kDistanceSlots.entry[26].base == 8192);
static_assert(kDistanceSlots.entry[36].base == 262144 && kDistanceSlots.entry[48].base == 1048576);
static_assert(kDistanceSlots.entry[59].base == 3932160 && kDistanceSlots.entry[59].bits == 18);
static_assert(kDistanceSlots.entry[59].base + (1u << 18) == kLzWindowSize);
static_assert(kShortDistances[7].base + (1u << kShortDistances[7].bits) == 256);
