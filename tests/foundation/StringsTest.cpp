#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/Memory.h"
#include "platform/Strings.h"

namespace {

// Many small appends move the text a logarithmic number of times: the room grows by a fraction
// of itself, not by what each append needs (which made many Text= lines quadratic).
TEST(GrowingText, ManySmallAppendsGrowGeometrically) {
  GrowingText text;
  std::string expected;
  std::set<size_t> capacities;
  constexpr int kAppends = 200000;
  for (int i = 0; i < kAppends; i++) {
    const char* piece = i % 3 == 0 ? "<br>" : i % 3 == 1 ? "x" : "";
    ASSERT_TRUE(AppendGrowing(text, piece, std::strlen(piece)));
    expected += piece;
    capacities.insert(text.capacity);
  }
  EXPECT_EQ(text.length, expected.size());
  EXPECT_EQ(std::string(text.text), expected);
  EXPECT_LE(text.capacity, 2 * expected.size() + 128);
  EXPECT_LT(capacities.size(), 40u);
  // Bytes are taken as counted: a zero inside ends nothing here.
  ASSERT_TRUE(AppendGrowing(text, "a\0b", 3));
  EXPECT_EQ(text.length, expected.size() + 3);
  EXPECT_EQ(text.text[text.length], 0);
  MemFree(text.text);

  // An empty first append still makes a text.
  GrowingText empty;
  ASSERT_TRUE(AppendGrowing(empty, "", 0));
  ASSERT_NE(empty.text, nullptr);
  EXPECT_STREQ(empty.text, "");
  MemFree(empty.text);
}

}  // namespace
