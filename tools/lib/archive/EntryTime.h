// Modification times as entry headers store them: an MS-DOS date and time in local time plus,
// in the extended-time group, the odd second and the sub-second remainder.
#pragma once

#include <cstdint>
#include <vector>

// Broken-down local time with the remainder within the second in 100-nanosecond units.
struct LocalTime {
  int year = 1980;  // full year
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  uint32_t subSecond = 0;  // 0 to 9,999,999
};

// What goes into the header: the DOS value of the fixed field and the extended-time group.
struct EncodedTime {
  uint32_t dos = 0;
  std::vector<uint8_t> extended;  // the u16 flag word and the bytes that follow it
};

// The DOS format covers 1980 to 2107; times outside are clamped to its first or last second, and
// a clamped time has no sub-second part (it would describe a moment that is not the file's).
EncodedTime EncodeModificationTime(const LocalTime& t);
