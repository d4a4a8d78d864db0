// TempMode: the folder the installation is extracted into and removed from again.
#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "shell/ActionRules.h"
#include "shell/ShellState.h"
#include "shell/win32/Actions.h"
#include "shell/win32/WideText.h"

namespace {

// The folder this process created, and the only one RemoveTempFolder may touch.
char gTempFolder[kNameBufferSize];

constexpr int kMaxTempCandidates = 100000;

// How long the folder's last user is waited for at most: 50 times 100 ms.
constexpr int kRemoveAttempts = 50;
constexpr DWORD kRemoveRetryMilliseconds = 100;

// Token information class of the elevation flag (systems before it refuse the query).
constexpr int kTokenElevation = 20;

bool TokenHasEnabledGroup(HANDLE token, PSID group) {
  DWORD size = 0;
  GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  if (size == 0) return false;
  HANDLE heap = GetProcessHeap();
  auto* groups = static_cast<TOKEN_GROUPS*>(HeapAlloc(heap, 0, size));
  if (groups == nullptr) return false;
  bool found = false;
  if (GetTokenInformation(token, TokenGroups, groups, size, &size))
    for (DWORD i = 0; i < groups->GroupCount && !found; i++)
      found = (groups->Groups[i].Attributes & SE_GROUP_ENABLED) != 0 && EqualSid(groups->Groups[i].Sid, group);
  HeapFree(heap, 0, groups);
  return found;
}

// Elevated: the token says so, or (on systems without elevation) it carries the
// Administrators group enabled.
bool RunsElevated(HANDLE token, PSID administrators) {
  DWORD elevated = 0;
  DWORD size = 0;
  if (GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(kTokenElevation), &elevated,
                          sizeof elevated, &size))
    return elevated != 0;
  return TokenHasEnabledGroup(token, administrators);
}

// A security descriptor whose list lets only the current user, SYSTEM and the Administrators
// into the folder and everything created in it, with nothing inherited from the temporary
// folder above. Built with the calls every NT system has; the storage is the caller's.
struct PrivateFolderSecurity {
  SECURITY_DESCRIPTOR descriptor;
  alignas(4) BYTE acl[512];
  alignas(4) BYTE user[SECURITY_MAX_SID_SIZE];
};

bool AddInheritedAce(PACL acl, PSID sid) {
  if (!AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid)) return false;
  void* ace = nullptr;
  if (!GetAce(acl, acl->AceCount - 1, &ace)) return false;
  static_cast<ACE_HEADER*>(ace)->AceFlags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
  return true;
}

bool BuildPrivateSecurity(PrivateFolderSecurity& s, HANDLE token, PSID system, PSID administrators) {
  DWORD size = 0;
  BYTE userBuffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  if (!GetTokenInformation(token, TokenUser, userBuffer, sizeof userBuffer, &size)) return false;
  PSID userSid = reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid;
  if (!CopySid(sizeof s.user, s.user, userSid)) return false;
  PACL acl = reinterpret_cast<PACL>(s.acl);
  if (!InitializeAcl(acl, sizeof s.acl, ACL_REVISION)) return false;
  if (!AddInheritedAce(acl, s.user) || !AddInheritedAce(acl, system) || !AddInheritedAce(acl, administrators))
    return false;
  if (!InitializeSecurityDescriptor(&s.descriptor, SECURITY_DESCRIPTOR_REVISION)) return false;
  if (!SetSecurityDescriptorDacl(&s.descriptor, TRUE, acl, FALSE)) return false;
  // Not on every system: without it the parent's inheritable entries may be added as well.
  using SetControl = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, SECURITY_DESCRIPTOR_CONTROL, SECURITY_DESCRIPTOR_CONTROL);
  HMODULE advapi = GetModuleHandleA("advapi32.dll");
  auto setControl = advapi != nullptr ? reinterpret_cast<SetControl>(reinterpret_cast<void*>(
                                            GetProcAddress(advapi, "SetSecurityDescriptorControl")))
                                      : nullptr;
  if (setControl != nullptr) setControl(&s.descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  return true;
}

