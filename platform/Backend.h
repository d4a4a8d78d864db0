// What each backend (platform/win32, platform/posix) provides to the portable platform code.
// Not for use outside platform/.
#pragma once

#include <cstdint>

#include "platform/FindFile.h"
#include "platform/Types.h"

// IsNtPlatform without the test override.
int BackendNtVersion();

// One entry of a system search.
struct OsFindEntry {
  char name[kNameBufferSize];          // filled by the narrow calls
  WideChar wideName[kNameBufferSize];  // filled by the wide calls
  char shortName[kNameBufferSize];     // ANSI in both
  uint64_t size;
  uint32_t attributes;
  FileTime64 creationTime;
  FileTime64 lastAccessTime;
  FileTime64 lastWriteTime;
};

// Null when the search cannot start or finds nothing.
OsFindState* OsFindFirstWide(const WideChar* pattern, OsFindEntry& entry);
OsFindState* OsFindFirstNarrow(const char* pattern, OsFindEntry& entry);
// False at the end of the search.
bool OsFindNextWide(OsFindState* state, OsFindEntry& entry);
bool OsFindNextNarrow(OsFindState* state, OsFindEntry& entry);
void OsFindClose(OsFindState* state);

// SetFolderTimes after the platform test: opens the folder for writing times and sets them.
void OsSetFolderTimes(const char* name, const FileTime64* creation, const FileTime64* lastAccess,
                      const FileTime64* lastWrite);

// CreateFolder's system call: 0 created, 1 other error, 2 parent missing.
int OsCreateFolder(const char* name, const WideChar* wide);
