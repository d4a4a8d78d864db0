/*
 * Widens a narrow password into zero-terminated UTF-16 units through a replaceable function
 * pointer, with a UTF-8 reader as the default. The pointer is process-wide; passing null to
 * SetPasswordWidener restores the default.
 */
#include "crypt/PasswordUnits.h"

namespace {

// Lenient UTF-8: a byte that does not start a complete sequence stands for itself, so no password
// is ever cut short by its own bytes.
void WidenUtf8(const char* password, WideChar* units, size_t capacity) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(password);
  size_t n = 0;
  while (*p != 0 && n + 1 < capacity) {
    uint32_t cp = *p;
    int extra = cp >= 0xF0 && cp <= 0xF4 ? 3 : cp >= 0xE0 && cp <= 0xEF ? 2 : cp >= 0xC2 && cp <= 0xDF ? 1 : 0;
    uint32_t v = extra == 3 ? cp & 0x07 : extra == 2 ? cp & 0x0F : cp & 0x1F;
    int k = 1;
    // The terminating zero is no continuation byte, so a truncated sequence stops here without
    // reading past the end.
    for (; k <= extra && (p[k] & 0xC0) == 0x80; k++) v = (v << 6) | (p[k] & 0x3F);
    if (extra == 0 || k <= extra || v > 0x10FFFF) {
      units[n++] = WideChar(cp);
      p++;
      continue;
    }
    if (v >= 0x10000) {
      if (n + 2 >= capacity) break;
      // For 0x1F600 the pair is 0xD83D, 0xDE00.
      units[n++] = WideChar(0xD800 + ((v - 0x10000) >> 10));
      units[n++] = WideChar(0xDC00 + (v & 0x3FF));
    } else {
      units[n++] = WideChar(v);
    }
    p += extra + 1;
  }
  units[n] = 0;
}

PasswordWidener gWidener = WidenUtf8;

}  // namespace

void SetPasswordWidener(PasswordWidener widener) { gWidener = widener ? widener : WidenUtf8; }

size_t PasswordUnits(const char* password, WideChar units[kMaxPasswordUnits + 1]) {
  units[0] = 0;
  gWidener(password, units, kMaxPasswordUnits + 1);
  // Bounds the count below even if the widener left no terminator.
  units[kMaxPasswordUnits] = 0;
  size_t count = 0;
  while (units[count] != 0) count++;
  return count;
}
