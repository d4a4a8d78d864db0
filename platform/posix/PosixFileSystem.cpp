// Host file system calls. Attributes: read-only is "no write permission for the owner" on files,
// folder is a directory; a file with neither reports the normal attribute. Folders are never
// read-only here, in either direction: on Windows the flag does not stop anyone from creating
// files in a folder, while taking the write permission away on the host would.
#include "platform/FileSystem.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/Backend.h"
#include "platform/Strings.h"
#include "platform/posix/HostTime.h"
#include "platform/posix/NativeName.h"

int BackendNtVersion() { return 10; }

uint32_t GetAttributes(const char* name, const WideChar* wide) {
  char path[kNativeNameSize];
  struct stat st;
  // A link is reported as what it is, a name that exists, not as what it points to (a dangling
  // one would otherwise look free, and a file created there would land wherever it points).
  if (!NativeName(name, wide, path) || lstat(path, &st) != 0) return kInvalidAttributes;
  if (S_ISLNK(st.st_mode)) return kAttrNormal;
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode))
    a |= kAttrDirectory;
  else if ((st.st_mode & S_IWUSR) == 0)
    a |= kAttrReadOnly;
  return a != 0 ? a : kAttrNormal;
}

bool SetAttributes(const char* name, const WideChar* wide, uint32_t attributes) {
  char path[kNativeNameSize];
  struct stat st;
  if (!NativeName(name, wide, path) || lstat(path, &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return false;  // never changes what a link points to
  if (S_ISDIR(st.st_mode)) return true;
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if ((mode & S_IWUSR) == 0) {
    // Writable again as a new file would be: the owner, plus whoever the umask lets write.
    const mode_t mask = umask(0);
    umask(mask);
    mode |= static_cast<mode_t>(S_IWUSR | ((S_IWGRP | S_IWOTH) & ~mask & (mode >> 1)));
  }
  return chmod(path, mode) == 0;
}

bool PathHasLinkedFolder(const char* name, const WideChar* wide, int skipFolders) {
  char path[kNativeNameSize];
  if (!NativeName(name, wide, path)) return false;
  int folders = 0;
  bool inPart = false;
  for (char* p = path; *p; p++) {
    if (*p != '/') {
      if (!inPart) folders++;
      inPart = true;
      continue;
    }
    if (inPart && folders > skipFolders) {
      *p = 0;
      struct stat st;
      const bool link = lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
      *p = '/';
      if (link) {
        errno = ELOOP;
        return true;
      }
    }
    inPart = false;
  }
  return false;
}

bool DeletePath(const char* name, const WideChar* wide) {
  char path[kNativeNameSize];
  return NativeName(name, wide, path) && unlink(path) == 0;
}

int OsCreateFolder(const char* name, const WideChar* wide) {
  char path[kNativeNameSize];
  if (!NativeName(name, wide, path)) return kFolderParentMissing;
  if (mkdir(path, 0777) == 0) return kFolderCreated;
  return errno == ENOENT || errno == ENOTDIR ? kFolderParentMissing : kFolderFailed;
}

bool RemoveFolder(const char* name, const WideChar* wide) {
  char path[kNativeNameSize];
  return NativeName(name, wide, path) && rmdir(path) == 0;
}

bool MovePath(const char* from, const char* to) {
  char a[kNativeNameSize], b[kNativeNameSize];
  struct stat st;
  if (!NativeName(from, nullptr, a) || !NativeName(to, nullptr, b)) return false;
  // Like a plain move on Windows, never replace an existing target.
  if (lstat(b, &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(a, b) == 0;
}

bool ReplacePath(const char* from, const WideChar* fromWide, const char* to, const WideChar* toWide) {
  char a[kNativeNameSize], b[kNativeNameSize];
  if (!NativeName(from, fromWide, a) || !NativeName(to, toWide, b)) {
    errno = ENAMETOOLONG;
    return false;
  }
  return rename(a, b) == 0;
}

void GetCurrentFolder(char* out, int capacity) {
  if (capacity <= 0) return;
  if (getcwd(out, static_cast<size_t>(capacity)) == nullptr) out[0] = 0;
}

bool SetCurrentFolder(const char* name) {
  char path[kNativeNameSize];
  return NativeName(name, nullptr, path) && chdir(path) == 0;
}

void GetTempFolder(char* out, int capacity) {
  if (capacity <= 0) return;
  const char* dir = getenv("TMPDIR");
  if (dir == nullptr || dir[0] == 0) dir = "/tmp";
  const size_t n = std::strlen(dir);
  if (n + 2 > static_cast<size_t>(capacity)) {
    out[0] = 0;
    return;
  }
  std::memcpy(out, dir, n);
  size_t k = n;
  if (out[k - 1] != '/') out[k++] = '/';
  out[k] = 0;
}

void OsSetFolderTimes(const char* name, const FileTime64* creation, const FileTime64* lastAccess,
                      const FileTime64* lastWrite) {
  char path[kNativeNameSize];
  if (!NativeName(name, nullptr, path)) return;
  // The host keeps no creation time that a program may set.
  struct timespec times[2];
  const FileTime64* source[2] = {lastAccess, lastWrite};
  for (int k = 0; k < 2; k++) {
    if (source[k] == nullptr) {
      times[k].tv_sec = 0;
      times[k].tv_nsec = UTIME_OMIT;
      continue;
    }
    times[k] = TimespecFromFileTime(*source[k]);
  }
  utimensat(AT_FDCWD, path, times, 0);
}
