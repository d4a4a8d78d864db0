// Canonical prefix code tables of the LZ decoder.
#pragma once

#include <cstdint>

inline constexpr int kMainTableSize = 299;
inline constexpr int kDistanceTableSize = 60;
inline constexpr int kLowDistanceTableSize = 17;
inline constexpr int kRepeatLengthTableSize = 28;
inline constexpr int kLengthCodeTableSize = 20;
// Code lengths carried by one block header (the length code's own 20 are read separately).
inline constexpr int kLzTableTotal =
    kMainTableSize + kDistanceTableSize + kLowDistanceTableSize + kRepeatLengthTableSize;

struct PrefixTable {
  // Codes up to this many bits are resolved by one look-up in `quick`; longer ones (and corrupt
  // tables where a prefix does not settle the length) fall back to the limit search.
  static constexpr int kQuickBits = 10;
  static constexpr int kMaxSymbols = kMainTableSize;

  uint32_t count;
  // limit[L]: the first 16-bit left-aligned code value that is longer than L bits (capped at
  // 0xFFFF); first[L]: index in `symbols` of the first symbol of length L.
  uint32_t limit[16];
  uint32_t first[16];
  uint16_t symbols[kMaxSymbols];
  // (symbol << 4) | code length for every kQuickBits-bit prefix that settles both; 0 otherwise.
  uint16_t quick[1 << kQuickBits];
};

// The main alphabet's table: its literals often take 11 or 12 bits, so the decoder's fast loop
// looks them up in a wider direct table of the same form.
struct WidePrefixTable : PrefixTable {
  static constexpr int kWideBits = 12;
  uint16_t wide[1 << kWideBits];
};

// Builds `table` from `count` code lengths (taken modulo 16; 0 means the symbol is not coded).
// Any set of lengths gives a usable table: over-subscribed or incomplete codes decode to some
// symbol, never outside the table.
void BuildPrefixTable(const uint8_t* lengths, int count, PrefixTable& table);
void BuildPrefixTable(const uint8_t* lengths, int count, WidePrefixTable& table);

// The reference decoding of one symbol from 16 left-aligned bits: returns (symbol << 4) | length.
uint32_t DecodeWithLimits(const PrefixTable& table, uint32_t bits16);
