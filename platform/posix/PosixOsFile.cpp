// Host file handles are descriptors.
#include "platform/OsFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/HostTime.h"
#include "platform/posix/NativeName.h"

namespace {

OsHandle OpenExisting(const char* name, const WideChar* wide, bool update) {
  char path[kNativeNameSize];
  if (!NativeName(name, wide, path)) {
    // NativeName reports failure only by its result, so errno is set here for callers of
    // OsLastError.
    errno = ENOENT;
    return kInvalidOsHandle;
  }
  const int fd = ::open(path, (update ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return kInvalidOsHandle;
  // Windows refuses to open a folder as a file; so does this backend.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    // Set after the close, which may itself change errno.
    errno = EISDIR;
    return kInvalidOsHandle;
  }
  return fd;
}

OsHandle CreateAlways(const char* name, const WideChar* wide) {
  char path[kNativeNameSize];
  if (!NativeName(name, wide, path)) {
    errno = ENOENT;
    return kInvalidOsHandle;
  }
  // What is there goes first (this is reached only when replacing it was agreed to), then the
  // file is made new: never written through a link (a dangling one included) nor into a file
  // that another name shares.
  struct stat st;
  // A folder is left in place, and the result of unlink is not needed: if the name still exists,
  // O_EXCL makes the open fail with EEXIST.
  if (lstat(path, &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path);
  const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd < 0 ? kInvalidOsHandle : fd;
}

// Unlike CreateAlways, this removes nothing first: an existing name, a link included, makes the
// open fail with EEXIST.
OsHandle CreateNew(const char* name, const WideChar* wide) {
  char path[kNativeNameSize];
  if (!NativeName(name, wide, path)) {
    errno = ENOENT;
    return kInvalidOsHandle;
  }
  const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd < 0 ? kInvalidOsHandle : fd;
}

// A successful read may give fewer bytes than asked for; true with *done at 0, for a nonzero
// count, is the end of the file.
bool Read(OsHandle h, void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(h), buffer, count);
    if (n >= 0) {
      *done = static_cast<uint32_t>(n);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

// Repeats until count bytes are out, because one call may take only a part: if 6 of 10 bytes are
// taken, the next call offers 4 from p + 6. On failure *done tells how much was written.
bool Write(OsHandle h, const void* buffer, uint32_t count, uint32_t* done) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  uint32_t written = 0;
  while (written < count) {
    const ssize_t n = ::write(static_cast<int>(h), p + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A result of 0 sets no errno, so one is supplied; otherwise OsLastError would give a stale
      // value.
      if (n == 0) errno = ENOSPC;
      *done = written;
      return false;
    }
    written += static_cast<uint32_t>(n);
  }
  *done = written;
  return true;
}

bool Seek(OsHandle h, int64_t offset, SeekOrigin origin, uint64_t* position) {
  const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(static_cast<int>(h), static_cast<off_t>(offset), whence);
  if (r < 0) return false;
  if (position != nullptr) *position = static_cast<uint64_t>(r);
  return true;
}

// The current position becomes the file's size, so the caller seeks first; a position beyond the
// end lengthens the file. A handle that cannot seek, such as a pipe, gives false.
bool Truncate(OsHandle h) {
  const off_t at = ::lseek(static_cast<int>(h), 0, SEEK_CUR);
  return at >= 0 && ::ftruncate(static_cast<int>(h), at) == 0;
}

bool Close(OsHandle h) { return ::close(static_cast<int>(h)) == 0; }

bool IsDevice(OsHandle h) {
  struct stat st;
  return fstat(static_cast<int>(h), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

bool SetTimes(OsHandle h, const FileTime64* creation, const FileTime64* lastAccess, const FileTime64* lastWrite) {
  // Creation times cannot be set on the host; the other two can.
  timespec times[2];
  // futimens takes the access time first, then the modification time; UTIME_OMIT leaves a time
  // without a source unchanged.
  const FileTime64* source[2] = {lastAccess, lastWrite};
  for (int k = 0; k < 2; k++) {
    if (source[k] == nullptr) {
      times[k].tv_sec = 0;
      times[k].tv_nsec = UTIME_OMIT;
    } else {
      times[k] = TimespecFromFileTime(*source[k]);
    }
  }
  return futimens(static_cast<int>(h), times) == 0;
}

// Filled by position, so the order must follow the fields of OsFileOps. CreateAlways and CreateNew
// have the same signature, so swapping them would still compile.
constexpr OsFileOps kHostOps = {OpenExisting, CreateAlways, Read,     Write,   Seek,
                                Truncate,     Close,        IsDevice, SetTimes, CreateNew};

}  // namespace

const OsFileOps& DefaultOsFileOps() { return kHostOps; }

uint32_t OsLastError() { return static_cast<uint32_t>(errno); }
void OsSetLastError(uint32_t value) { errno = static_cast<int>(value); }
uint32_t OsNameTooLongError() { return ENAMETOOLONG; }
uint32_t OsLinkInPathError() { return ELOOP; }
