// Delete: files and folder trees removed from the destination before extraction.
#include <windows.h>

#include <shellapi.h>

#include <cstring>

#include "platform/FileSystem.h"
#include "platform/FindFile.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "report/MessageLog.h"
#include "report/Texts.h"
#include "shell/ActionRules.h"
#include "shell/win32/Actions.h"
#include "shell/win32/ShellWindows.h"
#include "shell/win32/WideText.h"

namespace {

// Large, so not on the stack; at namespace scope, so no guarded initialisation at first use.
// The braces make it constant-initialised (all zeros) instead of cleared again by a constructor.
FoundFile gFound{};

// A file that cannot be deleted (a running program, a loaded library) can usually still be
// renamed: it makes room for the new file under the old name and goes at the next restart.
void MoveAsideForRestart(const char* name) {
  char aside[kNameBufferSize];
  for (int n = 0;; n++) {
    InUseName(name, n, aside);
    const ShellPath candidate(aside);
    if (!PathExists(candidate.narrow, candidate.pair())) break;
  }
  const WideText from(name);
  const WideText to(aside);
  if (MoveFileW(from, to) && IsNtPlatform() != 0) MoveFileExW(to, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}


// ---- Links. Whoever could write to the destination before the installer ran could have put a
// link there to anything; deleting through it would delete that. A link is removed as a link or
// not at all, and a tree is walked without entering one.

using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

// Looked up on every call, not kept in a function-local static: such a static's thread-safe
// initialisation links the runtime's exception machinery (about 100 KB) into the module, and the
// lookup costs nothing beside the file calls that follow it.
FinalPathFunction FinalPathCall() {
  return reinterpret_cast<FinalPathFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
}

// Wine follows a host symbolic link for every call on its name, deletion and renaming included,
// and calls only those to folders reparse points; there such a link cannot be removed as a link.
bool SystemFollowsLinks() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The path the system resolves `path` to, without following a link in its last part where the
// system allows that. False when it cannot tell (a system without the call).
bool FinalPath(const wchar_t* path, wchar_t* out, DWORD capacity) {
  const FinalPathFunction call = FinalPathCall();
  if (call == nullptr) return false;
  const HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD n = call(h, out, capacity, 0);
  CloseHandle(h);
  return n != 0 && n < capacity;
}

// A folder's resolved path with a trailing backslash, what its entries resolve to unless they
// are links. Empty when the system cannot tell.
struct ResolvedFolder {
  wchar_t path[kNameBufferSize + 8];
  void resolve(const wchar_t* folder) {
    path[0] = 0;
    if (!FinalPath(folder, path, kNameBufferSize)) {
      path[0] = 0;
      return;
    }
    const size_t n = lstrlenW(path);
    if (n > 0 && path[n - 1] != L'\\') lstrcatW(path, L"\\");
  }
};

// True when the entry `name` of a folder (its path `path`) is a link or another reparse point:
// the system says so, or the entry resolves to somewhere other than the folder's own place.
bool IsLink(const wchar_t* path, const wchar_t* name, DWORD attributes, const ResolvedFolder& folder) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  if (folder.path[0] == 0) return false;
  wchar_t expected[kNameBufferSize * 2 + 8], final[kNameBufferSize * 2];
  if (lstrlenW(folder.path) + lstrlenW(name) >= int(sizeof expected / sizeof expected[0])) return true;
  lstrcpyW(expected, folder.path);
  lstrcatW(expected, name);
  if (!FinalPath(path, final, sizeof final / sizeof final[0])) return false;
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, expected, -1, final, -1) != CSTR_EQUAL;
}

// Removes the link itself; false (nothing touched) where the system would follow it instead.
bool RemoveLink(const wchar_t* path, DWORD attributes) {
  if (SystemFollowsLinks()) return false;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path) != 0 : DeleteFileW(path) != 0;
}

void LogKeptLink(const wchar_t* path) {
  char text[kNameBufferSize];
  WideToShellText(path, text, sizeof text);
  LogLine("%s %s", LoadText(kTextDeleteLink), text);
}

// Deletes what `path` holds (it has room for kNameBufferSize characters), links as links, and
// then the folder itself. Failures are passed over: what cannot go stays.
void DeleteTreeW(wchar_t* path) {
  const size_t length = lstrlenW(path);
  if (length + 3 >= size_t(kNameBufferSize)) return;
  ResolvedFolder folder;
  folder.resolve(path);
  lstrcatW(path, L"\\*");
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(path, &entry);
  path[length] = 0;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const wchar_t* name = entry.cFileName;
      if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
      if (length + 1 + lstrlenW(name) >= size_t(kNameBufferSize)) continue;
      path[length] = L'\\';
      lstrcpyW(path + length + 1, name);
      if (IsLink(path, name, entry.dwFileAttributes, folder)) {
        if (!RemoveLink(path, entry.dwFileAttributes)) LogKeptLink(path);
      } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteTreeW(path);
      } else {
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path);
      }
      path[length] = 0;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(path);
}

