#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/WideNameCodec.h"

namespace {

std::u16string Decode(const std::string& narrow, const std::vector<uint8_t>& enc,
                      size_t capacity = 1024) {
  std::u16string out(capacity, u'\xFFFF');
  const size_t n = DecodeCompactWideName(reinterpret_cast<const uint8_t*>(narrow.data()),
                                         narrow.size(), enc.data(), enc.size(), out.data(), capacity);
  EXPECT_EQ(out[n], 0);
  out.resize(n);
  return out;
}

TEST(WideNameCodec, RunCopiesTheNarrowName) {
  EXPECT_EQ(Decode("setup.exe", {0x01, 0xC0, 0x07}), u"setup.exe");
}

TEST(WideNameCodec, EachOpcode) {
  // Flag byte 0b00'01'10'11: literal, high-byte literal, full unit, corrected run of 2.
  const std::vector<uint8_t> enc = {0x04, 0x1B, 'A', 0x10, 0x34, 0x12, 0x80, 0x01};
  const std::u16string got = Decode("abcxy", enc);
  EXPECT_EQ(got, std::u16string({u'A', char16_t(0x0410), char16_t(0x1234),
                                 char16_t(0x0400 + 'x' + 1), char16_t(0x0400 + 'y' + 1)}));
}

TEST(WideNameCodec, TruncatedOrOversizedInputStaysInBounds) {
  // A full-unit opcode with one byte left ends the name.
  EXPECT_EQ(Decode("ab", {0x00, 0x80, 0x41}), u"");
  // Runs stop when the output is full; the last slot holds the terminator.
  EXPECT_EQ(Decode("abcdefgh", {0x00, 0xC0, 0x7F}, 4), u"abc");
  EXPECT_EQ(Decode("", {}), u"");
}

}  // namespace
