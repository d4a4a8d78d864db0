/*
 * Implements the OsFileOps table with Win32 calls. The open and create functions turn a narrow or
 * wide name into a LongPath and return the handle as an OsHandle, which the other operations cast
 * back. The table keeps no state of its own: position and access mode live in the system's handle.
 * Failures come back as false or an invalid handle, with the reason left in the system's last
 * error for OsLastError.
 */
#include "platform/OsFile.h"

#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/win32/HandleTimes.h"
#include "platform/win32/LongPath.h"
#include "platform/win32/WideCast.h"

namespace {

inline HANDLE H(OsHandle h) { return reinterpret_cast<HANDLE>(h); }
inline OsHandle FromHandle(HANDLE h) { return reinterpret_cast<OsHandle>(h); }

// Other openers may read the file meanwhile but not write to it, and the open fails if somebody
// already has it open for writing.
OsHandle OpenExisting(const char* name, const WideChar* wide, bool update) {
  const DWORD access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
  return FromHandle(CreateFileW(LongPath(name, wide), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

OsHandle CreateAlways(const char* name, const WideChar* wide) {
  const DWORD access = GENERIC_READ | GENERIC_WRITE;
  // A file that is a reparse point (a symbolic link) is removed, not written through: this is
  // reached only when replacing it was agreed to. The new file is then made afresh.
  const LongPath path(name, wide);
  const DWORD existing = GetFileAttributesW(path);
  // Directories are left out because DeleteFileW cannot remove them; for them the ordinary create
  // below reports the failure.
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_REPARSE_POINT) &&
      !(existing & FILE_ATTRIBUTE_DIRECTORY)) {
    if (!DeleteFileW(path)) return kInvalidOsHandle;
    // CREATE_NEW fails if something has taken the name since the delete, so a new link there is
    // not followed.
    return FromHandle(CreateFileW(path, access, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr));
  }
  return FromHandle(CreateFileW(path, access, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
}

OsHandle CreateNew(const char* name, const WideChar* wide) {
  const DWORD access = GENERIC_READ | GENERIC_WRITE;
  HANDLE h = CreateFileW(LongPath(name, wide), access, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr);
  // A device name opens the device whatever the disposition: that is no new file.
  if (h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    // Set after CloseHandle, which could change the last error, so the caller sees the same reason
    // as for an existing file.
    SetLastError(ERROR_FILE_EXISTS);
    return kInvalidOsHandle;
  }
  return FromHandle(h);
}

bool Read(OsHandle h, void* buffer, uint32_t count, uint32_t* done) {
  DWORD n = 0;
  const BOOL ok = ReadFile(H(h), buffer, count, &n, nullptr);
  *done = n;
  return ok != 0;
}

bool Write(OsHandle h, const void* buffer, uint32_t count, uint32_t* done) {
  DWORD n = 0;
  const BOOL ok = WriteFile(H(h), buffer, count, &n, nullptr);
  *done = n;
  // A short write is a failure too: 1000 of 4096 bytes gives false, with *done at 1000.
  return ok != 0 && n == count;
}

bool Seek(OsHandle h, int64_t offset, SeekOrigin origin, uint64_t* position) {
  // The offset travels in two halves: 0x100000005 gives high 1 and low 5, and -1 gives all bits
  // set in both. The call writes the new position's high half back into this variable.
  LONG high = static_cast<LONG>(offset >> 32);
  const DWORD method = origin == SeekOrigin::Begin ? FILE_BEGIN : origin == SeekOrigin::Current ? FILE_CURRENT : FILE_END;
  // A low word of 0xFFFFFFFF is a valid position; only the error value tells a failure.
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(H(h), static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  if (position != nullptr) *position = (static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low;
  return true;
}

// Cuts or extends the file at the current position, so Seek has to come first.
bool Truncate(OsHandle h) { return SetEndOfFile(H(h)) != 0; }

bool Close(OsHandle h) { return CloseHandle(H(h)) != 0; }

bool IsDevice(OsHandle h) {
  const DWORD type = GetFileType(H(h));
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool SetTimes(OsHandle h, const FileTime64* creation, const FileTime64* lastAccess, const FileTime64* lastWrite) {
  return SetHandleTimes(H(h), creation, lastAccess, lastWrite);
}

// The entries are matched by position to the fields of OsFileOps, so their order must follow its
// declaration.
constexpr OsFileOps kWin32Ops = {OpenExisting, CreateAlways, Read,     Write,   Seek,
                                 Truncate,     Close,        IsDevice, SetTimes, CreateNew};

}  // namespace

const OsFileOps& DefaultOsFileOps() { return kWin32Ops; }

uint32_t OsLastError() { return GetLastError(); }
void OsSetLastError(uint32_t value) { SetLastError(value); }
uint32_t OsNameTooLongError() { return ERROR_FILENAME_EXCED_RANGE; }
uint32_t OsLinkInPathError() { return ERROR_CANT_ACCESS_FILE; }
