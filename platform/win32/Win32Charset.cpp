// The system's code pages and its locale-aware comparison.
#include <windows.h>

#include <cstring>

#include "platform/Charset.h"

#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/win32/WideCast.h"

namespace {
char gSharedOem[kNameBufferSize];
}

void BuildLeadByteTable() {
  LeadByteTable& table = LeadBytes();
  CPINFO info;
  table.multiByte = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1 ? 1 : 0;
  for (int b = 0; b < 256; b++) table.isLead[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) ? 1 : 0;
}

bool AnsiToWide(const char* narrow, WideChar* out, int capacity) {
  if (capacity <= 0) return false;
  // A length of -1 converts the terminator too, so capacity must count it; a result that does not
  // fit fails and leaves out empty.
  if (MultiByteToWideChar(CP_ACP, 0, narrow, -1, W(out), capacity) != 0) return true;
  out[0] = 0;
  return false;
}

bool WideToAnsi(const WideChar* wide, char* out, int capacity) {
  if (capacity <= 0) return false;
  // With no default character given, a character the code page lacks is replaced by the system's
  // own choice and the call still succeeds.
  if (WideCharToMultiByte(CP_ACP, 0, W(wide), -1, out, capacity, nullptr, nullptr) != 0) return true;
  out[0] = 0;
  return false;
}

void OemToAnsi(const char* src, char* dst, int dstCapacity) {
  if (dstCapacity <= 0) return;
  if (src == dst) {
    OemToCharA(dst, dst);
    return;
  }
  // Cut so that the terminator fits: with dstCapacity 8 and a source of 10 bytes, n is 7 and
  // dst[7] ends the text. The counted call adds no terminator itself.
  DWORD n = static_cast<DWORD>(strnlen(src, static_cast<size_t>(dstCapacity) - 1));
  OemToCharBuffA(src, dst, n);
  dst[n] = 0;
}

void AnsiToOem(const char* src, char* dst, int dstCapacity) {
  if (dstCapacity <= 0) return;
  if (src == dst) {
    CharToOemA(dst, dst);
    return;
  }
  DWORD n = static_cast<DWORD>(strnlen(src, static_cast<size_t>(dstCapacity) - 1));
  CharToOemBuffA(src, dst, n);
  dst[n] = 0;
}

// The result lives in one shared buffer, so the next call overwrites it; copy it if it must last.
const char* OemToAnsiShared(const char* src) {
  OemToAnsi(src, gSharedOem, kNameBufferSize);
  return gSharedOem;
}

// CharUpperA works in the ANSI code page, so the character is taken from OEM to ANSI, raised there
// and taken back.
uint8_t OemUpperChar(uint8_t c) {
  char ansi = 0;
  const char oem = static_cast<char>(c);
  OemToCharBuffA(&oem, &ansi, 1);
  // The single-character form: the character travels in the low word of the pointer.
  const auto upper = static_cast<char>(reinterpret_cast<UINT_PTR>(
      CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(static_cast<uint8_t>(ansi))))));
  char back = 0;
  CharToOemBuffA(&upper, &back, 1);
  return static_cast<uint8_t>(back);
}

uint8_t AnsiUpperChar(uint8_t c) {
  return static_cast<uint8_t>(reinterpret_cast<UINT_PTR>(CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(c)))));
}

int CompareTextNoCase(const char* a, const char* b) {
  // CompareStringA gives 1, 2 or 3 for less, equal or greater; taking 2 away gives -1, 0 or 1.
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

int CompareTextNoCaseN(const char* a, const char* b, int n) {
  // With an explicit count the call reads that many bytes whatever they are; each side is
  // bounded by its own terminator so that a short string is never read past its end.
  const size_t count = n < 0 ? 0 : static_cast<size_t>(n);
  const int la = static_cast<int>(strnlen(a, count));
  const int lb = static_cast<int>(strnlen(b, count));
  // An empty side is settled here: n of 0 gives equal, and an empty string sorts before one with
  // text.
  if (la == 0 || lb == 0) return la == lb ? 0 : (la == 0 ? -1 : 1);
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, la, b, lb) - 2;
}

void ExpandToFullPath(const char* name, char* out) {
  char full[kNameBufferSize];
  char* filePart = nullptr;
  const DWORD n = GetFullPathNameA(name, kNameBufferSize, full, &filePart);
  // When the buffer is too small the result is the size needed, so n at or above the capacity
  // means that full holds no usable path.
  if (n == 0 || n >= static_cast<DWORD>(kNameBufferSize)) {
    if (out != name) CopyText(out, name, kNameBufferSize);
    return;
  }
  std::memcpy(out, full, n + 1);
}
