/*
 * Checks Crc32Update, Crc32UpdateByTable and HeaderCheckValue against known values and against a
 * bit-at-a-time CRC written out here. The update functions take and return the raw register, so a
 * standard CRC starts at all ones and is complemented at the end, while a split run hands the
 * register on unchanged.
 */
#include "crypt/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

uint32_t BitwiseCrc(uint32_t crc, const uint8_t* p, size_t n) {
  while (n--) {
    crc ^= *p++;
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

TEST(Crc32, StandardCheckValueAndEmptyInput) {
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
  const uint32_t* table = Crc32Table();
  EXPECT_EQ(table[0], 0u);
  EXPECT_EQ(table[1], 0x77073096u);
  EXPECT_EQ(table[255], 0x2D02EF8Du);
}

TEST(Crc32, MatchesBitwiseForAnyLengthAlignmentAndSplit) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(4096 + 16);
  for (auto& b : data) b = uint8_t(rng());
  for (int trial = 0; trial < 400; trial++) {
    const size_t offset = rng() % 16;
    // The first 64 trials take each length from 0 to 63 once, so short inputs are not left to
    // chance.
    const size_t length = trial < 64 ? size_t(trial) : rng() % 4096;
    const uint8_t* p = data.data() + offset;
    const uint32_t start = rng();
    const uint32_t want = BitwiseCrc(start, p, length);
    ASSERT_EQ(Crc32Update(start, p, length), want) << "offset " << offset << " length " << length;
    ASSERT_EQ(Crc32UpdateByTable(start, p, length), want) << "offset " << offset << " length " << length;
    // The cut may fall at 0 or at length, which makes one of the two calls empty.
    const size_t cut = length ? rng() % (length + 1) : 0;
    ASSERT_EQ(Crc32Update(Crc32Update(start, p, cut), p + cut, length - cut), want);
  }
}

TEST(Crc32, HeaderCheckValue) {
  const uint8_t archiveHeader[] = {0xCF, 0x90, 0x73, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const uint8_t endBlock[] = {0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00};
  // The check value skips its own two bytes and is stored low byte first: CF 90 reads as 0x90CF.
  EXPECT_EQ(HeaderCheckValue(archiveHeader, sizeof(archiveHeader)), 0x90CF);
  EXPECT_EQ(HeaderCheckValue(endBlock, sizeof(endBlock)), 0x3DC4);
  for (size_t covered : {0, 1, 2}) EXPECT_EQ(HeaderCheckValue(endBlock, covered), 0x0000) << covered;
  // One covered byte past the check field is a real CRC.
  EXPECT_EQ(HeaderCheckValue(endBlock, 3), uint16_t(~Crc32Update(0xFFFFFFFFu, endBlock + 2, 1)));
}

}  // namespace
