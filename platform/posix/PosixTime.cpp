// The host's time-zone bias: the offset in force now, applied in both directions, as the
// Windows conversions of file times do.
#include <time.h>

#include "platform/TimeFields.h"
#include "platform/posix/HostTime.h"

namespace {
int64_t CurrentBiasTicks() {
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return 0;
  return static_cast<int64_t>(local.tm_gmtoff) * 10000000;
}
}  // namespace

FileTime64 FileTimeToLocal(FileTime64 utc) { return static_cast<FileTime64>(static_cast<int64_t>(utc) + CurrentBiasTicks()); }

FileTime64 LocalToFileTime(FileTime64 local) { return static_cast<FileTime64>(static_cast<int64_t>(local) - CurrentBiasTicks()); }

FileTime64 CurrentFileTime() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return FileTimeFromTimespec(now);
}
