// Portable half of the character sets: the lead-byte walk, UTF-8, little-endian UTF-16 and the
// wide string primitives. The code-page conversions are in the backends.
#include "platform/Charset.h"

#include <cstring>

namespace {
// Static storage starts zeroed, so until the table is filled every byte counts as a whole
// character.
LeadByteTable gLeadByteTable;

inline bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }
}  // namespace

LeadByteTable& LeadBytes() { return gLeadByteTable; }

// Stays in place at the terminator, so a loop must test for zero itself or it will never end.
const char* NextCharPos(const char* p) {
  const auto b = static_cast<uint8_t>(*p);
  if (b == 0) return p;
  if (gLeadByteTable.multiByte && gLeadByteTable.isLead[b] && p[1] != 0) return p + 2;
  return p + 1;
}

const char* FindCharMb(const char* s, char c) {
  if (!gLeadByteTable.multiByte) return std::strchr(s, c);
  // If 0x83 is a lead byte, a search for 0x5C in the bytes 83 5C 5C gives the third byte, because
  // the second belongs to the character before it.
  for (;; s = NextCharPos(s)) {
    if (*s == c) return s;
    if (*s == 0) return nullptr;
  }
}

const char* FindLastCharMb(const char* s, char c) {
  if (!gLeadByteTable.multiByte) return std::strrchr(s, c);
  const char* found = nullptr;
  // Walks forward from the start, since a byte seen from behind does not show whether it is a
  // trail byte.
  for (;; s = NextCharPos(s)) {
    if (*s == c) found = s;
    if (*s == 0) return found;
  }
}

void WideToLeBytes(const WideChar* wide, uint8_t* out, int maxUnits) {
  // 0x1234 is stored as 34 12. When maxUnits is reached before the terminator, the output has
  // none.
  for (int i = 0; i < maxUnits; i++) {
    const WideChar u = wide[i];
    out[2 * i] = static_cast<uint8_t>(u & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    if (u == 0) break;
  }
}

void LeBytesToWide(const uint8_t* bytes, WideChar* out, int units) {
  for (int i = 0; i < units; i++) {
    const auto u = static_cast<WideChar>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    out[i] = u;
    if (u == 0) break;
  }
}

void Utf8ToWide(const char* utf8, WideChar* out, int capacity) {
  if (capacity <= 0) return;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8);
  // One unit is set aside for the terminator, which is written whichever way the loop ends.
  int room = capacity - 1;
  int n = 0;
  while (*s != 0) {
    const uint8_t b = *s;
    uint32_t cp;
    int len;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if (b >= 0xC0 && b <= 0xDF) {
      cp = b & 0x1F;
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      cp = b & 0x0F;
      len = 3;
    } else if (b >= 0xF0 && b <= 0xF7) {
      cp = b & 0x07;
      len = 4;
    } else {
      break;
    }
    // A terminator in place of a continuation byte fails IsContinuation, so this never reads
    // past the end of the string.
    bool complete = true;
    for (int k = 1; k < len; k++) {
      if (!IsContinuation(s[k])) {
        complete = false;
        break;
      }
      // For E2 82 AC the lead byte gives 0x2, the next byte makes it 0x82 and the last 0x20AC.
      cp = (cp << 6) | (s[k] & 0x3F);
    }
    if (!complete) break;
    if (cp <= 0xFFFF) {
      if (room - n < 1) break;
      out[n++] = static_cast<WideChar>(cp);
    } else {
      // Both halves must fit, so the output never ends in half a surrogate pair.
      if (room - n < 2 || cp > 0x10FFFF) break;
      // U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give 0xD83D. The low ten bits,
      // 0x200, give 0xDE00; they can be taken from cp directly because 0x10000 does not touch
      // them.
      out[n++] = static_cast<WideChar>(0xD800 + ((cp - 0x10000) >> 10));
      out[n++] = static_cast<WideChar>(0xDC00 + (cp & 0x3FF));
    }
    s += len;
  }
  out[n] = 0;
}

