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

}  // namespace

void DeleteFolderTree(const char* name) {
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
    SetAttributes(found.name, wide, 0);
    if (found.isFolder && IsNtPlatform() != 4) {
      // In a drive's root a mask could take whole folders that were never the installer's.
      if (!belowRoot && wildcards) break;
      DeleteFolderTree(name);
    }
    if (GetAttributes(found.name, wide) != kInvalidAttributes && !DeletePath(found.name, wide))
      MoveAsideForRestart(name);
  }
}