// The security for the new folder when the process runs elevated, else null (the user's own
// temporary folder already keeps others out).
SECURITY_ATTRIBUTES* FolderSecurity(SECURITY_ATTRIBUTES& attributes, PrivateFolderSecurity& storage) {
  if (IsNtPlatform() == 0) return nullptr;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  PSID administrators = nullptr;
  SECURITY_ATTRIBUTES* result = nullptr;
  if (AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system) &&
      AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                               &administrators) &&
      RunsElevated(token, administrators) && BuildPrivateSecurity(storage, token, system, administrators)) {
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = &storage.descriptor;
    attributes.bInheritHandle = FALSE;
    result = &attributes;
  }
  // The list holds copies of the SIDs, so they can go now.
  if (system != nullptr) FreeSid(system);
  if (administrators != nullptr) FreeSid(administrators);
  CloseHandle(token);
  return result;
}

// True when `path` is `folder` or lies inside it.
bool IsWithin(LPCWSTR path, LPCWSTR folder) {
  const int length = lstrlenW(folder);
  if (lstrlenW(path) < length ||
      CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, path, length, folder, length) != CSTR_EQUAL)
    return false;
  return path[length] == 0 || path[length] == L'\\' || path[length] == L'/';
}

}  // namespace

bool CreateTempFolder(char* out) {
  if (gTempFolder[0] == 0) {
    // The user's temporary folder often lies below a profile name outside the code page.
    WCHAR wideBase[kNameBufferSize];
    const DWORD length = GetTempPathW(kNameBufferSize, wideBase);
    if (length == 0 || length >= static_cast<DWORD>(kNameBufferSize)) return false;
    char base[kNameBufferSize];
    WideToShellText(wideBase, base, sizeof base);
    EnsureTrailingBackslash(base);
    SECURITY_ATTRIBUTES attributes;
    static PrivateFolderSecurity storage;
    SECURITY_ATTRIBUTES* security = FolderSecurity(attributes, storage);
    // The name is the one the system lets this process create: a folder that is already there,
    // whoever made it, is never taken over.
    char candidate[kNameBufferSize];
    for (int n = 0;; n++) {
      if (n == kMaxTempCandidates) return false;
      if (FormatText(candidate, sizeof candidate, "%sQorSFX%d", base, n) >= kNameBufferSize - 1) return false;
      if (CreateDirectoryW(WideText(candidate), security)) break;
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
    }
    CopyText(gTempFolder, candidate, sizeof gTempFolder);
  }
  CopyText(out, gTempFolder, kNameBufferSize);
  return true;
}

void RemoveTempFolder() {
  if (gTempFolder[0] == 0) return;
  // Out of the folder first, so that it is not in use by this process.
  WCHAR current[kNameBufferSize];
  const WideText folder(gTempFolder);
  if (GetCurrentDirectoryW(kNameBufferSize, current) != 0 && IsWithin(current, folder)) {
    char parent[kNameBufferSize];
    CopyText(parent, gTempFolder, sizeof parent);
    CutNamePart(parent);
    SetCurrentDirectoryW(WideText(parent));
  }
  // After a declined question nothing was extracted into it; an empty folder of ours is
  // still ours to remove, while anything in it stays.
  // A folder still in use cannot go: a console program run as Setup leaves its console behind
  // for a moment, in the folder, and a program may leave a helper of its own running briefly.
  // Its last user is waited for, within bounds, and the removal tried again.
  for (int attempt = 0;; attempt++) {
    if (gShell.keepTempFolder) RemoveDirectoryW(folder);
    else DeleteFolderTree(gTempFolder);
    if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES || attempt == kRemoveAttempts) break;
    Sleep(kRemoveRetryMilliseconds);
  }
  gTempFolder[0] = 0;
}