// Systems without wide calls know no links: the shell deletes the tree there.
void DeleteTreeShell(const char* name) {
  static WCHAR from[kNameBufferSize + 1];  // the shell wants the list ended by two zero bytes
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, from, kNameBufferSize) == 0) return;
  from[lstrlenW(from) + 1] = 0;
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from;
  // A silent run shows no box for what cannot be deleted either.
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | (Unattended() ? FOF_NOERRORUI : 0);
  SHFileOperationW(&operation);
}

}  // namespace

void DeleteFolderTree(const char* name) {
  static wchar_t path[kNameBufferSize];
  if (IsNtPlatform() == 0) {
    DeleteTreeShell(name);
    return;
  }
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, path, kNameBufferSize) != 0) DeleteTreeW(path);
}

void DeleteMatching(const char* value) {
  // Only what lies in the folder the user chose: a script has no business outside it.
  if (!IsInsideDestination(value)) {
    LogLine("%s %s", LoadText(kTextDeleteOutside), value);
    return;
  }
  WCHAR currentWide[kNameBufferSize];
  if (GetCurrentDirectoryW(kNameBufferSize, currentWide) == 0) return;
  char current[kNameBufferSize];
  WideToShellText(currentWide, current, sizeof current);
  if (current[0] == 0) return;
  char mask[kNameBufferSize];
  CopyText(mask, current, sizeof mask);
  EnsureTrailingBackslash(mask);
  AppendText(mask, value, sizeof mask);

  char root[kNameBufferSize];
  RootOfPath(current, root);
  const size_t currentLength = std::strlen(current);
  const bool belowRoot = currentLength >= 4 && std::strlen(root) < currentLength;
  const bool wildcards = std::strpbrk(value, "*?") != nullptr;

  const ShellPath maskPath(mask);
  FolderScanner scanner;
  scanner.SetMask(mask);
  scanner.SetWideMask(maskPath.pair());
  FoundFile& found = gFound;
  while (scanner.Next(found)) {
    const WideChar* wide = found.wideName[0] != 0 ? found.wideName : nullptr;
    // The shell's own calls below take the name in UTF-8, from its wide form where there is one.
    char name[kNameBufferSize];
    if (wide != nullptr)
      WideToShellText(reinterpret_cast<LPCWSTR>(wide), name, sizeof name);
    else
      CopyText(name, found.name, sizeof name);
    // A link is removed as a link (or left), never followed.
    static wchar_t widePath[kNameBufferSize];
    const bool widePathKnown =
        IsNtPlatform() != 0 &&
        (wide != nullptr ? MultiByteToWideChar(CP_UTF8, 0, name, -1, widePath, kNameBufferSize) != 0
                         : MultiByteToWideChar(CP_ACP, 0, found.name, -1, widePath, kNameBufferSize) != 0);
    if (widePathKnown) {
      static wchar_t folderPath[kNameBufferSize];
      lstrcpyW(folderPath, widePath);
      wchar_t* namePart = folderPath;
      for (wchar_t* p = folderPath; *p != 0; p++)
        if (*p == L'\\' || *p == L'/') namePart = p + 1;
      const wchar_t* entryName = widePath + (namePart - folderPath);
      *namePart = 0;
      ResolvedFolder folder;
      folder.resolve(folderPath);
      const DWORD attributes = GetFileAttributesW(widePath);
      if (attributes != INVALID_FILE_ATTRIBUTES && IsLink(widePath, entryName, attributes, folder)) {
        if (!RemoveLink(widePath, attributes)) LogKeptLink(widePath);
        continue;
      }
    }
    SetAttributes(found.name, wide, 0);
    if (found.isFolder && IsNtPlatform() != 4) {
      // In a drive's root a mask could take whole folders that were never the installer's.
      if (!belowRoot && wildcards) break;
      if (widePathKnown) DeleteTreeW(widePath);
      else DeleteFolderTree(name);
    }
    if (GetAttributes(found.name, wide) != kInvalidAttributes && !DeletePath(found.name, wide))
      MoveAsideForRestart(name);
  }
}
