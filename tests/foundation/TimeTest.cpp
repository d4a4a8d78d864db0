/*
 * Checks the conversions between broken-down time fields, packed DOS times and 64-bit counts of
 * 100 ns units. Table and calendar tests compare against fixed numbers and the C library's
 * gmtime_r, so they do not depend on the zone. The parameterised tests run once per TZ string,
 * which the fixture installs before the body and takes back afterwards, because TZ is shared by
 * the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/TimeFields.h"

namespace {

TimeFields Fields(int y, int mo, int d, int h, int mi, int s, int sub = 0) {
  TimeFields t;
  t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s, t.subSecond = sub;
  return t;
}

// The time-zone dependent conversions are checked in a fixed zone with daylight saving, and in
// UTC, so that the bias is really applied and really undone.
class TimeZone : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The old value is copied into a string because setenv may invalidate the pointer getenv
    // returned.
    const char* old = getenv("TZ");
    saved_ = old != nullptr ? old : "";
    hadTz_ = old != nullptr;
    setenv("TZ", GetParam(), 1);
    tzset();
  }
  void TearDown() override {
    // A variable that was unset is removed again instead of being left empty, and tzset makes the
    // C library reread it for later tests.
    if (hadTz_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string saved_;
  bool hadTz_ = false;
};

TEST(DosTime, Table) {
  // Seconds are stored halved, so 29 reads back as 58. The fields are not range checked: all bits
  // set gives year 1980 + 127 = 2107, month 15 and second 31 * 2 = 62, and must still pack to the
  // same value.
  struct Case {
    uint32_t dos;
    int y, mo, d, h, mi, s;
  } cases[] = {
      {0, 1980, 0, 0, 0, 0, 0},
      {29, 1980, 0, 0, 0, 0, 58},
      {(45u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u, 2025, 12, 31, 23, 59, 58},
      {0xFFFFFFFFu, 2107, 15, 31, 31, 63, 62},
  };
  for (const Case& c : cases) {
    TimeFields t;
    // Nonzero starting values show which fields the conversion clears and which it leaves alone.
    t.weekday = 4, t.dayOfYear = 77, t.subSecond = 5;
    TimeFieldsFromDos(t, c.dos);
    EXPECT_EQ(t.year, c.y);
    EXPECT_EQ(t.month, c.mo);
    EXPECT_EQ(t.day, c.d);
    EXPECT_EQ(t.hour, c.h);
    EXPECT_EQ(t.minute, c.mi);
    EXPECT_EQ(t.second, c.s);
    EXPECT_EQ(t.subSecond, 0);
    EXPECT_EQ(t.weekday, 4);  // left as they were
    EXPECT_EQ(t.dayOfYear, 77);
    EXPECT_EQ(TimeFieldsToDos(t), c.dos);
  }
  TimeFields odd = Fields(2001, 2, 3, 4, 5, 7);
  TimeFields back;
  TimeFieldsFromDos(back, TimeFieldsToDos(odd));
  EXPECT_EQ(back.second, 6);  // an odd second is dropped
}

TEST(Calendar, SplitAndJoinAgree) {
  // 2004-03-01 12:34:56.789 UTC, a Monday, day of year 60.
  TimeFields t = Fields(2004, 3, 1, 12, 34, 56);
  FileTime64 v;
  ASSERT_TRUE(JoinFileTime(t, &v));
  TimeFields s;
  // 7890000 units of 100 ns are the 789 ms that the joined whole second lacks.
  SplitFileTime(v + 7890000, s);
  EXPECT_EQ(s.year, 2004);
  EXPECT_EQ(s.month, 3);
  EXPECT_EQ(s.day, 1);
  EXPECT_EQ(s.second, 56);
  EXPECT_EQ(s.subSecond, 7890000);
  EXPECT_EQ(s.weekday, 1);
  EXPECT_EQ(s.dayOfYear, 60);
  // The largest values, where the day count and the rest of the day are at their widest.
  auto split = [](FileTime64 value) {
    TimeFields f;
    SplitFileTime(value, f);
    return std::vector<int32_t>{f.year, f.month, f.day, f.hour, f.minute, f.second, f.subSecond};
  };
  EXPECT_EQ(split(0x7FFFFFFFFFFFFFFFull), (std::vector<int32_t>{30828, 9, 14, 2, 48, 5, 4775807}));
  EXPECT_EQ(split(~FileTime64{0}), (std::vector<int32_t>{60056, 5, 28, 5, 36, 10, 9551615}));
  // Against the C library for a spread of instants.
  for (int64_t unix = -11644473600LL; unix < 32503680000LL; unix += 987654321LL) {
    const time_t tt = static_cast<time_t>(unix);
    struct tm g;
    gmtime_r(&tt, &g);
    TimeFields f;
    SplitFileTime(static_cast<FileTime64>((unix + 11644473600LL) * 10000000LL), f);
    EXPECT_EQ(f.year, g.tm_year + 1900);
    EXPECT_EQ(f.month, g.tm_mon + 1);
    EXPECT_EQ(f.day, g.tm_mday);
    EXPECT_EQ(f.hour, g.tm_hour);
    EXPECT_EQ(f.weekday, g.tm_wday);
    EXPECT_EQ(f.dayOfYear, g.tm_yday);
  }
}

TEST(Calendar, DayOfYearOfFirstMarch) {
  struct Case {
    int year, dayOfYear;
  } cases[] = {{2003, 59}, {2004, 60}, {2000, 60}, {1900, 59}};
  for (const Case& c : cases) {
    FileTime64 v;
    ASSERT_TRUE(JoinFileTime(Fields(c.year, 3, 1, 0, 0, 0), &v));
    TimeFields f;
    SplitFileTime(v, f);
    EXPECT_EQ(f.dayOfYear, c.dayOfYear) << c.year;
  }
}

TEST(Calendar, InvalidFieldsDoNotConvert) {
  const TimeFields bad[] = {Fields(1980, 0, 0, 0, 0, 0), Fields(2003, 2, 29, 0, 0, 0), Fields(2004, 13, 1, 0, 0, 0),
                            Fields(2004, 1, 1, 24, 0, 0), Fields(1600, 12, 31, 0, 0, 0)};
  for (const TimeFields& t : bad) {
    // The nonzero start proves that a failed conversion writes zero instead of leaving the output
    // untouched.
    FileTime64 v = 123;
    EXPECT_FALSE(TimeFieldsToFileTime(t, &v));
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(TimeFieldsToValue(t), 0u);
  }
  FileTime64 v;
  EXPECT_TRUE(TimeFieldsToFileTime(Fields(2004, 2, 29, 0, 0, 0), &v));
}

TEST_P(TimeZone, FileTimeRoundTripKeepsSubSeconds) {
  FileTime64 base;
  ASSERT_TRUE(JoinFileTime(Fields(2010, 7, 15, 10, 20, 30), &base));
  const FileTime64 utc = base + 15000000;  // 1.5 s past a full second
  TimeFields t;
  TimeFieldsFromFileTime(t, utc);
  EXPECT_EQ(t.subSecond, 5000000);
  FileTime64 back;
  ASSERT_TRUE(TimeFieldsToFileTime(t, &back));
  EXPECT_EQ(back, utc);
  EXPECT_EQ(TimeFieldsToValue(t), utc);
}

TEST_P(TimeZone, LocalTimeUsesTheCurrentBias) {
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  FileTime64 base;
  ASSERT_TRUE(JoinFileTime(Fields(2010, 1, 15, 12, 0, 0), &base));
  TimeFields t;
  TimeFieldsFromFileTime(t, base);
  FileTime64 asLocal;
  ASSERT_TRUE(JoinFileTime(t, &asLocal));
  // The expected shift is today's offset, not January 2010's: run in summer under the CET rule it
  // is 7200 s, or 72000000000 units.
  EXPECT_EQ(static_cast<int64_t>(asLocal - base), static_cast<int64_t>(local.tm_gmtoff) * 10000000);
}

// POSIX zone strings count west as positive, so CET-1 lies one hour east of UTC and EST5 five
// hours west.
INSTANTIATE_TEST_SUITE_P(Zones, TimeZone, ::testing::Values("UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT"));

TEST(Compare, NewerEqualNotOlder) {
  const TimeFields unset;
  const TimeFields a = Fields(2001, 1, 1, 0, 0, 0);
  const TimeFields b = Fields(2001, 1, 1, 0, 0, 0, 1);
  EXPECT_FALSE(TimeFieldsNewer(unset, a));
  EXPECT_TRUE(TimeFieldsNewer(a, unset));
  EXPECT_TRUE(TimeFieldsNewer(b, a));
  EXPECT_FALSE(TimeFieldsNewer(a, a));
  EXPECT_TRUE(TimeFieldsNotOlder(a, a));
  EXPECT_FALSE(TimeFieldsNotOlder(a, b));
  TimeFields c = a;
  // Weekday and day of year take no part in equality, whereas a single 100 ns unit does.
  c.weekday = 5;
  c.dayOfYear = 100;
  EXPECT_TRUE(TimeFieldsEqual(a, c));
  EXPECT_FALSE(TimeFieldsEqual(a, b));
}

}  // namespace
