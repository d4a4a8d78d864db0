// Restoring security descriptors on NT-family systems.
#include "platform/Security.h"

#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/win32/LongPath.h"
#include "platform/win32/WideCast.h"

namespace {

bool NtFamily() { return IsNtPlatform() != 0; }

// Returns true only when the privilege is really enabled. No previous state is requested from the
// adjust call, so the token needs no query access.
bool EnablePrivilege(const char* privilege) {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  TOKEN_PRIVILEGES set;
  set.PrivilegeCount = 1;
  set.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool held = false;
  if (LookupPrivilegeValueA(nullptr, privilege, &set.Privileges[0].Luid)) {
    // The call succeeds also when the token lacks the privilege; only the last error tells.
    SetLastError(ERROR_SUCCESS);
    held = AdjustTokenPrivileges(token, FALSE, &set, 0, nullptr, nullptr) &&
           GetLastError() == ERROR_SUCCESS;
  }
  // Closed only after the last error has been read above, since closing could overwrite it.
  CloseHandle(token);
  return held;
}

// The size parameter has no name because the system call takes none: it finds the length from the
// descriptor itself. The cast drops const only to match the call's parameter type.
bool SetSecurity(const char* name, const WideChar* wide, uint32_t information,
                 const uint8_t* descriptor, size_t) {
  PSECURITY_DESCRIPTOR sd = const_cast<uint8_t*>(descriptor);
  return SetFileSecurityW(LongPath(name, wide), information, sd) != 0;
}

constexpr SecurityOps kWin32SecurityOps = {NtFamily, EnablePrivilege, SetSecurity};

}  // namespace

const SecurityOps& DefaultSecurityOps() { return kWin32SecurityOps; }
