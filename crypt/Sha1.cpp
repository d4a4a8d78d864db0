#include "crypt/Sha1.h"

#include <cstring>

#include "crypt/CodeSize.h"
#include "crypt/Sha1Ext.h"
#include "platform/ByteOrder.h"
#include "report/Wipe.h"

namespace {

// Receives the schedule words in hands-off mode instead of the caller's block. Sha1Final clears
// it again so that nothing of a password lingers there.
uint8_t gSha1Workspace[64];

inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

// The schedule lives in sixteen slots, slot t mod 16 holding W[t]; after round 79 the slots hold
// W[64..79], which is what the block (or the workspace) is left with. The slots are kept in
// locals and stored once at the end: nobody can look at the block in between, so the result is
// the same as writing each word back as it is made. In the fast form the roles a..e rotate
// through the five variables by renaming in the round macros, so no variable is ever moved.
void Sha1TransformPortable(uint32_t state[5], const uint8_t block[64], uint8_t slots[64]) {
  uint32_t w[16];
  for (int t = 0; t < 16; t++) w[t] = LoadBe32(block + 4 * t);

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

#if QOR_SMALL_CODE
  // One round per turn of the loop, the roles moved along by assignment.
  for (int t = 0; t < 80; t++) {
    uint32_t f, k;
    if (t < 20) {
      f = ((c ^ d) & b) ^ d, k = 0x5A827999u;
    } else if (t < 40) {
      f = b ^ c ^ d, k = 0x6ED9EBA1u;
    } else if (t < 60) {
      f = ((b | c) & d) | (b & c), k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d, k = 0xCA62C1D6u;
    }
    uint32_t& slot = w[t & 15];
    if (t >= 16) slot = Rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ slot, 1);
    const uint32_t next = Rol(a, 5) + f + e + k + slot;
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = next;
  }
#else
#define SHA1_W0(t) w[t]
#define SHA1_W(t)                                                                            \
  (w[(t) & 15] = Rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
#define SHA1_ROUND(a, b, c, d, e, f, k, wt) \
  e += (f) + (wt) + Rol(a, 5) + (k);        \
  b = Rol(b, 30);
#define SHA1_CH(b, c, d) ((((c) ^ (d)) & (b)) ^ (d))
#define SHA1_PAR(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_MAJ(b, c, d) ((((b) | (c)) & (d)) | ((b) & (c)))
#define SHA1_R0(a, b, c, d, e, t) SHA1_ROUND(a, b, c, d, e, SHA1_CH(b, c, d), 0x5A827999u, SHA1_W0(t))
#define SHA1_R1(a, b, c, d, e, t) SHA1_ROUND(a, b, c, d, e, SHA1_CH(b, c, d), 0x5A827999u, SHA1_W(t))
#define SHA1_R2(a, b, c, d, e, t) SHA1_ROUND(a, b, c, d, e, SHA1_PAR(b, c, d), 0x6ED9EBA1u, SHA1_W(t))
#define SHA1_R3(a, b, c, d, e, t) SHA1_ROUND(a, b, c, d, e, SHA1_MAJ(b, c, d), 0x8F1BBCDCu, SHA1_W(t))
#define SHA1_R4(a, b, c, d, e, t) SHA1_ROUND(a, b, c, d, e, SHA1_PAR(b, c, d), 0xCA62C1D6u, SHA1_W(t))
#define SHA1_FIVE(R, t)   \
  R(a, b, c, d, e, t)     \
  R(e, a, b, c, d, t + 1) \
  R(d, e, a, b, c, t + 2) \
  R(c, d, e, a, b, t + 3) \
  R(b, c, d, e, a, t + 4)

  SHA1_FIVE(SHA1_R0, 0)
  SHA1_FIVE(SHA1_R0, 5)
  SHA1_FIVE(SHA1_R0, 10)
  SHA1_R0(a, b, c, d, e, 15)
  SHA1_R1(e, a, b, c, d, 16)
  SHA1_R1(d, e, a, b, c, 17)
  SHA1_R1(c, d, e, a, b, 18)
  SHA1_R1(b, c, d, e, a, 19)
  SHA1_FIVE(SHA1_R2, 20)
  SHA1_FIVE(SHA1_R2, 25)
  SHA1_FIVE(SHA1_R2, 30)
  SHA1_FIVE(SHA1_R2, 35)
  SHA1_FIVE(SHA1_R3, 40)
  SHA1_FIVE(SHA1_R3, 45)
  SHA1_FIVE(SHA1_R3, 50)
  SHA1_FIVE(SHA1_R3, 55)
  SHA1_FIVE(SHA1_R4, 60)
  SHA1_FIVE(SHA1_R4, 65)
  SHA1_FIVE(SHA1_R4, 70)
  SHA1_FIVE(SHA1_R4, 75)

#undef SHA1_FIVE
#undef SHA1_R4
#undef SHA1_R3
#undef SHA1_R2
#undef SHA1_R1
#undef SHA1_R0
#undef SHA1_MAJ
#undef SHA1_PAR
#undef SHA1_CH
#undef SHA1_ROUND
#undef SHA1_W
#undef SHA1_W0
#endif  // QOR_SMALL_CODE

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;

  for (int t = 0; t < 16; t++) StoreLe32(slots + 4 * t, w[t]);
  SecureWipe(w, sizeof(w));
}

namespace {

// Decided on the first transform: 0 not yet, 1 portable, 2 SHA extensions.
int gSha1Path;

}  // namespace

void Sha1Transform(uint32_t state[5], uint8_t block[64], bool handsOff) {
  if (gSha1Path == 0) gSha1Path = Sha1ExtAvailable() ? 2 : 1;
  uint8_t* slots = handsOff ? gSha1Workspace : block;
  if (gSha1Path == 2)
    Sha1TransformExt(state, block, slots);
  else
    Sha1TransformPortable(state, block, slots);
}

void Sha1Init(Sha1Context& ctx) {
  ctx.state[0] = 0x67452301u;
  ctx.state[1] = 0xEFCDAB89u;
  ctx.state[2] = 0x98BADCFEu;
  ctx.state[3] = 0x10325476u;
  ctx.state[4] = 0xC3D2E1F0u;
  ctx.countLow = 0;
  ctx.countHigh = 0;
}

void Sha1Update(Sha1Context& ctx, void* data, size_t length, bool handsOff) {
  if (length == 0) return;  // also keeps a null `data` away from memcpy
  uint8_t* in = static_cast<uint8_t*>(data);
  size_t j = (ctx.countLow >> 3) & 63;

  const uint64_t bits =
      ((uint64_t(ctx.countHigh) << 32) | ctx.countLow) + uint64_t(length) * 8u;
  ctx.countLow = uint32_t(bits);
  ctx.countHigh = uint32_t(bits >> 32);

  size_t i = 0;
  if (j + length >= 64) {
    i = 64 - j;
    std::memcpy(ctx.buffer + j, in, i);
    Sha1Transform(ctx.state, ctx.buffer, handsOff);
    // Whole blocks of the caller's data go to the transform directly, not through a copy: in
    // the default mode that rewrites them, which the key derivation depends on.
    for (; i + 63 < length; i += 64) Sha1Transform(ctx.state, in + i, handsOff);
    j = 0;
  }
  std::memcpy(ctx.buffer + j, in + i, length - i);
}

void Sha1Final(Sha1Context& ctx, uint32_t digest[5], bool handsOff) {
  uint8_t length[8];
  const uint32_t high = ctx.countHigh, low = ctx.countLow;
  for (int k = 0; k < 4; k++) {
    length[k] = uint8_t(high >> (24 - 8 * k));
    length[4 + k] = uint8_t(low >> (24 - 8 * k));
  }

  uint8_t pad = 0x80;
  Sha1Update(ctx, &pad, 1, handsOff);
  while ((ctx.countLow & 0x1F8) != 0x1C0) {
    pad = 0;
    Sha1Update(ctx, &pad, 1, handsOff);
  }
  Sha1Update(ctx, length, 8, handsOff);

  for (int k = 0; k < 5; k++) digest[k] = ctx.state[k];

  SecureWipe(&ctx, sizeof(ctx));
  SecureWipe(length, sizeof(length));
  if (handsOff) {
    // Overwrite the shared workspace with schedule words of an all-zero block; a scratch state
    // takes the result so that the context stays all zeros.
    uint32_t scratch[5] = {};
    Sha1Transform(scratch, ctx.buffer, true);
    SecureWipe(scratch, sizeof(scratch));
  }
}
