// A name as the file calls take it beyond MAX_PATH. A name whose full path is that long is made
// absolute and given the extended-length prefix ("\\?\C:\..." or "\\?\UNC\server\share\..."),
// which the wide calls of every NT system accept up to 32,767 characters without the
// system-wide long-path setting; a narrow name is widened for it as the narrow calls would
// (ANSI code page). Other names are passed as they are, so that they keep the usual name rules:
// the wide form, or the narrow one widened the same way, so that the backend needs the wide calls
// only. One name still fits kNameBufferSize; the full path may be longer.
#pragma once

#include <windows.h>

#include "platform/Types.h"

class LongPath {
 public:
  LongPath(const char* narrow, const WideChar* wide);
  explicit LongPath(const WideChar* wide) : LongPath(nullptr, wide) {}
  // False only on a system without wide calls, or for a name that cannot be widened.
  bool wide() const { return name_ != nullptr; }
  operator LPCWSTR() const { return name_; }
  // The name for a wide call even where it is short: for calls that take two names, which must
  // both be wide when one of them is long. Null on a system without wide calls.
  LPCWSTR anyWide() const { return name_ != nullptr ? name_ : widened_[0] != 0 ? widened_ : nullptr; }

 private:
  LPCWSTR name_ = nullptr;
  WCHAR widened_[kNameBufferSize];
  // The current folder and the name in front of it, and the prefix.
  WCHAR buffer_[2 * kNameBufferSize + 8];
};
