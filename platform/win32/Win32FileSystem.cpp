#include "platform/FileSystem.h"

#include <windows.h>

#include <cstring>

#include "platform/Backend.h"
#include "platform/OsFile.h"
#include "platform/win32/HandleTimes.h"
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
  return UseWideName(wide) ? GetFileAttributesW(W(wide)) : GetFileAttributesA(name);
}

bool SetAttributes(const char* name, const WideChar* wide, uint32_t attributes) {
  return (UseWideName(wide) ? SetFileAttributesW(W(wide), attributes) : SetFileAttributesA(name, attributes)) != 0;
}

bool DeletePath(const char* name, const WideChar* wide) {
  return (UseWideName(wide) ? DeleteFileW(W(wide)) : DeleteFileA(name)) != 0;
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
        const DWORD a = GetFileAttributesW(path);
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
      const DWORD a = GetFileAttributesA(path);
      *p = saved;
      if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    }
    inPart = false;
  }
  return false;
}

int OsCreateFolder(const char* name, const WideChar* wide) {
  const BOOL ok = UseWideName(wide) ? CreateDirectoryW(W(wide), nullptr) : CreateDirectoryA(name, nullptr);
  if (ok) return kFolderCreated;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kFolderParentMissing : kFolderFailed;
}

bool RemoveFolder(const char* name, const WideChar* wide) {
  return (UseWideName(wide) ? RemoveDirectoryW(W(wide)) : RemoveDirectoryA(name)) != 0;
}

bool MovePath(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool ReplacePath(const char* from, const WideChar* fromWide, const char* to, const WideChar* toWide) {
  // Both names of the pair must be of one kind: a wide source with a narrow target (or the
  // reverse) would not name the same folder under every code page.
  if (UseWideName(fromWide) && UseWideName(toWide))
    return MoveFileExW(W(fromWide), W(toWide), MOVEFILE_REPLACE_EXISTING) != 0;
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
  HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  SetHandleTimes(h, creation, lastAccess, lastWrite);
  CloseHandle(h);
}
