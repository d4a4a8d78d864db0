/*
 * Runs directory searches through the Windows wide find calls and copies each match into the
 * caller's OsFindEntry. The first call opens the search and returns its handle as an opaque
 * pointer, null on failure. That pointer goes into the next calls until one returns false, and
 * then into the close call, which releases it. The narrow variants run the same wide search and
 * add an ANSI copy of the name.
 */
#include <windows.h>

#include <cstring>

#include "platform/Backend.h"
#include "platform/Charset.h"
#include "platform/win32/LongPath.h"
#include "platform/win32/WideCast.h"

// The search handle itself stands for the state.
struct OsFindState;

namespace {

inline HANDLE H(OsFindState* s) { return reinterpret_cast<HANDLE>(s); }
// Turns the failure value into null, so callers test the pointer and never meet
// INVALID_HANDLE_VALUE.
inline OsFindState* S(HANDLE h) { return h == INVALID_HANDLE_VALUE ? nullptr : reinterpret_cast<OsFindState*>(h); }

FileTime64 Value(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

template <typename Data>
void FillCommon(const Data& d, OsFindEntry& entry) {
  // A high word of 1 with a low word of 0 gives 4294967296 bytes.
  entry.size = (static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  entry.attributes = d.dwFileAttributes;
  entry.creationTime = Value(d.ftCreationTime);
  entry.lastAccessTime = Value(d.ftLastAccessTime);
  entry.lastWriteTime = Value(d.ftLastWriteTime);
}

void FillWide(const WIN32_FIND_DATAW& d, OsFindEntry& entry) {
  FillCommon(d, entry);
  std::memcpy(entry.wideName, d.cFileName, sizeof d.cFileName);  // MAX_PATH units, terminated
  if (!WideToAnsi(reinterpret_cast<const WideChar*>(d.cAlternateFileName), entry.shortName, kNameBufferSize))
    entry.shortName[0] = 0;
}

// A narrow search is a wide one whose names are given back narrow as well (ANSI code page, as
// the narrow calls give them).
void FillNarrow(const WIN32_FIND_DATAW& d, OsFindEntry& entry) {
  FillWide(d, entry);
  // Length -1 converts the terminator too. A result of 0 is a failure, and the name is then
  // emptied so that no partial text remains.
  if (WideCharToMultiByte(CP_ACP, 0, d.cFileName, -1, entry.name, kNameBufferSize, nullptr, nullptr) == 0)
    entry.name[0] = 0;
}

}  // namespace

OsFindState* OsFindFirstWide(const WideChar* pattern, OsFindEntry& entry) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(LongPath(pattern), &d);
  if (h != INVALID_HANDLE_VALUE) FillWide(d, entry);
  return S(h);
}

OsFindState* OsFindFirstNarrow(const char* pattern, OsFindEntry& entry) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(LongPath(pattern, nullptr), &d);
  if (h != INVALID_HANDLE_VALUE) FillNarrow(d, entry);
  return S(h);
}

bool OsFindNextWide(OsFindState* state, OsFindEntry& entry) {
  WIN32_FIND_DATAW d;
  // False stands for the end of the matches and for an error alike; entry then keeps its earlier
  // contents.
  if (!FindNextFileW(H(state), &d)) return false;
  FillWide(d, entry);
  return true;
}

bool OsFindNextNarrow(OsFindState* state, OsFindEntry& entry) {
  WIN32_FIND_DATAW d;
  if (!FindNextFileW(H(state), &d)) return false;
  FillNarrow(d, entry);
  return true;
}

void OsFindClose(OsFindState* state) {
  if (state != nullptr) FindClose(H(state));
}