bool Utf8ToWideStrict(const char* utf8, WideChar* out, int capacity) {
  if (capacity <= 0) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8);
  int n = 0;
  while (*s != 0) {
    const uint8_t b = *s;
    // These defaults stand for a byte that cannot start a sequence: it is replaced alone and the
    // walk goes on with the next byte.
    uint32_t cp = 0xFFFD;
    int len = 1;
    // The smallest value that needs this length; E0 80 80 decodes to 0, below 0x800, and is
    // replaced as overlong.
    uint32_t min = 0;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07, min = 0x10000;
    }
    if (len > 1) {
      int k = 1;
      for (; k < len && IsContinuation(s[k]); k++) cp = (cp << 6) | (s[k] & 0x3F);
      if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
        // In E2 82 41 the loop stops at k = 2, so the first two bytes become one U+FFFD and the 41
        // is read as "A". A complete but forbidden sequence is skipped whole, also as one U+FFFD.
        len = k;  // resynchronise at the first byte that did not fit
      }
    }
    const int need = cp > 0xFFFF ? 2 : 1;
    if (n + need > capacity - 1) {
      out[0] = 0;
      return false;
    }
    if (need == 1) {
      out[n++] = static_cast<WideChar>(cp);
    } else {
      out[n++] = static_cast<WideChar>(0xD800 + ((cp - 0x10000) >> 10));
      out[n++] = static_cast<WideChar>(0xDC00 + (cp & 0x3FF));
    }
    s += len;
  }
  out[n] = 0;
  return true;
}

bool WideToUtf8(const WideChar* wide, char* out, int capacity) {
  if (capacity <= 0) return false;
  int n = 0;
  for (size_t i = 0; wide[i] != 0; i++) {
    uint32_t cp = wide[i];
    // Looking one unit ahead stays within the string, because the current unit is not the
    // terminator.
    if (cp >= 0xD800 && cp <= 0xDBFF && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      i++;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    const int len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    if (n + len > capacity - 1) {
      out[0] = 0;
      return false;
    }
    if (len == 1) {
      out[n++] = static_cast<char>(cp);
      continue;
    }
    static constexpr uint8_t kLeadMark[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Filled from the last byte back, as the low six bits come off first: U+20AC gives AC, then
    // 82, and the 2 that remains joins the lead mark as E2.
    for (int k = len - 1; k > 0; k--) {
      out[n + k] = static_cast<char>(0x80 | (cp & 0x3F));
      cp >>= 6;
    }
    out[n] = static_cast<char>(kLeadMark[len] | cp);
    n += len;
  }
  out[n] = 0;
  return true;
}

size_t WideLength(const WideChar* s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

// Has no bound: `dst` must hold the whole source and its terminator.
WideChar* WideCopy(WideChar* dst, const WideChar* src) {
  size_t i = 0;
  do {
    dst[i] = src[i];
  } while (src[i++] != 0);
  return dst;
}

WideChar* WideCopyN(WideChar* dst, const WideChar* src, size_t n) {
  for (size_t i = 0; i < n; i++) {
    dst[i] = src[i];
    if (src[i] == 0) break;
  }
  return dst;
}

// `dst` must already be terminated and have room for both strings.
WideChar* WideAppend(WideChar* dst, const WideChar* src) {
  WideCopy(dst + WideLength(dst), src);
  return dst;
}

const WideChar* WideFindChar(const WideChar* s, WideChar c) {
  for (;; s++) {
    if (*s == c) return s;
    if (*s == 0) return nullptr;
  }
}

const WideChar* WideFindLastChar(const WideChar* s, WideChar c) {
  const WideChar* found = nullptr;
  for (;; s++) {
    if (*s == c) found = s;
    if (*s == 0) return found;
  }
}

// The terminator never matches here, so an empty set gives null.
const WideChar* WideFindAnyOf(const WideChar* s, const WideChar* set) {
  for (; *s != 0; s++)
    for (const WideChar* k = set; *k != 0; k++)
      if (*s == *k) return s;
  return nullptr;
}

// There is no overflow check: the value wraps modulo 2^32, so "4294967297" gives 1.
uint32_t WideToNumber(const WideChar* s) {
  uint32_t v = 0;
  for (; *s >= '0' && *s <= '9'; s++) v = v * 10 + static_cast<uint32_t>(*s - '0');
  return v;
}

