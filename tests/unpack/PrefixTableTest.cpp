#include <gtest/gtest.h>

#include <random>

#include "UnpackTestSupport.h"
#include "unpack/PrefixTable.h"

namespace {

struct LengthSet {
  const char* name;
  std::vector<uint8_t> lengths;
};

std::vector<LengthSet> Sets() {
  std::vector<LengthSet> sets;
  sets.push_back({"uniform 9 bits", std::vector<uint8_t>(299, 9)});
  // Complete code with lengths 1..15 and two of 15.
  std::vector<uint8_t> deep(20, 0);
  for (int i = 0; i < 15; ++i) deep[i] = uint8_t(i + 1);
  deep[15] = 15;
  sets.push_back({"deep complete", deep});
  std::vector<uint8_t> sparse(60, 0);
  sparse[3] = 2;
  sparse[40] = 3;
  sparse[59] = 12;
  sets.push_back({"sparse incomplete", sparse});
  sets.push_back({"over-subscribed", std::vector<uint8_t>(28, 1)});
  sets.push_back({"all zero", std::vector<uint8_t>(17, 0)});
  // Lengths of 16 and above are taken modulo 16.
  std::vector<uint8_t> wrapped(17, 0);
  wrapped[0] = 17;  // 1
  wrapped[5] = 18;  // 2
  sets.push_back({"modulo 16", wrapped});
  std::mt19937 rng(5);
  for (int k = 0; k < 6; ++k) {
    std::vector<uint8_t> random(299);
    for (auto& l : random) l = uint8_t(rng() % 16);
    sets.push_back({"random", random});
  }
  return sets;
}

// Walks the canonical codes bit by bit: the meaning of a prefix code, without the tables.
int NaiveDecode(const std::vector<CanonicalCode>& codes, uint32_t v, int* length) {
  for (size_t s = 0; s < codes.size(); ++s) {
    int len = codes[s].length;
    if (len != 0 && (v >> (16 - len)) == codes[s].code) {
      *length = len;
      return int(s);
    }
  }
  return -1;
}

}  // namespace

// The direct look-up must be a pure shortcut of the limit search, for every table and bit
// pattern, including corrupt tables.
TEST(PrefixTable, QuickLookupAgreesWithLimitSearchEverywhere) {
  for (const LengthSet& set : Sets()) {
    PrefixTable table;
    BuildPrefixTable(set.lengths.data(), int(set.lengths.size()), table);
    for (uint32_t v = 0; v < 0x10000; ++v) {
      uint32_t reference = DecodeWithLimits(table, v);
      ASSERT_LT(reference >> 4, set.lengths.size()) << set.name;
      uint32_t quick = table.quick[v >> (16 - PrefixTable::kQuickBits)];
      if (quick != 0) ASSERT_EQ(quick, reference) << set.name << " v=" << v;
    }
  }
}

// Value entries whose value is the symbol in the place of the quick table's, so that every entry
// reads like the limit search's result.
uint32_t SymbolValue(uint32_t symbol) { return symbol << 4; }

TEST(PrefixTable, WideValueLookupAgreesWithLimitSearchEverywhere) {
  constexpr int kBits = 12;
  for (const LengthSet& set : Sets()) {
    PrefixTable table;
    BuildPrefixTable(set.lengths.data(), int(set.lengths.size()), table);
    std::vector<uint32_t> wide(1u << kBits, 0xDEADu);
    FillValueTable(table, SymbolValue, wide.data(), kBits);
    uint32_t settled = 0;
    for (uint32_t v = 0; v < 0x10000; ++v) {
      uint32_t reference = DecodeWithLimits(table, v);
      uint32_t entry = wide[v >> (16 - kBits)];
      if (entry != 0) ASSERT_EQ(entry, reference) << set.name << " v=" << v;
      // Every code of up to kBits bits is settled by the wide table.
      if (entry != 0 || (reference & 15) > uint32_t(kBits)) ++settled;
    }
    if (set.name == std::string("uniform 9 bits") || set.name == std::string("deep complete"))
      EXPECT_EQ(settled, 0x10000u) << set.name;
  }
}

