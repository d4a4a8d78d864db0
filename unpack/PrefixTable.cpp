#include "unpack/PrefixTable.h"

#include <cstring>

void BuildPrefixTable(const uint8_t* lengths, int count, PrefixTable& table) {
  uint32_t perLength[16] = {};
  for (int i = 0; i < count; ++i) perLength[lengths[i] & 15]++;

  // N(L) = 2 * (N(L-1) + n(L)) is the number of L+1-bit code values used by codes up to L bits;
  // scaled to 16 bits it is the first code value that needs more than L bits.
  table.limit[0] = 0;
  uint32_t used = 0;
  for (int len = 1; len < 16; ++len) {
    used = 2 * (used + perLength[len]);
    uint32_t limit = used << (15 - len);
    table.limit[len] = limit < 0xFFFF ? limit : 0xFFFF;
  }

  uint32_t next[16];
  table.first[0] = table.first[1] = 0;
  for (int len = 2; len < 16; ++len) table.first[len] = table.first[len - 1] + perLength[len - 1];
  std::memcpy(next, table.first, sizeof next);

  std::memset(table.symbols, 0, sizeof table.symbols);
  for (int i = 0; i < count; ++i) {
    int len = lengths[i] & 15;
    if (len != 0) table.symbols[next[len]++] = uint16_t(i);
  }
  table.count = uint32_t(count);

  // A prefix of kQuickBits bits can be looked up directly when the first and the last 16-bit value
  // that start with it decode to the same symbol and length: the length and the symbol index are
  // monotonic in the code value, so every value in between agrees.
  constexpr int kSpare = 16 - PrefixTable::kQuickBits;
  for (uint32_t prefix = 0; prefix < (1u << PrefixTable::kQuickBits); ++prefix) {
    uint32_t low = DecodeWithLimits(table, prefix << kSpare);
    uint32_t high = DecodeWithLimits(table, (prefix << kSpare) | ((1u << kSpare) - 1));
    bool settled = low == high && (low & 15) <= uint32_t(PrefixTable::kQuickBits);
    table.quick[prefix] = settled ? uint16_t(low) : 0;
  }
}

void BuildPrefixTable(const uint8_t* lengths, int count, WidePrefixTable& table) {
  BuildPrefixTable(lengths, count, static_cast<PrefixTable&>(table));
  // A wide prefix inside a settled quick prefix is settled the same way; only the others need the
  // end-point test.
  constexpr int kSpare = 16 - WidePrefixTable::kWideBits;
  constexpr int kNarrow = WidePrefixTable::kWideBits - PrefixTable::kQuickBits;
  for (uint32_t prefix = 0; prefix < (1u << WidePrefixTable::kWideBits); ++prefix) {
    uint16_t quick = table.quick[prefix >> kNarrow];
    if (quick != 0) {
      table.wide[prefix] = quick;
      continue;
    }
    uint32_t low = DecodeWithLimits(table, prefix << kSpare);
    uint32_t high = DecodeWithLimits(table, (prefix << kSpare) | ((1u << kSpare) - 1));
    bool settled = low == high && (low & 15) <= uint32_t(WidePrefixTable::kWideBits);
    table.wide[prefix] = settled ? uint16_t(low) : 0;
  }
}

uint32_t DecodeWithLimits(const PrefixTable& table, uint32_t bits16) {
  const uint32_t v = bits16 & 0xFFFE;
  const uint32_t* limit = table.limit;
  // A balanced tree over the limits: never more than four comparisons.
  int len;
  if (v < limit[8]) {
    if (v < limit[4]) {
      if (v < limit[2]) len = v < limit[1] ? 1 : 2;
      else len = v < limit[3] ? 3 : 4;
    } else {
      if (v < limit[6]) len = v < limit[5] ? 5 : 6;
      else len = v < limit[7] ? 7 : 8;
    }
  } else {
    if (v < limit[12]) {
      if (v < limit[10]) len = v < limit[9] ? 9 : 10;
      else len = v < limit[11] ? 11 : 12;
    } else {
      if (v < limit[14]) len = v < limit[13] ? 13 : 14;
      else len = 15;
    }
  }
  uint32_t index = table.first[len] + ((v - limit[len - 1]) >> (16 - len));
  if (index >= table.count) index = 0;
  return (uint32_t(table.symbols[index]) << 4) | uint32_t(len);
}
