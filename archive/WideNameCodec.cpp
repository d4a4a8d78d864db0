/*
 * Rebuilds a wide name from a byte stream: the first byte fixes a shared high byte, then each flag
 * byte supplies four two-bit operations, taken from its top bits down, which give one character or
 * copy a run from the narrow name at the current output position. Every write stops at the limit,
 * so the terminator fits.
 */
#include "archive/WideNameCodec.h"

size_t DecodeCompactWideName(const uint8_t* narrow, size_t narrowLength, const uint8_t* encoded,
                             size_t encodedSize, WideChar* out, size_t capacity) {
  if (capacity == 0) return 0;
  const size_t limit = capacity - 1;  // the last slot is kept for the terminator
  size_t in = 0;
  size_t pos = 0;
  if (encodedSize == 0) {
    out[0] = 0;
    return 0;
  }
  const unsigned high = unsigned(encoded[in++]) << 8;
  unsigned flags = 0;
  int flagBits = 0;
  auto narrowAt = [&](size_t i) -> unsigned { return i < narrowLength ? narrow[i] : 0u; };

  while (in < encodedSize && pos < limit) {
    if (flagBits == 0) {
      flags = encoded[in++];
      flagBits = 8;
      if (in >= encodedSize) break;  // a flag byte with nothing after it carries no character
    }
    flagBits -= 2;
    // Flags 0x1B, binary 00 01 10 11, yield operations 0, 1, 2 and 3 in that order.
    const unsigned op = (flags >> flagBits) & 3;
    switch (op) {
      case 0:
        out[pos++] = WideChar(encoded[in++]);
        break;
      case 1:
        out[pos++] = WideChar(high + encoded[in++]);
        break;
      case 2:
        if (in + 2 > encodedSize) {
          in = encodedSize;
          break;
        }
        out[pos++] = WideChar(encoded[in] | unsigned(encoded[in + 1]) << 8);
        in += 2;
        break;
      default: {
        const unsigned n = encoded[in++];
        if (n & 0x80) {
          if (in >= encodedSize) break;
          const unsigned correction = encoded[in++];
          // Lengths are stored less two, so n = 0x83 fills 5 characters; the correction wraps
          // modulo 256 and never carries into the high byte.
          for (unsigned run = (n & 0x7F) + 2; run > 0 && pos < limit; --run, ++pos)
            out[pos] = WideChar(((narrowAt(pos) + correction) & 0xFF) + high);
        } else {
          for (unsigned run = n + 2; run > 0 && pos < limit; --run, ++pos)
            out[pos] = WideChar(narrowAt(pos));
        }
        break;
      }
    }
  }
  out[pos] = 0;
  return pos;
}
