#include "platform/win32/LongPath.h"

#include "platform/FileSystem.h"
#include "platform/win32/WideCast.h"

namespace {
// CreateDirectoryW refuses a path that leaves no room for an 8.3 file name in it.
constexpr DWORD kShortPathLimit = MAX_PATH - 12;
constexpr WCHAR kPrefix[] = L"\\\\?\\UNC";  // the whole prefix of a share, the first 4 of a drive
constexpr DWORD kFullCapacity = 2 * kNameBufferSize + 2;
}  // namespace

LongPath::LongPath(const char* narrow, const WideChar* wide) {
  widened_[0] = 0;
  LPCWSTR source;
  if (UseWideName(wide)) {
    name_ = source = W(wide);
  } else {
    if (narrow == nullptr || IsNtPlatform() == 0 ||
        MultiByteToWideChar(CP_ACP, 0, narrow, -1, widened_, kNameBufferSize) == 0)
      return;
    // Widened as the narrow call would do itself: the file calls take the wide form only.
    name_ = source = widened_;
  }
  // The full path goes where the longer (share) prefix can be put in front of it.
  WCHAR* full = buffer_ + 6;
  const DWORD n = GetFullPathNameW(source, kFullCapacity, full, nullptr);
  if (n < kShortPathLimit || n >= kFullCapacity) return;
  if (full[0] == L'\\' && full[1] == L'\\') {
    // "\\?\" and "\\.\" names are device or extended names already.
    if (full[2] == L'?' || full[2] == L'.') return;
    // "\\server\share" becomes "\\?\UNC\server\share": the prefix takes the place of one
    // backslash.
    for (int i = 0; i < 7; i++) buffer_[i] = kPrefix[i];
    name_ = buffer_;
    return;
  }
  for (int i = 0; i < 4; i++) full[i - 4] = kPrefix[i];
  name_ = full - 4;
}
