#include "unpack/PrefixTable.h"

#include <cstring>

namespace {

// A prefix of `bits` bits can be looked up directly when the first and the last 16-bit value that
// start with it decode to the same symbol and length. The limits rise with the length, so the
// values of length L form one range, [limit[L-1], limit[L]), and each of its codes a run of
// 2^(16-L) values aligned to that size (the limits are multiples of it; a limit capped at 0xFFFF
// stands for the end of the values). For L <= bits such a run covers whole prefixes, which are
// thereby settled; every other prefix spans two lengths or only longer codes, and stays 0. This is
// the end-point test of every prefix, done once per code. The settled prefixes are the first ones
// in order, so only those after them are cleared.
template <class Entry, class MakeEntry>
void FillDirectTable(const PrefixTable& table, Entry* direct, int bits, MakeEntry make) {
  const int spare = 16 - bits;
  uint32_t settled = 0;
  for (int len = 1; len <= bits; ++len) {
    const uint32_t begin = table.limit[len - 1] == 0xFFFF ? 0x10000 : table.limit[len - 1];
    const uint32_t end = table.limit[len] == 0xFFFF ? 0x10000 : table.limit[len];
    const uint32_t step = 1u << (16 - len);
    uint32_t index = table.first[len];
    for (uint32_t code = begin; code < end; code += step, ++index) {
      const uint32_t symbol = index < table.count ? table.symbols[index] : table.symbols[0];
      const Entry entry = make(symbol, uint32_t(len));
      const uint32_t last = (code + step) >> spare;
      for (uint32_t p = code >> spare; p < last; ++p) direct[p] = entry;
      settled = last;
    }
  }
  std::memset(direct + settled, 0, sizeof(Entry) * ((1u << bits) - settled));
}

}  // namespace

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

  FillDirectTable(table, table.quick, PrefixTable::kQuickBits,
                  [](uint32_t symbol, uint32_t len) { return uint16_t((symbol << 4) | len); });
}

void FillValueTable(const PrefixTable& table, uint32_t (*value)(uint32_t symbol), uint32_t* direct, int bits) {
  FillDirectTable(table, direct, bits, [value](uint32_t symbol, uint32_t len) { return value(symbol) + len; });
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