// A direct entry exists exactly for the prefixes whose first and last 16-bit value decode to the
// same symbol of a length that fits the prefix; any other is left to the limit search.
template <class Entry>
void ExpectDirectTableIsComplete(const PrefixTable& table, const Entry* direct, int bits, const char* name) {
  const int spare = 16 - bits;
  for (uint32_t prefix = 0; prefix < (1u << bits); ++prefix) {
    uint32_t low = DecodeWithLimits(table, prefix << spare);
    uint32_t high = DecodeWithLimits(table, (prefix << spare) | ((1u << spare) - 1));
    uint32_t expected = low == high && (low & 15) <= uint32_t(bits) ? low : 0;
    ASSERT_EQ(uint32_t(direct[prefix]), expected) << name << " bits=" << bits << " prefix=" << prefix;
  }
}

TEST(PrefixTable, DirectTablesHoldEverySettledPrefix) {
  std::vector<LengthSet> sets = Sets();
  // Codes crowded at the longest lengths, and all symbols at one short length.
  std::vector<uint8_t> capped(299, 15);
  capped[0] = 1;
  sets.push_back({"capped limits", capped});
  sets.push_back({"all 12 bits", std::vector<uint8_t>(299, 12)});
  std::mt19937 rng(11);
  for (int k = 0; k < 40; ++k) {
    std::vector<uint8_t> random(k % 2 ? 299 : 20 + rng() % 40);
    const uint32_t spread = 2 + rng() % 14;
    for (auto& l : random) l = uint8_t(rng() % 3 == 0 ? 0 : 1 + rng() % spread);
    sets.push_back({"random spread", random});
  }
  for (const LengthSet& set : sets) {
    PrefixTable table;
    BuildPrefixTable(set.lengths.data(), int(set.lengths.size()), table);
    ExpectDirectTableIsComplete(table, table.quick, PrefixTable::kQuickBits, set.name);
    for (int bits : {10, 12}) {
      std::vector<uint32_t> direct(1u << bits, 0xDEADu);
      FillValueTable(table, SymbolValue, direct.data(), bits);
      ExpectDirectTableIsComplete(table, direct.data(), bits, set.name);
    }
  }
}

TEST(PrefixTable, DecodesCanonicalCodes) {
  for (const LengthSet& set : Sets()) {
    // Only codes that fit the Kraft sum have a canonical meaning.
    double kraft = 0;
    std::vector<uint8_t> lengths = set.lengths;
    for (auto& l : lengths) l &= 15;
    for (uint8_t l : lengths)
      if (l) kraft += 1.0 / (1 << l);
    if (kraft > 1.0) continue;
    auto codes = MakeCanonicalCodes(lengths);
    PrefixTable table;
    BuildPrefixTable(set.lengths.data(), int(set.lengths.size()), table);
    for (uint32_t v = 0; v < 0x10000; v += 3) {
      int len = 0;
      int s = NaiveDecode(codes, v, &len);
      if (s < 0) continue;
      uint32_t got = DecodeWithLimits(table, v);
      ASSERT_EQ(got >> 4, uint32_t(s)) << set.name << " v=" << v;
      ASSERT_EQ(int(got & 15), len) << set.name;
    }
  }
}

TEST(PrefixTable, IndexBeyondTheTableGivesTheFirstSymbol) {
  std::vector<uint8_t> lengths(20, 0);
  lengths[7] = 1;  // only "0" is coded; "1..." runs past the symbols
  PrefixTable table;
  BuildPrefixTable(lengths.data(), 20, table);
  EXPECT_EQ(DecodeWithLimits(table, 0x0000), (7u << 4) | 1);
  // v >= limit of every length: length 15, index beyond count -> symbols[0], which is 7.
  EXPECT_EQ(DecodeWithLimits(table, 0xFFFF), (7u << 4) | 15);
}
