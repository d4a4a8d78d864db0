/*
 * Carries out attribute, delete, move, folder and folder-time requests through the wide Windows
 * calls. Names pass through LongPath, which gives the form those calls take; as a temporary in the
 * argument list it lives until the call returns, and the pointer it yields must not be kept
 * longer. The system version is asked for once and held in file-wide variables. The two functions
 * that fetch a folder's name report failure by an empty string.
 */
#include "platform/FileSystem.h"

#include <windows.h>

#include <cstring>

#include "platform/Backend.h"
#include "platform/OsFile.h"
#include "platform/win32/HandleTimes.h"
#include "platform/win32/LongPath.h"
#include "platform/win32/WideCast.h"

namespace {
bool gVersionKnown = false;
DWORD gPlatformId = 0;
DWORD gMajorVersion = 0;
}  // namespace

int BackendNtVersion() {
  if (!gVersionKnown) {
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;  // 148 bytes
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    if (GetVersionExA(&info)) {
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
      gPlatformId = info.dwPlatformId;
      gMajorVersion = info.dwMajorVersion;
    }
    // Set even when the query failed, so that it is not repeated; gPlatformId is then still 0 and
    // the result is 0, as for a system that is not NT.
    gVersionKnown = true;
  }
  return gPlatformId == VER_PLATFORM_WIN32_NT ? static_cast<int>(gMajorVersion) : 0;
}

uint32_t GetAttributes(const char* name, const WideChar* wide) {
  return GetFileAttributesW(LongPath(name, wide));
}

bool SetAttributes(const char* name, const WideChar* wide, uint32_t attributes) {
  return SetFileAttributesW(LongPath(name, wide), attributes) != 0;
}

bool DeletePath(const char* name, const WideChar* wide) { return DeleteFileW(LongPath(name, wide)) != 0; }

// Walks the path from the left and asks about the folders that end at a separator, past the first
// skipFolders. The last part is not checked unless a separator follows it.
bool PathHasLinkedFolder(const char* name, const WideChar* wide, int skipFolders) {
  // Junctions and folder links are both reparse points; either could lead out of the
  // destination.
  wchar_t path[kNameBufferSize];
  if (UseWideName(wide))
    lstrcpynW(path, W(wide), kNameBufferSize);
  else if (MultiByteToWideChar(CP_ACP, 0, name, -1, path, kNameBufferSize) == 0)
    return false;
  int folders = 0;
  bool inPart = false;
  for (wchar_t* p = path; *p != 0; p++) {
    const bool separator = *p == L'\\' || *p == L'/';
    if (!separator) {
      if (!inPart) folders++;
      inPart = true;
      continue;
    }
    // With skipFolders at 1, "C:\dest\sub\file" counts "C:" as the first folder, so "C:\dest" and
    // "C:\dest\sub" are checked.
    if (inPart && folders > skipFolders) {
      *p = 0;
      // The path is cut at the separator for this query, then joined again so that the walk can go
      // on.
      const DWORD a = GetFileAttributesW(LongPath(reinterpret_cast<const WideChar*>(path)));
      *p = L'\\';
      if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        SetLastError(OsLinkInPathError());
        return true;
      }
    }
    inPart = false;
  }
  return false;
}

int OsCreateFolder(const char* name, const WideChar* wide) {
  if (CreateDirectoryW(LongPath(name, wide), nullptr)) return kFolderCreated;
  // Read before another call can change it. A missing parent gets a result of its own, apart from
  // other failures.
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kFolderParentMissing : kFolderFailed;
}

bool RemoveFolder(const char* name, const WideChar* wide) { return RemoveDirectoryW(LongPath(name, wide)) != 0; }

bool MovePath(const char* from, const char* to) {
  // Without a replace flag the move fails if the target exists; ReplacePath is the form that
  // overwrites.
  return MoveFileW(LongPath(from, nullptr), LongPath(to, nullptr)) != 0;
}

bool ReplacePath(const char* from, const WideChar* fromWide, const char* to, const WideChar* toWide) {
  // Both names of the pair must be of one kind: a wide source with a narrow target (or the
  // reverse) would not name the same folder under every code page.
  const bool wide = UseWideName(fromWide) && UseWideName(toWide);
  return MoveFileExW(LongPath(from, wide ? fromWide : nullptr), LongPath(to, wide ? toWide : nullptr),
                     MOVEFILE_REPLACE_EXISTING) != 0;
}

// The current and the temporary folder, narrow: in the ANSI code page, as the narrow calls give
// them.
void GetCurrentFolder(char* out, int capacity) {
  if (capacity <= 0) return;
  WCHAR folder[kNameBufferSize];
  const DWORD n = GetCurrentDirectoryW(kNameBufferSize, folder);
  // A result at or above the buffer's size is the length needed, not a folder; out is then made
  // empty, as on the other failures.
  if (n == 0 || n >= static_cast<DWORD>(kNameBufferSize) ||
      WideCharToMultiByte(CP_ACP, 0, folder, -1, out, capacity, nullptr, nullptr) == 0)
    out[0] = 0;
}

bool SetCurrentFolder(const char* name) { return SetCurrentDirectoryW(LongPath(name, nullptr)) != 0; }

void GetTempFolder(char* out, int capacity) {
  if (capacity <= 0) return;
  WCHAR folder[kNameBufferSize];
  const DWORD n = GetTempPathW(kNameBufferSize, folder);
  if (n == 0 || n >= static_cast<DWORD>(kNameBufferSize) ||
      WideCharToMultiByte(CP_ACP, 0, folder, -1, out, capacity, nullptr, nullptr) == 0)
    out[0] = 0;
}

void OsSetFolderTimes(const char* name, const FileTime64* creation, const FileTime64* lastAccess,
                      const FileTime64* lastWrite) {
  // Windows gives a handle to a folder only with FILE_FLAG_BACKUP_SEMANTICS. A folder that cannot
  // be opened keeps its times, and the caller is not told.
  HANDLE h = CreateFileW(LongPath(name, nullptr), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  SetHandleTimes(h, creation, lastAccess, lastWrite);
  CloseHandle(h);
}
