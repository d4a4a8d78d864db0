// Handle-level file operations under DiskFile. The calls go through a table of function pointers
// so that tests can inject the failures that real disks rarely produce on demand (a device read
// that fails for large counts, a write that stops half-way); the product never replaces it.
#pragma once

#include <cstdint>

#include "platform/Types.h"

// A Windows HANDLE or a POSIX descriptor.
using OsHandle = intptr_t;
inline constexpr OsHandle kInvalidOsHandle = -1;

enum class SeekOrigin : int { Begin = 0, Current = 1, End = 2 };

struct OsFileOps {
  // Existing file: read access (plus write when `update`), others may read, sequential scan.
  // Uses the wide name under the rule of FileSystem.h.
  OsHandle (*openExisting)(const char* name, const WideChar* wide, bool update);
  // Creates or truncates: read and write access, others may read.
  OsHandle (*createAlways)(const char* name, const WideChar* wide);
  // *done receives the bytes transferred, also on failure. A write writes everything or fails.
  bool (*read)(OsHandle h, void* buffer, uint32_t count, uint32_t* done);
  bool (*write)(OsHandle h, const void* buffer, uint32_t count, uint32_t* done);
  // Moves the file pointer; *position (may be null) receives the new absolute position.
  bool (*seek)(OsHandle h, int64_t offset, SeekOrigin origin, uint64_t* position);
  bool (*truncate)(OsHandle h);  // end of file at the current position
  bool (*close)(OsHandle h);
  bool (*isDevice)(OsHandle h);  // character device or pipe
  // Each time may be null (left unchanged). UTC FILETIME values.
  bool (*setTimes)(OsHandle h, const FileTime64* creation, const FileTime64* lastAccess,
                   const FileTime64* lastWrite);
  // Makes a file where nothing of that name is: read and write access, others may read. Fails
  // when anything is in the way (a file, a folder, a link, a device), without touching it.
  OsHandle (*createNew)(const char* name, const WideChar* wide);
};

// The backend's table.
const OsFileOps& DefaultOsFileOps();
// The table in use.
const OsFileOps& OsFile();
// Tests only: installs a table (null restores the default); returns the previous one.
const OsFileOps* SetOsFileOps(const OsFileOps* ops);

// The thread's last system error (GetLastError / errno) and its restoration, so that reporting
// an error does not lose the value.
uint32_t OsLastError();
void OsSetLastError(uint32_t value);
// The system's codes for a name too long for it and for a path that passes through a link.
uint32_t OsNameTooLongError();
uint32_t OsLinkInPathError();
