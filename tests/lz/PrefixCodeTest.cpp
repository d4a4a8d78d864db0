/*
 * Checks the encoder's prefix codes against the decoder's table. BuildCodeLengths turns
 * frequencies into lengths, AssignCanonicalCodes turns those into codes, and BuildPrefixTable must
 * derive matching codes from the lengths alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tools/lib/lz/PrefixCode.h"
#include "unpack/PrefixTable.h"

namespace {

// Every coded symbol's canonical code, read back by the decoder's own table, yields the symbol.
void ExpectDecodable(const std::vector<uint8_t>& lengths) {
  const int n = int(lengths.size());
  std::vector<uint16_t> codes(n);
  lz::AssignCanonicalCodes(lengths.data(), n, codes.data());
  PrefixTable table;
  BuildPrefixTable(lengths.data(), n, table);
  for (int s = 0; s < n; s++) {
    // Length 0 marks a symbol without a code.
    if (!lengths[s]) continue;
    // Aligns the code to the top of 16 bits: code 10 of length 2 becomes 0x8000. The result
    // carries the symbol above its low four bits and the length in them.
    uint32_t left = uint32_t(codes[s]) << (16 - lengths[s]);
    uint32_t got = DecodeWithLimits(table, left);
    ASSERT_EQ(got >> 4, uint32_t(s)) << "symbol " << s;
    ASSERT_EQ(got & 15, lengths[s]);
  }
}

struct LengthCase {
  const char* name;
  std::vector<uint32_t> freq;
};

TEST(PrefixCode, LengthsAreLimitedCompleteAndDecodable) {
  // Unlimited, these frequencies would give a tree 39 levels deep, so the 15-bit limit has to act.
  std::vector<uint32_t> fibonacci(40);
  fibonacci[0] = fibonacci[1] = 1;
  for (size_t i = 2; i < fibonacci.size(); i++) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  std::vector<uint32_t> sparse(299, 0);
  sparse[3] = 1000;
  sparse[256] = 1;
  sparse[298] = 7;
  std::vector<uint32_t> flat(299, 5);
  const LengthCase cases[] = {
      {"deep tree", fibonacci}, {"three symbols", sparse}, {"flat", flat}, {"two", {0, 9, 0, 1}}};
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = int(c.freq.size());
    std::vector<uint8_t> lengths(n);
    lz::BuildCodeLengths(c.freq.data(), n, 15, lengths.data());
    double kraft = 0;
    for (int s = 0; s < n; s++) {
      EXPECT_EQ(lengths[s] != 0, c.freq[s] != 0) << s;
      EXPECT_LE(lengths[s], 15);
      if (lengths[s]) kraft += 1.0 / double(1u << lengths[s]);
    }
    // A sum of 1 means no bit pattern is left unused: lengths 1, 2, 2 give 1/2 + 1/4 + 1/4.
    EXPECT_DOUBLE_EQ(kraft, 1.0);
    ExpectDecodable(lengths);
  }
}

// A lone one-bit code fills only half the code space, so the completeness check above cannot cover
// it.
TEST(PrefixCode, SingleSymbolGetsOneBitAndNoneGetsNothing) {
  uint32_t one[5] = {0, 0, 42, 0, 0};
  uint8_t lengths[5];
  lz::BuildCodeLengths(one, 5, 15, lengths);
  EXPECT_EQ(std::vector<uint8_t>(lengths, lengths + 5), (std::vector<uint8_t>{0, 0, 1, 0, 0}));
  ExpectDecodable(std::vector<uint8_t>(lengths, lengths + 5));
  uint32_t none[5] = {};
  // `lengths` still holds the previous result, so this also proves that old entries are cleared.
  lz::BuildCodeLengths(none, 5, 15, lengths);
  EXPECT_EQ(std::vector<uint8_t>(lengths, lengths + 5), std::vector<uint8_t>(5, 0));
}

}  // namespace
