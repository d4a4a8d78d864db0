/*
 * Checks the text conversions (UTF-8, UTF-16 units, little-endian bytes, the host's ANSI and OEM
 * encodings), the walk over double-byte strings and the wide-string primitives. Most tests call
 * the functions directly and fill the output with a marker value first, so that the place where
 * writing stopped can be seen. The exception is the lead-byte table, which is shared state: its
 * fixture swaps in a small table and puts the old one back afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Charset.h"

namespace {

// Decodes into a buffer four units longer than the stated capacity, with every unit preset to
// 0x7777. The result is read up to the first zero, so it also relies on the terminator being
// written.
std::u16string Utf8(const std::string& bytes, int capacity) {
  std::vector<WideChar> out(static_cast<size_t>(capacity) + 4, 0x7777);
  Utf8ToWide(bytes.c_str(), out.data(), capacity);
  // Nothing may be written past the capacity.
  for (size_t i = static_cast<size_t>(capacity); i < out.size(); i++) EXPECT_EQ(out[i], 0x7777);
  return std::u16string(out.data());
}

TEST(Utf8ToWide, DecodesAndStopsAtTheFirstFault) {
  struct Case {
    // Some literals are split because a hex escape takes in every hex digit that follows: "\xA9B"
    // would be one escape, not a byte and a B.
    std::string in;
    // Counts units, terminator included: "abc" with 3 keeps "ab". A surrogate pair needs 3, so
    // with 2 nothing is written rather than half a pair.
    int capacity;
    std::u16string out;
  } cases[] = {
      {"A\xC3\xA9" "B", 16, u"A\u00E9B"},
      {"\xF0\x9F\x98\x80", 16, u"\xD83D\xDE00"},
      {"A\x80" "B", 16, u"A"},
      {"\xE2\x82", 16, u""},
      {"abc", 3, u"ab"},
      {"\xF0\x9F\x98\x80", 2, u""},
      {"x\xF4\x90\x80\x80y", 16, u"x"},      // above U+10FFFF
      {"a\xC0\x80" "b", 16, u"a"},             // overlong zero ends the string
      {"\xC1\x81", 16, u"A"},                  // other overlong forms are accepted
      {"\xED\xA0\x80", 16, u"\xD800"},         // encoded surrogates pass as they are
      {"z\xF8\x88\x80\x80\x80", 16, u"z"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 3, u"\u20AC\u20AC"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 2, u"\u20AC"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(c.in, c.capacity), c.out) << c.in;
}

TEST(LittleEndianWide, StopsAfterTerminatorOrMaximum) {
  const WideChar text[] = {0x0041, 0x20AC, 0};
  uint8_t bytes[10];
  std::memset(bytes, 0xEE, sizeof bytes);
  // The maximum is in units, not bytes: 5 units fill the 10-byte buffer. Three are written, so
  // byte 6 still holds 0xEE.
  WideToLeBytes(text, bytes, 5);
  const uint8_t expected[] = {0x41, 0x00, 0xAC, 0x20, 0x00, 0x00, 0xEE};
  EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof expected));

  WideChar back[5] = {9, 9, 9, 9, 9};
  LeBytesToWide(bytes, back, 5);
  EXPECT_EQ(back[0], 0x41);
  EXPECT_EQ(back[1], 0x20AC);
  EXPECT_EQ(back[2], 0);
  EXPECT_EQ(back[3], 9);  // stopped after the zero unit

  WideChar cut[3] = {9, 9, 9};
  LeBytesToWide(bytes, cut, 2);  // no terminator of its own
  EXPECT_EQ(cut[1], 0x20AC);
  EXPECT_EQ(cut[2], 9);
}

TEST(HostAnsi, IsUtf8AndRoundTrips) {
  const char* samples[] = {"plain", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80 x"};
  for (const char* s : samples) {
    WideChar wide[64];
    ASSERT_TRUE(AnsiToWide(s, wide, 64));
    char back[64];
    ASSERT_TRUE(WideToAnsi(wide, back, 64));
    EXPECT_STREQ(back, s);
  }
  WideChar small[3];
  // Four letters and a terminator need 5 units. The call fails and leaves an empty string, not a
  // cut one.
  EXPECT_FALSE(AnsiToWide("abcd", small, 3));
  EXPECT_EQ(small[0], 0);
  // A surrogate without its partner does not fail the conversion; it becomes U+FFFD, the bytes EF
  // BF BD.
  const WideChar lone[] = {'a', 0xD800, 'b', 0};
  char out[16];
  ASSERT_TRUE(WideToAnsi(lone, out, 16));
  EXPECT_STREQ(out, "a\xEF\xBF\xBD" "b");
}

TEST(HostOem, CodePage437RoundTripsEveryByte) {
  char oem[129], ansi[512], back[129];
  for (int i = 0; i < 128; i++) oem[i] = static_cast<char>(0x80 + i);
  oem[128] = 0;
  // The table's characters take at most 3 bytes each in UTF-8, so 128 of them and the terminator
  // need no more than 385 of the 512 bytes.
  OemToAnsi(oem, ansi, sizeof ansi);
  AnsiToOem(ansi, back, sizeof back);
  EXPECT_EQ(0, std::memcmp(oem, back, 129));

  char inPlace[16] = "\x82t\x82";  // e-acute, t, e-acute: grows in place
  OemToAnsi(inPlace, inPlace, sizeof inPlace);
  EXPECT_STREQ(inPlace, "\xC3\xA9t\xC3\xA9");
  // Two letters would take all 4 bytes and leave no room for the terminator, so one is kept.
  char tight[4] = "\x82\x82\x82";
  OemToAnsi(tight, tight, sizeof tight);
  EXPECT_STREQ(tight, "\xC3\xA9");  // cut at a character boundary
  EXPECT_STREQ(OemToAnsiShared("\x9C"), "\xC2\xA3");
}

// Accented letters have no fixed distance between cases: 0x82 moves up by 14, 0x84 by 10.
TEST(HostOem, UpperCase) {
  EXPECT_EQ(OemUpperChar(0x82), 0x90);  // e-acute -> E-acute
  EXPECT_EQ(OemUpperChar(0x84), 0x8E);  // a-umlaut
  EXPECT_EQ(OemUpperChar('q'), 'Q');
  EXPECT_EQ(OemUpperChar(0xB3), 0xB3);  // box drawing stays
}

// A double-byte table in which 0x81 leads and 0x5C ('\') can be a trail byte.
class LeadBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Inside the fixture the plain name means the class, so the function needs the leading `::`.
    saved_ = ::LeadBytes();
    std::memset(&::LeadBytes(), 0, sizeof(LeadByteTable));
    ::LeadBytes().isLead[0x81] = 1;
    ::LeadBytes().multiByte = 1;
  }
  void TearDown() override { ::LeadBytes() = saved_; }
  LeadByteTable saved_;
};

TEST_F(LeadBytes, WalkNeverSplitsOrPassesTheEnd) {
  const char s[] = "a\x81\\b\x81";
  const char* p = s;
  std::vector<long> steps;
  while (*p != 0) {
    p = NextCharPos(p);
    steps.push_back(p - s);
  }
  EXPECT_EQ(steps, (std::vector<long>{1, 3, 4, 5}));  // the lone lead byte ends at the terminator
  // The backslash at index 2 is the second half of the character that starts at index 1, so
  // neither search may report it.
  EXPECT_EQ(FindCharMb(s, '\\'), nullptr);
  EXPECT_EQ(FindLastCharMb(s, '\\'), nullptr);
  const char t[] = "\\\x81\\";
  EXPECT_EQ(FindLastCharMb(t, '\\'), t);
  // Searching for zero finds the terminator instead of failing.
  EXPECT_EQ(FindCharMb(t, 0), t + 3);
}

TEST(WideStrings, Primitives) {
  const WideChar s[] = {'a', 'b', ';', '1', '2', 'x', ';', 0};
  EXPECT_EQ(WideLength(s), 7u);
  EXPECT_EQ(WideFindChar(s, ';'), s + 2);
  EXPECT_EQ(WideFindLastChar(s, ';'), s + 6);
  EXPECT_EQ(WideFindChar(s, 'z'), nullptr);
  const WideChar set[] = {'x', '2', 0};
  // The order of the text decides, not that of the set: '2' at index 4 comes before 'x' at index
  // 5.
  EXPECT_EQ(WideFindAnyOf(s, set), s + 4);
  EXPECT_EQ(WideToNumber(s + 3), 12u);
  EXPECT_EQ(WideToNumber(s), 0u);
  WideChar buf[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  WideCopyN(buf, s, 2);
  EXPECT_EQ(buf[1], 'b');
  EXPECT_EQ(buf[2], 7);  // no terminator when n is reached
  // WideAppend looks for the end of the string, so the terminator that WideCopyN left out has to
  // be there first.
  buf[2] = 0;
  const WideChar tail[] = {'c', 0};
  WideAppend(buf, tail);
  EXPECT_EQ(WideLength(buf), 3u);
}

}  // namespace
