// The system's file time type. Local broken-down time; FileTime64 is the UTC FILETIME value.
// Both directions between UTC and local time use the bias in force at the moment of the call,
// not the one at the stored date, so a round trip is exact while the time zone stays the same.
#pragma once

#include <cstdint>

#include "platform/Types.h"

struct TimeFields {
  int32_t year = 0;  // 0 = unset, else 1601 ...
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t subSecond = 0;  // 0 .. 9,999,999 in 100 ns units
  int32_t weekday = 0;    // 0 = Sunday; only filled from a FILETIME
  int32_t dayOfYear = 0;  // 0 = 1 January; only filled from a FILETIME
};

void TimeFieldsFromFileTime(TimeFields& out, FileTime64 utc);

// False (and *utc = 0) when the fields do not form a valid date and time, for example the month
// 0 that an all-zero DOS value gives.
bool TimeFieldsToFileTime(const TimeFields& t, FileTime64* utc);

// 0 when unset or invalid, else the UTC FILETIME.
uint64_t TimeFieldsToValue(const TimeFields& t);

bool TimeFieldsEqual(const TimeFields& a, const TimeFields& b);   // weekday, day of year ignored
bool TimeFieldsNewer(const TimeFields& a, const TimeFields& b);   // value(a) > value(b)
bool TimeFieldsNotOlder(const TimeFields& a, const TimeFields& b);

// MS-DOS date and time: bits 0-4 seconds/2, 5-10 minutes, 11-15 hours, 16-20 day, 21-24 month,
// 25-31 years since 1980. FromDos leaves weekday and day of year as they were.
uint32_t TimeFieldsToDos(const TimeFields& t);
void TimeFieldsFromDos(TimeFields& out, uint32_t dos);

// Civil-calendar helpers (UTC, no time zone), shared by both backends.
bool IsLeapYear(int32_t year);
// Fields from a FILETIME value without time-zone conversion (FileTimeToSystemTime).
void SplitFileTime(FileTime64 value, TimeFields& out);
// FILETIME value from fields without time-zone conversion (SystemTimeToFileTime, sub-second
// ignored). False for invalid fields.
bool JoinFileTime(const TimeFields& t, FileTime64* value);

// Time-zone conversion of the platform at the moment of the call.
FileTime64 FileTimeToLocal(FileTime64 utc);
FileTime64 LocalToFileTime(FileTime64 local);

// Current time as a UTC FILETIME.
FileTime64 CurrentFileTime();
