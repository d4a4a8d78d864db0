// Calendar arithmetic of the file time type. The time-zone bias comes from the backend
// (FileTimeToLocal / LocalToFileTime); everything else is the proleptic Gregorian calendar that
// FILETIME counts in, so both backends agree to the 100 ns.
#include "platform/TimeFields.h"

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int32_t kMaxYear = 30827;  // the last year SYSTEMTIME conversions accept

int MonthLength(int32_t year, int32_t month) {
  return month == 2 && IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

// Days from 1601-01-01 to the first day of `year`.
// In 32 bits: the callers' years (1601 to kMaxYear) stay far below its range, and 64-bit division
// would link the runtime's helpers into the 32-bit module.
int64_t DaysBeforeYear(int32_t year) {
  const int32_t y = year - 1601;
  return y * 365 + y / 4 - y / 100 + y / 400;
}

int32_t DaysBeforeMonth(int32_t year, int32_t month) {
  int32_t days = 0;
  for (int m = 1; m < month; m++) days += kMonthDays[m - 1];
  if (month > 2 && IsLeapYear(year)) days++;
  return days;
}

}  // namespace

bool IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

void SplitFileTime(FileTime64 value, TimeFields& out) {
  // Only the quotients need 64 bits: even the largest value is fewer than 2^25 days. The
  // remainders are below 2^32, so the low words give them exactly; asking for them with % would
  // link the runtime's combined 64-bit division into the 32-bit module.
  const uint64_t totalSeconds = value / kTicksPerSecond;
  const int32_t subSecond = static_cast<int32_t>(static_cast<uint32_t>(value) -
                                                 static_cast<uint32_t>(totalSeconds) * static_cast<uint32_t>(kTicksPerSecond));
  int32_t days = static_cast<int32_t>(totalSeconds / 86400);
  const int32_t seconds = static_cast<int32_t>(static_cast<uint32_t>(totalSeconds) -
                                               static_cast<uint32_t>(days) * uint32_t{86400});
  out.weekday = (days + 1) % 7;  // 1601-01-01 was a Monday
  // 400 Gregorian years are exactly 146097 days.
  int32_t year = 1601 + static_cast<int32_t>(days / 146097) * 400;
  days %= 146097;
  for (;;) {
    const int len = IsLeapYear(year) ? 366 : 365;
    if (days < len) break;
    days -= len;
    year++;
  }
  int32_t month = 1;
  while (days >= MonthLength(year, month)) days -= MonthLength(year, month++);
  out.year = year;
  out.month = month;
  out.day = static_cast<int32_t>(days) + 1;
  out.hour = seconds / 3600;
  out.minute = seconds / 60 % 60;
  out.second = seconds % 60;
  out.subSecond = subSecond;
  out.dayOfYear = DaysBeforeMonth(year, month) + out.day - 1;
}

bool JoinFileTime(const TimeFields& t, FileTime64* value) {
  if (t.year < 1601 || t.year > kMaxYear || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > MonthLength(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59 || t.second < 0 || t.second > 59) {
    *value = 0;
    return false;
  }
  const int64_t days = DaysBeforeYear(t.year) + DaysBeforeMonth(t.year, t.month) + t.day - 1;
  const int64_t seconds = ((days * 24 + t.hour) * 60 + t.minute) * 60 + t.second;
  *value = static_cast<uint64_t>(seconds) * kTicksPerSecond;
  return true;
}

void TimeFieldsFromFileTime(TimeFields& out, FileTime64 utc) {
  // SplitFileTime keeps the remainder within the second, which is what the sub-second field
  // holds: the local time minus the same time with its milliseconds cut.
  SplitFileTime(FileTimeToLocal(utc), out);
}

bool TimeFieldsToFileTime(const TimeFields& t, FileTime64* utc) {
  FileTime64 local;
  if (!JoinFileTime(t, &local)) {
    *utc = 0;
    return false;
  }
  local += static_cast<uint32_t>(t.subSecond);
  *utc = LocalToFileTime(local);
  return true;
}

uint64_t TimeFieldsToValue(const TimeFields& t) {
  if (t.year == 0) return 0;
  FileTime64 v;
  TimeFieldsToFileTime(t, &v);
  return v;
}

bool TimeFieldsEqual(const TimeFields& a, const TimeFields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.subSecond == b.subSecond;
}

bool TimeFieldsNewer(const TimeFields& a, const TimeFields& b) {
  return TimeFieldsToValue(a) > TimeFieldsToValue(b);
}

bool TimeFieldsNotOlder(const TimeFields& a, const TimeFields& b) {
  return TimeFieldsNewer(a, b) || TimeFieldsEqual(a, b);
}

uint32_t TimeFieldsToDos(const TimeFields& t) {
  return static_cast<uint32_t>(t.second / 2) | static_cast<uint32_t>(t.minute) << 5 |
         static_cast<uint32_t>(t.hour) << 11 | static_cast<uint32_t>(t.day) << 16 |
         static_cast<uint32_t>(t.month) << 21 | static_cast<uint32_t>(t.year - 1980) << 25;
}

void TimeFieldsFromDos(TimeFields& out, uint32_t dos) {
  out.second = static_cast<int32_t>(dos & 31) * 2;
  out.minute = static_cast<int32_t>((dos >> 5) & 63);
  out.hour = static_cast<int32_t>((dos >> 11) & 31);
  out.day = static_cast<int32_t>((dos >> 16) & 31);
  out.month = static_cast<int32_t>((dos >> 21) & 15);
  out.year = static_cast<int32_t>(dos >> 25) + 1980;
  out.subSecond = 0;
}
