/*
 * Converts 64-bit file times between UTC and local time and reads the current UTC time. Each value
 * is split into the two halves of a FILETIME and joined again afterwards; a failed conversion
 * returns its input unchanged.
 */
#include <windows.h>

#include "platform/TimeFields.h"

namespace {
FILETIME Split(FileTime64 v) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(v);
  t.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return t;
}
FileTime64 Join(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
}  // namespace

FileTime64 FileTimeToLocal(FileTime64 utc) {
  const FILETIME in = Split(utc);
  FILETIME out;
  return FileTimeToLocalFileTime(&in, &out) ? Join(out) : utc;
}

FileTime64 LocalToFileTime(FileTime64 local) {
  const FILETIME in = Split(local);
  FILETIME out;
  return LocalFileTimeToFileTime(&in, &out) ? Join(out) : local;
}

FileTime64 CurrentFileTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return Join(now);
}
