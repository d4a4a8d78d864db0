// Attributes, existence, deletion, folders and folder times, and the platform test that chooses
// between wide and narrow system calls.
//
// Name pairs: every operation takes a narrow name (ANSI code page) and an optional wide name
// (UTF-16, may be null). The wide name is used when IsNtPlatform() is non-zero and the wide name
// is not empty; otherwise the narrow name is used.
#pragma once

#include <cstdint>

#include "platform/TimeFields.h"
#include "platform/Types.h"

// Windows file attributes; the host backend maps its mode bits onto these (docs/platform.md).
inline constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;
inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrNormal = 0x80;

// The major system version on an NT-family system, else 0. Cached after the first call. The host
// reports an NT-family system (so wide names are used, converted to UTF-8 for the system call).
int IsNtPlatform();

// Tests only: make IsNtPlatform() return `major` (0 = a system without wide calls); a negative
// value restores the real answer.
void OverrideNtPlatform(int major);

// True when the wide name of a pair is to be used.
bool UseWideName(const WideChar* wide);

uint32_t GetAttributes(const char* name, const WideChar* wide = nullptr);  // kInvalidAttributes on failure
bool SetAttributes(const char* name, const WideChar* wide, uint32_t attributes);
bool ClearAttributes(const char* name, const WideChar* wide = nullptr);
bool PathExists(const char* name, const WideChar* wide = nullptr);
inline bool IsFolderAttribute(uint32_t a) { return a != kInvalidAttributes && (a & kAttrDirectory) != 0; }
bool DeletePath(const char* name, const WideChar* wide = nullptr);
// Whether a folder on the path, after the first `skipFolders` folders, is a symbolic link or
// another reparse point (a junction on Windows); the last part of the name is not looked at.
// Extraction never writes through such a folder: it could lead anywhere. When true the last
// system error tells so (OsLinkInPathError).
bool PathHasLinkedFolder(const char* name, const WideChar* wide, int skipFolders);
// The number of folders named by `path` (empty parts between separators do not count).
int FolderCount(const char* path);

// Result of CreateFolder.
inline constexpr int kFolderCreated = 0;
inline constexpr int kFolderFailed = 1;         // any other error, an existing folder included
inline constexpr int kFolderParentMissing = 2;  // a parent folder is missing
// On success the attributes are applied (result ignored).
int CreateFolder(const char* name, const WideChar* wide, uint32_t attributes);

// Creates every folder along the path ('\' positions only; on the host '/' counts too, since
// the host uses it natively), going on past failures; unless `skipLast`, also the whole path when
// it does not end in a separator. Returns the system's error for the first folder that could not
// be made and is not there (a read-only parent, say), 0 when every folder is there now: a create
// in that folder that fails next fails for this reason, not for the folder it finds missing.
uint32_t CreateFolderPath(const char* name, const WideChar* wide, bool skipLast);

// Sets a folder's times (each may be null or unset); does nothing on a system without wide
// calls. A read-only folder stays read-only.
void SetFolderTimes(const char* name, const TimeFields* modification, const TimeFields* creation,
                    const TimeFields* lastAccess);

// Removes an empty folder. True on success.
bool RemoveFolder(const char* name, const WideChar* wide = nullptr);

// Renames a file or folder (narrow names). True on success.
bool MovePath(const char* from, const char* to);
// Gives a file another name in the same folder, replacing a file (or a link, which is not
// followed) of that name; each wide name may be null (name pairs). True on success.
bool ReplacePath(const char* from, const WideChar* fromWide, const char* to, const WideChar* toWide);

// The process's current folder. GetCurrentFolder gives "" on failure.
void GetCurrentFolder(char* out, int capacity);
bool SetCurrentFolder(const char* name);

// The folder for temporary files, with a trailing separator; "" on failure.
void GetTempFolder(char* out, int capacity);
