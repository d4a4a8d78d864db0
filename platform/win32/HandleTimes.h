// SetFileTime with each of the three times optional: an absent time leaves that time unchanged.
// Shared by open files and by folders, which are opened only to set their times.
#pragma once

#include <windows.h>

#include "platform/Types.h"

inline bool SetHandleTimes(HANDLE h, const FileTime64* creation, const FileTime64* lastAccess,
                           const FileTime64* lastWrite) {
  FILETIME times[3];
  const FileTime64* source[3] = {creation, lastAccess, lastWrite};
  const FILETIME* pointers[3] = {nullptr, nullptr, nullptr};
  for (int k = 0; k < 3; k++) {
    if (source[k] == nullptr) continue;
    times[k].dwLowDateTime = static_cast<DWORD>(*source[k]);
    times[k].dwHighDateTime = static_cast<DWORD>(*source[k] >> 32);
    pointers[k] = &times[k];
  }
  return SetFileTime(h, pointers[0], pointers[1], pointers[2]) != 0;
}
