/*
 * Checks how a name list pairs narrow names with optional wide companions, and how file masks pick
 * an entry by number. The first test walks one list twice, with a rewind between the passes, then
 * reads it into caller buffers and empties it.
 */
#include <gtest/gtest.h>

#include <string>

#include "archive/HeaderRecords.h"
#include "extract/ExtractSettings.h"
#include "extract/NameList.h"

namespace {

TEST(NameList, CompanionsStayWithTheirNames) {
  NameList list;
  list.add("a", u"wide-a");
  list.add("b");
  list.add("c", u"wide-c");
  list.add("d", u"");  // an empty companion is no companion
  const struct {
    const char* narrow;
    const char16_t* wide;
  } expected[] = {{"a", u"wide-a"}, {"b", nullptr}, {"c", u"wide-c"}, {"d", nullptr}};
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& e : expected) {
      const char* n;
      const WideChar* w;
      ASSERT_TRUE(list.next(&n, &w));
      EXPECT_STREQ(n, e.narrow);
      if (e.wide)
        EXPECT_EQ(std::u16string(w), e.wide);
      else
        EXPECT_EQ(w, nullptr);
    }
    const char* n;
    EXPECT_FALSE(list.next(&n));
    // The second rewind matters too: the buffer calls below expect to start again at "a".
    list.rewind();
  }
  EXPECT_EQ(list.count(), 4u);

  // The buffer form cuts and always terminates.
  char narrow[3];
  WideChar wide[3];
  ASSERT_TRUE(list.next(narrow, wide, 3));
  EXPECT_STREQ(narrow, "a");
  EXPECT_EQ(std::u16string(wide), u"wi");
  // This is "b", which has no companion. A buffer cannot be null, so it gets an empty string
  // instead.
  ASSERT_TRUE(list.next(narrow, wide, 3));
  EXPECT_EQ(wide[0], 0);

  list.reset();
  EXPECT_EQ(list.count(), 0u);
  const char* n;
  EXPECT_FALSE(list.next(&n));
}

TEST(ExtractSettings, MatchEntry) {
  ExtractSettings s;
  s.fileMasks.add("docs\\a.txt");
  s.fileMasks.add("*");
  EntryHeader e;
  const struct {
    std::string name;
    int number;
    bool equal;
  } cases[] = {
      {"docs\\a.txt", 1, true},
      {"DOCS\\A.TXT", 1, true},
      {"other\\a.txt", 2, false},
      {"x\\__qor_temp", 0, false},  // temporary names are never selected
      {std::string(1023, 'n'), 2, false},
  };
  // The result is the 1-based number of the first mask that fits: docs\a.txt fits both masks and
  // gives 1. With 0 nothing matched, so the equal flag is not checked.
  for (const auto& c : cases) {
    std::strcpy(e.name, c.name.c_str());
    bool equal = true;
    EXPECT_EQ(s.matchEntry(e, &equal), c.number) << c.name.substr(0, 20);
    if (c.number) EXPECT_EQ(equal, c.equal) << c.name.substr(0, 20);
  }
}

}  // namespace
