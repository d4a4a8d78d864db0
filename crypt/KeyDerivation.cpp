#include "crypt/KeyDerivation.h"

#include <cstring>

#include "crypt/Sha1.h"
#include "crypt/Wipe.h"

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
    for (; k <= extra && (p[k] & 0xC0) == 0x80; k++) v = (v << 6) | (p[k] & 0x3F);
    if (extra == 0 || k <= extra || v > 0x10FFFF) {
      units[n++] = WideChar(cp);
      p++;
      continue;
    }
    if (v >= 0x10000) {
      if (n + 2 >= capacity) break;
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
  units[kMaxPasswordUnits] = 0;
  size_t count = 0;
  while (units[count] != 0) count++;
  return count;
}

void DeriveKey(const WideChar* units, size_t count, const uint8_t* salt, bool handsOff,
               DerivedKey& out) {
  if (count > kMaxPasswordUnits) count = kMaxPasswordUnits;

  // The hashed string: the units low byte first, then the salt. In the default mode SHA-1 may
  // rewrite it between rounds, so it must be this buffer that is passed each time, not a copy.
  uint8_t input[2 * kMaxPasswordUnits + kSaltSize];
  size_t length = 0;
  for (size_t k = 0; k < count; k++) {
    input[length++] = uint8_t(units[k]);
    input[length++] = uint8_t(units[k] >> 8);
  }
  if (salt != nullptr) {
    std::memcpy(input + length, salt, kSaltSize);
    length += kSaltSize;
  }

  Sha1Context hash, snapshot;
  uint32_t digest[5];
  Sha1Init(hash);
  for (uint32_t i = 0; i < kKeyDerivationRounds; i++) {
    Sha1Update(hash, input, length, handsOff);
    uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    Sha1Update(hash, counter, 3, handsOff);
    if (i % (kKeyDerivationRounds / 16) == 0) {
      // A copy is finished so that the running hash goes on undisturbed.
      snapshot = hash;
      Sha1Final(snapshot, digest, handsOff);
      out.iv[i / (kKeyDerivationRounds / 16)] = uint8_t(digest[4]);
    }
  }
  Sha1Final(hash, digest, handsOff);
  for (int k = 0; k < 4; k++)
    for (int b = 0; b < 4; b++) out.key[4 * k + b] = uint8_t(digest[k] >> (8 * b));

  SecureWipe(input, sizeof(input));
  SecureWipe(digest, sizeof(digest));
  SecureWipe(&snapshot, sizeof(snapshot));
}
