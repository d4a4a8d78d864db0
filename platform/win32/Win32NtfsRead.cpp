// Reading security descriptors and named streams (qorpack's create). The stream calls are looked
// up at run time: systems before Vista lack them.
#include "platform/Security.h"

#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/win32/WideCast.h"

namespace {

// WIN32_FIND_STREAM_DATA, declared here because the headers offer it only for newer targets.
struct FindStreamData {
  LARGE_INTEGER StreamSize;
  // The system call fills this struct through a void pointer, so the field order and the array
  // length must stay as they are.
  WCHAR cStreamName[MAX_PATH + 36];
};
using FindFirstStreamFn = HANDLE(WINAPI*)(LPCWSTR, int, void*, DWORD);
using FindNextStreamFn = BOOL(WINAPI*)(HANDLE, void*);

constexpr int kFindStreamInfoStandard = 0;

bool Equals(const WCHAR* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b)
    if (*a != *b) return false;
  // One string has ended here. Comparing the last units rejects a mere prefix: "ab" against "abc"
  // compares 0 with 'c' and gives false.
  return *a == *b;
}

}  // namespace

bool CanReadNtfsData() { return IsNtPlatform() != 0; }

// Returns the descriptor's length, or 0 on failure. When the buffer was too small, *needed holds
// the size for a second call; after any other failure it stays 0.
size_t ReadFileSecurity(const WideChar* path, uint8_t* out, size_t capacity, size_t* needed) {
  if (needed) *needed = 0;
  DWORD size = 0;
  const SECURITY_INFORMATION what =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (GetFileSecurityW(W(path), what, out, DWORD(capacity), &size)) return size;
  if (needed && GetLastError() == ERROR_INSUFFICIENT_BUFFER) *needed = size;
  return 0;
}

bool ListNamedStreams(const WideChar* path, void (*each)(void* context, const NamedStream& stream),
                      void* context) {
  // This takes no reference on the module, so there is nothing to release.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto first = kernel ? reinterpret_cast<FindFirstStreamFn>(
                            reinterpret_cast<void*>(GetProcAddress(kernel, "FindFirstStreamW")))
                      : nullptr;
  auto next = kernel ? reinterpret_cast<FindNextStreamFn>(
                           reinterpret_cast<void*>(GetProcAddress(kernel, "FindNextStreamW")))
                     : nullptr;
  if (!first || !next) return false;
  FindStreamData data;
  HANDLE find = first(W(path), kFindStreamInfoStandard, &data, 0);
  // A file without streams ends the search at once with ERROR_HANDLE_EOF, which counts as a
  // complete, empty list.
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_HANDLE_EOF;  // none at all
  do {
    // The unnamed stream is the file's ordinary content. In a do-while loop, continue still runs
    // the next call in the condition, so the search moves on.
    if (Equals(data.cStreamName, L"::$DATA")) continue;
    NamedStream stream;
    size_t n = 0;
    // Stops one unit early to keep room for the terminator; longer names are cut.
    for (; data.cStreamName[n] && n + 1 < size_t(kNameBufferSize); ++n)
      stream.name[n] = WideChar(data.cStreamName[n]);
    stream.name[n] = 0;
    stream.size = uint64_t(data.StreamSize.QuadPart);
    // The stream is a local of this round, so the callback must copy what it wants to keep.
    each(context, stream);
  } while (next(find, &data));
  // Read before FindClose, which could change the last error. Any other value means the list broke
  // off early.
  const bool complete = GetLastError() == ERROR_HANDLE_EOF;
  FindClose(find);
  return complete;
}
