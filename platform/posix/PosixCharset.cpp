// Host code pages: ANSI is UTF-8, OEM is code page 437.
#include "platform/Charset.h"

#include <cstring>

#include "platform/posix/HostText.h"

namespace {

// Code page 437, bytes 0x80..0xFF (the lower half is ASCII).
constexpr uint16_t kOem437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

uint32_t OemToCodePoint(uint8_t b) { return b < 0x80 ? b : kOem437High[b - 0x80]; }

// The OEM byte of a code point, or '?' when code page 437 has none.
uint8_t CodePointToOem(uint32_t cp) {
  if (cp < 0x80) return static_cast<uint8_t>(cp);
  for (int i = 0; i < 128; i++)
    if (kOem437High[i] == cp) return static_cast<uint8_t>(0x80 + i);
  return '?';
}

char gSharedOem[kNameBufferSize];

}  // namespace

void BuildLeadByteTable() {
  // UTF-8 continuation bytes are all above 0x7F, so a byte-wise walk never mistakes one for a
  // separator or a dot: the walking rule has nothing to do.
  std::memset(&LeadBytes(), 0, sizeof(LeadByteTable));
}

bool AnsiToWide(const char* narrow, WideChar* out, int capacity) { return Utf8ToWideStrict(narrow, out, capacity); }

bool WideToAnsi(const WideChar* wide, char* out, int capacity) { return WideToUtf8(wide, out, capacity); }

void OemToAnsi(const char* src, char* dst, int dstCapacity) {
  if (dstCapacity <= 0) return;
  // Converted through a copy: the UTF-8 form may be longer than the source it overwrites.
  char source[kNameBufferSize * 4];
  const size_t n = strnlen(src, sizeof source - 1);
  std::memcpy(source, src, n);
  source[n] = 0;
  int out = 0;
  for (size_t i = 0; i < n; i++) {
    char encoded[4];
    const int len = EncodeUtf8(OemToCodePoint(static_cast<uint8_t>(source[i])), encoded);
    if (out + len > dstCapacity - 1) break;
    std::memcpy(dst + out, encoded, static_cast<size_t>(len));
    out += len;
  }
  dst[out] = 0;
}

void AnsiToOem(const char* src, char* dst, int dstCapacity) {
  if (dstCapacity <= 0) return;
  // Every UTF-8 sequence becomes one byte, so the output never overtakes the input.
  const char* s = src;
  int out = 0;
  while (*s != 0 && out < dstCapacity - 1) {
    const uint32_t cp = DecodeUtf8(&s);
    dst[out++] = static_cast<char>(CodePointToOem(cp));
  }
  dst[out] = 0;
}

const char* OemToAnsiShared(const char* src) {
  OemToAnsi(src, gSharedOem, kNameBufferSize);
  return gSharedOem;
}

uint8_t OemUpperChar(uint8_t c) {
  const uint32_t upper = UpperCodePoint(OemToCodePoint(c));
  const uint8_t back = CodePointToOem(upper);
  return back == '?' && upper != '?' ? c : back;
}

uint8_t AnsiUpperChar(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }
