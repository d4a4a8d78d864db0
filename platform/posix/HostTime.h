// FILETIME <-> POSIX time for the host backend.
#pragma once

#include <time.h>

#include "platform/Types.h"

inline constexpr int64_t kUnixEpochTicks = 116444736000000000LL;  // 1970-01-01 as a FILETIME

// Ticks are 100 ns, so a finer remainder is dropped.
inline FileTime64 FileTimeFromTimespec(const timespec& t) {
  return static_cast<FileTime64>(kUnixEpochTicks + static_cast<int64_t>(t.tv_sec) * 10000000 + t.tv_nsec / 100);
}

inline timespec TimespecFromFileTime(FileTime64 value) {
  const int64_t ticks = static_cast<int64_t>(value) - kUnixEpochTicks;
  int64_t sec = ticks / 10000000, rest = ticks % 10000000;
  // Division truncates toward zero, but tv_nsec must not be negative. One tick before 1970 gives
  // sec 0, rest -1, corrected to sec -1, rest 9999999.
  if (rest < 0) rest += 10000000, sec--;
  timespec t;
  t.tv_sec = static_cast<time_t>(sec);
  t.tv_nsec = static_cast<long>(rest * 100);
  return t;
}
