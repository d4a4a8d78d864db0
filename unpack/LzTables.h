// Fixed value tables of the LZ symbol alphabet, computed at compile time.
#pragma once

#include <cstdint>

struct LzValueTable {
  uint32_t base;
  uint8_t bits;
};

namespace lz_detail {

struct LengthTable {
  LzValueTable entry[28];
};
struct SlotTable {
  LzValueTable entry[60];
};

// Length codes: 8 codes without extra bits, then groups of four per extra-bit count 1..5.
constexpr LengthTable MakeLengthTable() {
  LengthTable t{};
  uint32_t base = 0;
  for (int c = 0; c < 28; ++c) {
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

inline constexpr lz_detail::LengthTable kLengthCodes = lz_detail::MakeLengthTable();
inline constexpr lz_detail::SlotTable kDistanceSlots = lz_detail::MakeSlotTable();

// Distances 1..256 of the short-match symbols (base + 1 + extra bits).
inline constexpr LzValueTable kShortDistances[8] = {
    {0, 2}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}, {128, 6}, {192, 6}};

static_assert(kLengthCodes.entry[27].base == 224 && kLengthCodes.entry[27].bits == 5);
static_assert(kDistanceSlots.entry[10].base == 32 && kDistanceSlots.entry[26].base == 8192);
static_assert(kDistanceSlots.entry[36].base == 262144 && kDistanceSlots.entry[48].base == 1048576);
static_assert(kDistanceSlots.entry[59].base == 3932160 && kDistanceSlots.entry[59].bits == 18);
static_assert(kDistanceSlots.entry[59].base + (1u << 18) == 0x400000);
