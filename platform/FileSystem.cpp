// The portable rules over the file system calls: the name-pair choice and folder-path creation.
#include "platform/FileSystem.h"

#include "platform/Backend.h"
#include "platform/Charset.h"
#include "platform/OsFile.h"
#include "platform/Paths.h"

namespace {
// -1 means no override; 0 cannot serve for that because it stands for a system without wide calls.
int gNtOverride = -1;
}

int IsNtPlatform() { return gNtOverride >= 0 ? gNtOverride : BackendNtVersion(); }

void OverrideNtPlatform(int major) { gNtOverride = major < 0 ? -1 : major; }

bool UseWideName(const WideChar* wide) { return wide != nullptr && wide[0] != 0 && IsNtPlatform() != 0; }

bool ClearAttributes(const char* name, const WideChar* wide) { return SetAttributes(name, wide, 0); }

// Any failure to read the attributes counts as absence.
bool PathExists(const char* name, const WideChar* wide) { return GetAttributes(name, wide) != kInvalidAttributes; }

int CreateFolder(const char* name, const WideChar* wide, uint32_t attributes) {
  const int result = OsCreateFolder(name, wide);
  // A folder that already existed gives kFolderFailed, so its attributes stay untouched.
  if (result == kFolderCreated) SetAttributes(name, wide, attributes);
  return result;
}

namespace {

// CreateFolder, and the error to report when the folder could not be made and is not there.
uint32_t MakeFolder(const char* name, const WideChar* wide) {
  if (CreateFolder(name, wide, 0) == kFolderCreated) return 0;
  // Read before PathExists, whose own system call may overwrite the last error.
  const uint32_t error = OsLastError();
  return PathExists(name, wide) ? 0 : error;
}

}  // namespace

uint32_t CreateFolderPath(const char* name, const WideChar* wide, bool skipLast) {
  uint32_t firstError = 0;
  // Unlike UseWideName this does not ask for the platform: a non-empty wide name steers the
  // splitting even where narrow calls are used, so both forms of each prefix are built.
  const bool wideMode = wide != nullptr && wide[0] != 0;
  char narrowPart[kNameBufferSize];
  WideChar widePart[kNameBufferSize];
  const char* cursor = name;
  // The narrow name is walked by whole characters beside the wide index and may run out first.
  auto narrowExhausted = [&] { return *cursor == 0 || cursor - name >= kNameBufferSize; };
  for (int i = 0;; i++) {
    if (wideMode ? (wide[i] == 0 || i >= kNameBufferSize) : narrowExhausted()) break;
    const unsigned c = wideMode ? static_cast<unsigned>(wide[i])
                                : (narrowExhausted() ? 0u : static_cast<uint8_t>(*cursor));
    // The backslash is the separator here; the host also treats '/' as one since it is its own.
#if defined(_WIN32)
    const bool separator = c == '\\';
#else
    const bool separator = IsPathSeparatorChar(c);
#endif
    // A separator at the very start has no folder before it. For "a\b\c" the loop makes "a" and
    // "a\b"; "c" is left to the code after the loop.
    if (separator && i > 0) {
      if (wideMode) {
        for (int k = 0; k < i; k++) widePart[k] = wide[k];
        widePart[i] = 0;
      }
      if (!narrowExhausted()) {
        const auto n = static_cast<size_t>(cursor - name);
        for (size_t k = 0; k < n; k++) narrowPart[k] = name[k];
        // n counts bytes, while i counts characters, so the two can differ for multi-byte names.
        narrowPart[n] = 0;
      } else if (!WideToAnsi(widePart, narrowPart, kNameBufferSize)) {
        narrowPart[0] = 0;
      }
      const uint32_t error = MakeFolder(narrowPart, wideMode ? widePart : nullptr);
      if (firstError == 0) firstError = error;
    }
    if (!narrowExhausted()) cursor = NextCharPos(cursor);
  }
  if (skipLast) return firstError;
  unsigned last;
  if (wideMode) {
    const size_t n = WideLength(wide);
    // wideMode guarantees at least one character, so n - 1 cannot wrap.
    last = wide[n - 1];
  } else {
    if (name[0] == 0) return firstError;
    last = static_cast<uint8_t>(*LastCharOf(name));
  }
  if (!IsPathSeparatorChar(last)) {
    const uint32_t error = MakeFolder(name, wide);
    if (firstError == 0) firstError = error;
  }
  return firstError;
}

void SetFolderTimes(const char* name, const TimeFields* modification, const TimeFields* creation,
                    const TimeFields* lastAccess) {
  if (IsNtPlatform() == 0) return;
  const uint32_t attributes = GetAttributes(name, nullptr);
  // kInvalidAttributes has all bits set and would otherwise pass for read-only.
  const bool cleared = attributes != kInvalidAttributes && (attributes & kAttrReadOnly) != 0;
  if (cleared) SetAttributes(name, nullptr, 0);
  FileTime64 times[3];
  const FileTime64* pointers[3] = {nullptr, nullptr, nullptr};
  // In the order OsSetFolderTimes is given them, not that of this function's parameters; a time
  // that is unset or fails to convert stays null.
  const TimeFields* fields[3] = {creation, lastAccess, modification};
  for (int k = 0; k < 3; k++)
    if (fields[k] != nullptr && fields[k]->year != 0 && TimeFieldsToFileTime(*fields[k], &times[k]))
      pointers[k] = &times[k];
  OsSetFolderTimes(name, pointers[0], pointers[1], pointers[2]);
  if (cleared) SetAttributes(name, nullptr, attributes);
}

// Counts the starts of parts, so "a//b/" gives 2.
int FolderCount(const char* path) {
  int n = 0;
  bool inPart = false;
  for (const char* p = path; *p; p = NextCharPos(p)) {
    const bool separator = *p == '\\' || *p == '/';
    if (!separator && !inPart) n++;
    inPart = !separator;
  }
  return n;
}
