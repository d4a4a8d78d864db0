#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Format.h"

namespace {

// Ours, into a buffer of `capacity` bytes that starts out filled with '#'.
std::string Ours(int capacity, int* length, const char* format, ...) {
  char buffer[64];
  std::memset(buffer, '#', sizeof buffer);
  va_list args;
  va_start(args, format);
  *length = FormatTextV(buffer, capacity, format, args);
  va_end(args);
  return std::string(buffer, sizeof buffer);
}

std::string Library(const char* format, ...) {
  char buffer[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::string Text(const std::string& buffer) { return buffer.c_str(); }

// Every case of the supported set must give what the C library gives; the formatter replaces it.
#define SAME_AS_LIBRARY(expected, ...)                         \
  {                                                            \
    int n = -1;                                                \
    const std::string got = Text(Ours(64, &n, __VA_ARGS__));   \
    EXPECT_EQ(got, expected) << #__VA_ARGS__;                  \
    EXPECT_EQ(n, int(std::strlen(expected))) << #__VA_ARGS__;  \
    EXPECT_EQ(Library(__VA_ARGS__), expected) << #__VA_ARGS__; \
  }

TEST(Format, SupportedConversions) {
  const char* none = nullptr;
  SAME_AS_LIBRARY("", "");
  SAME_AS_LIBRARY("plain text", "plain text");
  SAME_AS_LIBRARY("100%", "100%%");
  SAME_AS_LIBRARY("Extracting a\\b.txt", "Extracting %s", "a\\b.txt");
  SAME_AS_LIBRARY("C:\\Temp\\QorSFX3", "%s%s%d", "C:\\Temp\\", "QorSFX", 3);
  SAME_AS_LIBRARY("rtmp0 rtmp9999", "rtmp%d rtmp%d", 0, 9999);
  SAME_AS_LIBRARY("-7 2147483647 -2147483648", "%d %i %d", -7, INT_MAX, INT_MIN);
  SAME_AS_LIBRARY("4294967295 0", "%u %u", 0xFFFFFFFFu, 0u);
  SAME_AS_LIBRARY("0000abcd deadbeef DEADBEEF 0", "%08x %x %X %x", 0xABCDu, 0xDEADBEEFu,
                  0xDEADBEEFu, 0u);
  SAME_AS_LIBRARY("[x][Z]", "[%c][%c]", 'x', 'Z');
  SAME_AS_LIBRARY("[   ab][ab   ][ab]", "[%5s][%-5s][%1s]", "ab", "ab", "ab");
  SAME_AS_LIBRARY("[abc][][abcdef]", "[%.3s][%.0s][%.9s]", "abcdef", "abcdef", "abcdef");
  SAME_AS_LIBRARY("[  abc][abc  ]", "[%*.*s][%*s]", 5, 3, "abcdef", -5, "abc");
  SAME_AS_LIBRARY("[   42][42   ][00042][-0042][  -42]", "[%5d][%-5d][%05d][%05d][%5d]", 42, 42,
                  42, -42, -42);
  SAME_AS_LIBRARY("[  007][-007][][5]", "[%5.3d][%.3d][%.0d][%.0d]", 7, -7, 0, 5);
  SAME_AS_LIBRARY("(null)", "%s", none);
  // long is 32 or 64 bits with the platform; the library says what the limits look like.
  int n = 0;
  EXPECT_EQ(Text(Ours(64, &n, "%ld %lu %lx", LONG_MIN, ULONG_MAX, ULONG_MAX)),
            Library("%ld %lu %lx", LONG_MIN, ULONG_MAX, ULONG_MAX));
}

// An unknown directive shows the format from there on and no further argument is read.
TEST(Format, UnsupportedConversionsShowLiterally) {
  struct Case {
    std::string got;
    const char* expected;
  };
  int n = 0;
  const Case cases[] = {
      {Text(Ours(64, &n, "a %f b %s", 1.5, "x")), "a %f b %s"},
      {Text(Ours(64, &n, "%d then %lld %s", 5, 1ll, "x")), "5 then %lld %s"},
      {Text(Ours(64, &n, "%ls", L"w")), "%ls"},
      {Text(Ours(64, &n, "%+d", 1)), "%+d"},
      {Text(Ours(64, &n, "%5%")), "%5%"},
      {Text(Ours(64, &n, "ends in %")), "ends in %"},
      {Text(Ours(64, &n, "ends in %-0")), "ends in %-0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// The text is the beginning of the complete one, cut to capacity - 1 bytes and terminated, as
// the C library cuts it; the length returned is the length written; nothing past the capacity is
// touched, and a capacity of 0 writes nothing at all.
TEST(Format, TruncationAndTermination) {
  const char* format = "%s=%5d|%-4x%c";
  const std::string complete = "key=  -12|ab  !";
  for (int capacity = 0; capacity <= int(complete.size()) + 2; capacity++) {
    int n = -1;
    const std::string buffer = Ours(capacity, &n, format, "key", -12, 0xABu, '!');
    const std::string text = capacity == 0 ? "" : complete.substr(0, size_t(capacity - 1));
    EXPECT_EQ(n, int(text.size())) << capacity;
    if (capacity > 0) {
      EXPECT_EQ(buffer.substr(0, text.size() + 1), text + '\0') << capacity;
      char library[64];
      std::snprintf(library, size_t(capacity), format, "key", -12, 0xABu, '!');
      EXPECT_EQ(std::string(library), text) << capacity;
    }
    EXPECT_EQ(buffer.substr(size_t(capacity)), std::string(64 - size_t(capacity), '#')) << capacity;
  }
}

// A width far beyond the buffer costs no more than the buffer: the padding stops when it is full.
TEST(Format, HugeWidthFillsTheBufferOnly) {
  int n = 0;
  const std::string buffer = Ours(8, &n, "%*d", INT_MAX, 5);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(Text(buffer), "       ");
}

// What a format reads decides whether a translated text may stand in for it: the kinds follow
// the formatter's own reading, widths and precisions from '*' included, and stop where it stops.
TEST(Format, ArgumentKindsAreWhatTheFormatterReads) {
  struct Case {
    const char* format;
    const char* kinds;  // null: more than the capacity of 5
  } cases[] = {
      {"Extracting %s", "s"},
      {"100%% done", ""},
      {"%-20s|%05d|%.3s|%lx|%c", "sisli"},
      {"%*d %.*s", "iiis"},
      {"%s %q %s", "s"},    // an unknown conversion ends the reading
      {"%ls %s", ""},       // so does a modifier the string conversions do not take
      {"50 % off %s", ""},  // a flag it does not know too
      {"%s%s%s%s%s%s", nullptr},
  };
  for (const Case& c : cases) {
    char kinds[5];
    const int n = FormatArgumentKinds(c.format, std::strlen(c.format), kinds, 5);
    if (c.kinds == nullptr) {
      EXPECT_EQ(n, -1) << c.format;
    } else {
      ASSERT_GE(n, 0) << c.format;
      EXPECT_EQ(std::string(kinds, size_t(n)), c.kinds) << c.format;
    }
  }
  // The length bounds the reading: a text need not be terminated.
  char kinds[4];
  EXPECT_EQ(FormatArgumentKinds("%s%d", 2, kinds, 4), 1);
  EXPECT_EQ(FormatArgumentKinds("ab%", 3, kinds, 4), 0);

  const std::string ten = "%s%s%s%s%s%s%s%s%s%s";
  EXPECT_FALSE(SameFormatArguments("Extracting %s", ten.data(), ten.size()));
  EXPECT_FALSE(SameFormatArguments("Extracting %s", "Entpacke %d", 11));
  EXPECT_FALSE(SameFormatArguments("Extracting %s", "Entpacke", 8));
  EXPECT_TRUE(SameFormatArguments("Extracting %s", "%-30s wird entpackt (100%%)", 27));
  EXPECT_TRUE(SameFormatArguments("%d of %u", "%u/%x", 5));
}

}  // namespace
