// The host's stand-ins for the locale-aware calls: case-insensitive comparison by simple upper
// case over code points, and the absolute form of a path without touching the disk.
#include "platform/posix/HostText.h"

#include <unistd.h>

#include <cstring>

#include "platform/Paths.h"
#include "platform/Strings.h"

// Takes one code point from *s and moves *s past it. At least one byte must lie before end, since
// the first is read unchecked. A malformed, cut-off, overlong or surrogate sequence uses up one
// byte and gives 0xDC00 plus that byte: 0xFF gives 0xDCFF, a value no valid sequence decodes to.
uint32_t DecodeUtf8(const char** s, const char* end) {
  const auto* p = reinterpret_cast<const uint8_t*>(*s);
  const auto* e = reinterpret_cast<const uint8_t*>(end);
  const uint8_t b = *p;
  int len = 0;
  uint32_t cp = 0, min = 0;
  if (b < 0x80) {
    *s += 1;
    return b;
  }
  if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F, min = 0x80;
  else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F, min = 0x800;
  else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07, min = 0x10000;
  // The length is tested before the loop reads the continuation bytes, so a sequence cut short by
  // end is rejected without reading past it.
  bool ok = len != 0 && e - p >= len;
  for (int k = 1; ok && k < len; k++) {
    if ((p[k] & 0xC0) != 0x80) ok = false;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  // min rejects overlong forms: E0 80 80 has the right shape but decodes to 0, below 0x800.
  if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *s += 1;
    return 0xDC00 + b;
  }
  *s += len;
  return cp;
}

uint32_t DecodeUtf8(const char** s) { return DecodeUtf8(s, *s + std::strlen(*s)); }

// Writes one to four bytes and returns how many, without a terminator: 0x20AC gives E2 82 AC and
// returns 3.
int EncodeUtf8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

uint32_t UpperCodePoint(uint32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 32;
  if (cp < 0xE0) return cp == 0xB5 ? 0x39C : cp;
  if (cp <= 0xFE) return cp == 0xF7 ? cp : cp - 32;
  if (cp == 0xFF) return 0x178;
  // Latin Extended-A pairs upper/lower on even/odd code points, with a run on odd/even.
  if (cp >= 0x100 && cp <= 0x137) return cp & ~1u;
  // In this run the odd code point is the capital: 0x13A becomes 0x139, while 0x139 stays.
  if (cp >= 0x139 && cp <= 0x148) return (cp & 1) ? cp : cp - 1;
  if (cp >= 0x14A && cp <= 0x177) return cp & ~1u;
  if (cp == 0x17A || cp == 0x17C || cp == 0x17E) return cp - 1;
  // Final sigma, 0x3C2, has no capital 32 below it and shares 0x3A3 with 0x3C3.
  if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) return cp - 32;
  if (cp == 0x3C2) return 0x3A3;
  if (cp >= 0x430 && cp <= 0x44F) return cp - 32;
  if (cp >= 0x450 && cp <= 0x45F) return cp - 80;
  return cp;
}

namespace {

// Decodes both sides in step and compares upper-cased code points, so the order is by number and
// not by language. The side that runs out first sorts first: "ab" comes before "ABC".
int CompareFolded(const char* a, size_t la, const char* b, size_t lb) {
  const char* ea = a + la;
  const char* eb = b + lb;
  while (a < ea && b < eb) {
    const uint32_t ca = UpperCodePoint(DecodeUtf8(&a, ea));
    const uint32_t cb = UpperCodePoint(DecodeUtf8(&b, eb));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a < ea) return 1;
  if (b < eb) return -1;
  return 0;
}

}  // namespace

int CompareTextNoCase(const char* a, const char* b) {
  return CompareFolded(a, std::strlen(a), b, std::strlen(b));
}

int CompareTextNoCaseN(const char* a, const char* b, int n) {
  // Each side is bounded by its own terminator: the count never reads past a string's end.
  const size_t count = n < 0 ? 0 : static_cast<size_t>(n);
  return CompareFolded(a, strnlen(a, count), b, strnlen(b, count));
}

void ExpandToFullPath(const char* name, char* out) {
  // The host form of GetFullPathNameA: relative names are joined to the current folder, then
  // "." and ".." components are resolved textually. Both separators are accepted; the result
  // uses '/'.
  char joined[kNameBufferSize * 2];
  size_t n = 0;
  if (!IsPathSeparatorChar(static_cast<uint8_t>(name[0]))) {
    // joined is twice kNameBufferSize, so the added separator fits even after the longest folder
    // accepted here.
    if (getcwd(joined, kNameBufferSize) == nullptr) {
      if (out != name) CopyText(out, name, kNameBufferSize);
      return;
    }
    n = std::strlen(joined);
    joined[n++] = '/';
  }
  const size_t nameLength = std::strlen(name);
  if (n + nameLength >= sizeof joined) {
    if (out != name) CopyText(out, name, kNameBufferSize);
    return;
  }
  std::memcpy(joined + n, name, nameLength + 1);

  char result[kNameBufferSize * 2];
  size_t r = 0;
  const char* p = joined;
  while (*p != 0) {
    while (IsPathSeparatorChar(static_cast<uint8_t>(*p))) p++;
    const char* begin = p;
    while (*p != 0 && !IsPathSeparatorChar(static_cast<uint8_t>(*p))) p++;
    const size_t len = static_cast<size_t>(p - begin);
    if (len == 0 || (len == 1 && begin[0] == '.')) continue;
    if (len == 2 && begin[0] == '.' && begin[1] == '.') {
      while (r > 0 && result[r - 1] != '/') r--;
      // Drops the last component together with its separator: "/a/b" becomes "/a". At the root r
      // is 0 and ".." has no effect.
      if (r > 0) r--;
      continue;
    }
    result[r++] = '/';
    std::memcpy(result + r, begin, len);
    r += len;
  }
  if (r == 0) result[r++] = '/';
  const size_t last = nameLength == 0 ? 0 : nameLength - 1;
  // A trailing separator in the name is kept: "c/" in the folder "/a" gives "/a/c/". The last test
  // stops the root from becoming "//".
  if (nameLength != 0 && IsPathSeparatorChar(static_cast<uint8_t>(name[last])) && result[r - 1] != '/')
    result[r++] = '/';
  if (r >= static_cast<size_t>(kNameBufferSize)) {
    if (out != name) CopyText(out, name, kNameBufferSize);
    return;
  }
  result[r] = 0;
  // The result is built in a local buffer and copied last, so out may be the same buffer as name;
  // it must hold kNameBufferSize bytes.
  std::memcpy(out, result, r + 1);
}
