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
    gVersionKnown = true;
  }
  return gPlatformId == VER_PLATFORM_WIN32_NT ? static_cast<int>(gMajorVersion) : 0;
}

uint32_t GetAttributes(const char* name, const WideChar* wide) {
  const LongPath path(name, wide);
  return path.wide() ? GetFileAttributesW(path) : GetFileAttributesA(name);
}

bool SetAttributes(const char* name, const WideChar* wide, uint32_t attributes) {
  const LongPath path(name, wide);
  return (path.wide() ? SetFileAttributesW(path, attributes) : SetFileAttributesA(name, attributes)) != 0;
}

bool DeletePath(const char* name, const WideChar* wide) {
  const LongPath path(name, wide);
  return (path.wide() ? DeleteFileW(path) : DeleteFileA(name)) != 0;
}

bool PathHasLinkedFolder(const char* name, const WideChar* wide, int skipFolders) {
  // Junctions and folder links are both reparse points; either could lead out of the
  // destination.
  if (UseWideName(wide)) {
    wchar_t path[kNameBufferSize];
    size_t n = 0;
    for (; wide[n] && n + 1 < size_t(kNameBufferSize); n++) path[n] = wchar_t(wide[n]);
    path[n] = 0;
    int folders = 0;
    bool inPart = false;
    for (size_t i = 0; i < n; i++) {
      const bool separator = path[i] == L'\\' || path[i] == L'/';
      if (!separator) {
        if (!inPart) folders++;
        inPart = true;
        continue;
      }
      if (inPart && folders > skipFolders) {
        path[i] = 0;
        const DWORD a = GetFileAttributesW(LongPath(reinterpret_cast<const WideChar*>(path)));
        path[i] = L'\\';
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
          SetLastError(OsLinkInPathError());
          return true;
        }
      }
      inPart = false;
    }
    return false;
  }
  char path[kNameBufferSize];
  lstrcpynA(path, name, kNameBufferSize);
  int folders = 0;
  bool inPart = false;
  for (char* p = path; *p; p = CharNextA(p)) {
    const bool separator = *p == '\\' || *p == '/';
    if (!separator) {
      if (!inPart) folders++;
      inPart = true;
      continue;
    }
    if (inPart && folders > skipFolders) {
      const char saved = *p;
      *p = 0;
      const LongPath longPath(path, nullptr);
      const DWORD a = longPath.wide() ? GetFileAttributesW(longPath) : GetFileAttributesA(path);
      *p = saved;
      if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    }
    inPart = false;
  }
  return false;
}

int OsCreateFolder(const char* name, const WideChar* wide) {
  const LongPath path(name, wide);
  const BOOL ok = path.wide() ? CreateDirectoryW(path, nullptr) : CreateDirectoryA(name, nullptr);
  if (ok) return kFolderCreated;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kFolderParentMissing : kFolderFailed;
}

bool RemoveFolder(const char* name, const WideChar* wide) {
  const LongPath path(name, wide);
  return (path.wide() ? RemoveDirectoryW(path) : RemoveDirectoryA(name)) != 0;
}

bool MovePath(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool ReplacePath(const char* from, const WideChar* fromWide, const char* to, const WideChar* toWide) {
  // Both names of the pair must be of one kind: a wide source with a narrow target (or the
  // reverse) would not name the same folder under every code page.
  const bool wide = UseWideName(fromWide) && UseWideName(toWide);
  const LongPath source(from, wide ? fromWide : nullptr), target(to, wide ? toWide : nullptr);
  if ((source.wide() || target.wide()) && source.anyWide() != nullptr && target.anyWide() != nullptr)
    return MoveFileExW(source.anyWide(), target.anyWide(), MOVEFILE_REPLACE_EXISTING) != 0;
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

void GetCurrentFolder(char* out, int capacity) {
  if (capacity <= 0) return;
  const DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(capacity), out);
  if (n == 0 || n >= static_cast<DWORD>(capacity)) out[0] = 0;
}

bool SetCurrentFolder(const char* name) { return SetCurrentDirectoryA(name) != 0; }

void GetTempFolder(char* out, int capacity) {
  if (capacity <= 0) return;
  const DWORD n = GetTempPathA(static_cast<DWORD>(capacity), out);
  if (n == 0 || n >= static_cast<DWORD>(capacity)) out[0] = 0;
}

void OsSetFolderTimes(const char* name, const FileTime64* creation, const FileTime64* lastAccess,
                      const FileTime64* lastWrite) {
  const LongPath path(name, nullptr);
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE h = path.wide() ? CreateFileW(path, GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                         : CreateFileA(name, GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  SetHandleTimes(h, creation, lastAccess, lastWrite);
  CloseHandle(h);
}
