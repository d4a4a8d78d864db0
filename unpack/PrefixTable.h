// Canonical prefix code tables of the LZ decoder.
#pragma once

#include <cstdint>

#include "unpack/LzTables.h"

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

// Builds `table` from `count` code lengths (taken modulo 16; 0 means the symbol is not coded).
// Any set of lengths gives a usable table: over-subscribed or incomplete codes decode to some
// symbol, never outside the table.
void BuildPrefixTable(const uint8_t* lengths, int count, PrefixTable& table);

// Fills a direct table of `1 << bits` 32-bit entries for `table`: value(symbol) + code length for
// every prefix of `bits` bits that settles both, 0 for every other. A value has zeros in the bits
// a code length adds to. A decoder stores what it needs of a symbol in the value (its extra bits,
// the base they add to), so that one look-up gives all of it.
void FillValueTable(const PrefixTable& table, uint32_t (*value)(uint32_t symbol), uint32_t* direct, int bits);

// The reference decoding of one symbol from 16 left-aligned bits: returns (symbol << 4) | length.
uint32_t DecodeWithLimits(const PrefixTable& table, uint32_t bits16);
