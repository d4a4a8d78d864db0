#include "crypt/Aes.h"

#include <cstring>

#include "crypt/AesNi.h"
#include "crypt/CodeSize.h"
#include "platform/ByteOrder.h"
#include "report/Wipe.h"

AesTables gAesTables;

namespace {

// Decided on the first decryption: 0 not yet, 1 tables only, 2 AES instructions available.
int gAesNiState;

inline uint8_t Xtime(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> ((32 - n) & 31)); }

inline uint32_t SubWord(uint32_t w) {
  const uint8_t* s = gAesTables.sbox;
  return uint32_t(s[w & 0xFF]) | uint32_t(s[(w >> 8) & 0xFF]) << 8 |
         uint32_t(s[(w >> 16) & 0xFF]) << 16 | uint32_t(s[w >> 24]) << 24;
}

}  // namespace

void BuildAesTables() {
  // Powers of the generator 3 enumerate every non-zero element, which gives inverses by logs.
  uint8_t power[255], log[256] = {};
  uint8_t x = 1;
  for (int i = 0; i < 255; i++) {
    power[i] = x;
    log[x] = uint8_t(i);
    x ^= Xtime(x);
  }
  auto mul = [&](uint8_t a, uint8_t b) -> uint8_t {
    return (a == 0 || b == 0) ? 0 : power[(log[a] + log[b]) % 255];
  };

  AesTables& t = gAesTables;
  for (int v = 0; v < 256; v++) {
    const uint8_t inv = v == 0 ? 0 : power[(255 - log[v]) % 255];
    const uint32_t b = inv;
    uint32_t s = b ^ (b << 1) ^ (b << 2) ^ (b << 3) ^ (b << 4);
    s = (s ^ (s >> 8) ^ 0x63) & 0xFF;
    t.sbox[v] = uint8_t(s);
    t.invSbox[s] = uint8_t(v);
  }

  uint8_t rc = 1;
  for (int i = 0; i < 30; i++, rc = Xtime(rc)) t.roundConstants[i] = rc;

  for (int v = 0; v < 256; v++) {
    const uint8_t s = t.invSbox[v];
    const uint32_t column = uint32_t(mul(s, 0x0E)) | uint32_t(mul(s, 0x09)) << 8 |
                            uint32_t(mul(s, 0x0D)) << 16 | uint32_t(mul(s, 0x0B)) << 24;
    for (int r = 0; r < 4; r++) t.invRound[r][v] = Rotl(column, 8 * r);
  }
}

void AesExpandKey128(const uint8_t key[16], uint32_t roundKeys[11][4]) {
  if (gAesTables.sbox[0] == 0) BuildAesTables();
  uint32_t* w = &roundKeys[0][0];
  for (int i = 0; i < 4; i++) w[i] = LoadLe32(key + 4 * i);
  for (int i = 4; i < 44; i++) {
    uint32_t temp = w[i - 1];
    if (i % 4 == 0) temp = SubWord((temp >> 8) | (temp << 24)) ^ gAesTables.roundConstants[i / 4 - 1];
    w[i] = w[i - 4] ^ temp;
  }
}

AesCbcDecryptor::AesCbcDecryptor() {
  if (gAesTables.sbox[0] == 0) BuildAesTables();
}

AesCbcDecryptor::~AesCbcDecryptor() {
  SecureWipe(roundKeys_, sizeof(roundKeys_));
  SecureWipe(chain_, sizeof(chain_));
}

void AesExpandDecryptionKey128(const uint8_t key[16], uint32_t roundKeys[15][4]) {
  AesExpandKey128(key, roundKeys);
  // The equivalent inverse cipher needs InvMixColumns applied to the middle round keys.
  // invRound[r][sbox[x]] is InvMixColumns of x in row r, so no separate table is needed.
  const AesTables& t = gAesTables;
  for (int r = 1; r < 10; r++) {
    for (int c = 0; c < 4; c++) {
      const uint32_t k = roundKeys[r][c];
      roundKeys[r][c] = t.invRound[0][t.sbox[k & 0xFF]] ^ t.invRound[1][t.sbox[(k >> 8) & 0xFF]] ^
                        t.invRound[2][t.sbox[(k >> 16) & 0xFF]] ^ t.invRound[3][t.sbox[k >> 24]];
    }
  }
}

void AesCbcDecryptor::Init(int mode, const uint8_t key[16], const uint8_t iv[16]) {
  mode_ = mode;
  std::memcpy(chain_, iv, 16);
  if (mode == kAesDecrypt)
    AesExpandDecryptionKey128(key, roundKeys_);
  else
    AesExpandKey128(key, roundKeys_);
}

// One round of the equivalent inverse cipher on columns s0..s3 into t0..t3, with round key k.
#define AES_INV_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, k)                                      \
  t0 = td[0][s0 & 0xFF] ^ td[1][(s3 >> 8) & 0xFF] ^ td[2][(s2 >> 16) & 0xFF] ^ td[3][s1 >> 24] ^ \
       (k)[0];                                                                                 \
  t1 = td[0][s1 & 0xFF] ^ td[1][(s0 >> 8) & 0xFF] ^ td[2][(s3 >> 16) & 0xFF] ^ td[3][s2 >> 24] ^ \
       (k)[1];                                                                                 \
  t2 = td[0][s2 & 0xFF] ^ td[1][(s1 >> 8) & 0xFF] ^ td[2][(s0 >> 16) & 0xFF] ^ td[3][s3 >> 24] ^ \
       (k)[2];                                                                                 \
  t3 = td[0][s3 & 0xFF] ^ td[1][(s2 >> 8) & 0xFF] ^ td[2][(s1 >> 16) & 0xFF] ^ td[3][s0 >> 24] ^ \
       (k)[3];

// The last round: InvShiftRows and InvSubBytes byte by byte, for the column made of row 0 of a,
// row 1 of b, row 2 of c and row 3 of d.
#define AES_INV_LAST(a, b, c, d)                                             \
  (uint32_t(inv[(a) & 0xFF]) | uint32_t(inv[((b) >> 8) & 0xFF]) << 8 |       \
   uint32_t(inv[((c) >> 16) & 0xFF]) << 16 | uint32_t(inv[(d) >> 24]) << 24)

// The first round key on the way in, for the block at p.
#define AES_INV_FIRST(s0, s1, s2, s3, p)                                              \
  s0 = LoadLe32(p) ^ rk[10][0], s1 = LoadLe32((p) + 4) ^ rk[10][1],                   \
  s2 = LoadLe32((p) + 8) ^ rk[10][2], s3 = LoadLe32((p) + 12) ^ rk[10][3];

// The last round and the chaining XOR with the 16 bytes at c, into p0..p3.
#define AES_INV_FINISH(p0, p1, p2, p3, t0, t1, t2, t3, c)         \
  p0 = AES_INV_LAST(t0, t3, t2, t1) ^ rk[0][0] ^ LoadLe32(c);       \
  p1 = AES_INV_LAST(t1, t0, t3, t2) ^ rk[0][1] ^ LoadLe32((c) + 4); \
  p2 = AES_INV_LAST(t2, t1, t0, t3) ^ rk[0][2] ^ LoadLe32((c) + 8); \
  p3 = AES_INV_LAST(t3, t2, t1, t0) ^ rk[0][3] ^ LoadLe32((c) + 12);

#define AES_STORE(out, p0, p1, p2, p3) \
  StoreLe32(out, p0);                  \
  StoreLe32((out) + 4, p1);            \
  StoreLe32((out) + 8, p2);            \
  StoreLe32((out) + 12, p3);

#if QOR_SMALL_CODE

// One block at a time with the rounds in a loop: a tenth of the code of the paired form below,
// for processors that have no AES instructions.
void AesTableCbcDecrypt(const uint32_t roundKeys[15][4], uint8_t chain[16], const uint8_t* input,
                        size_t blocks, uint8_t* output) {
  const uint32_t(*td)[256] = gAesTables.invRound;
  const uint8_t* inv = gAesTables.invSbox;
  const uint32_t(*rk)[4] = roundKeys;
  for (; blocks > 0; blocks--, input += 16, output += 16) {
    uint32_t s[4], t[4];
    for (int c = 0; c < 4; c++) s[c] = LoadLe32(input + 4 * c) ^ rk[10][c];
    for (int r = 9; r >= 1; r--) {
      // Row b of output column c comes from input column c - b (InvShiftRows).
      for (int c = 0; c < 4; c++)
        t[c] = td[0][s[c] & 0xFF] ^ td[1][(s[(c + 3) & 3] >> 8) & 0xFF] ^
               td[2][(s[(c + 2) & 3] >> 16) & 0xFF] ^ td[3][s[(c + 1) & 3] >> 24] ^ rk[r][c];
      std::memcpy(s, t, sizeof(s));
    }
    // The ciphertext is read before the output is stored, so in-place work stays right.
    uint8_t next[16];
    std::memcpy(next, input, 16);
    for (int c = 0; c < 4; c++) {
      uint32_t p = 0;
      for (int b = 0; b < 4; b++) p |= uint32_t(inv[(s[(c + 4 - b) & 3] >> (8 * b)) & 0xFF]) << (8 * b);
      StoreLe32(output + 4 * c, p ^ rk[0][c] ^ LoadLe32(chain + 4 * c));
    }
    std::memcpy(chain, next, 16);
  }
}

#else

void AesTableCbcDecrypt(const uint32_t roundKeys[15][4], uint8_t chain[16], const uint8_t* input,
                        size_t blocks, uint8_t* output) {
  const uint32_t(*td)[256] = gAesTables.invRound;
  const uint8_t* inv = gAesTables.invSbox;
  const uint32_t(*rk)[4] = roundKeys;
  size_t n = 0;

  // CBC decryption has no dependency between the block ciphers, so two blocks run side by side
  // and the table loads of one fill the latency of the other. The chaining values are read from
  // memory (the chain and the first block's ciphertext) rather than held in registers, which are
  // better spent on the column words. All of a pair is computed before its output is stored, so
  // in-place work reads the ciphertext it needs.
  for (; n + 2 <= blocks; n += 2, input += 32, output += 32) {
    uint32_t s0, s1, s2, s3, v0, v1, v2, v3, t0, t1, t2, t3, u0, u1, u2, u3;
    AES_INV_FIRST(s0, s1, s2, s3, input)
    AES_INV_FIRST(v0, v1, v2, v3, input + 16)
#pragma GCC unroll 4
    for (int r = 9; r > 1; r -= 2) {
      AES_INV_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk[r])
      AES_INV_ROUND(u0, u1, u2, u3, v0, v1, v2, v3, rk[r])
      AES_INV_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, rk[r - 1])
      AES_INV_ROUND(v0, v1, v2, v3, u0, u1, u2, u3, rk[r - 1])
    }
    AES_INV_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk[1])
    AES_INV_ROUND(u0, u1, u2, u3, v0, v1, v2, v3, rk[1])
    AES_INV_FINISH(s0, s1, s2, s3, t0, t1, t2, t3, chain)
    AES_INV_FINISH(v0, v1, v2, v3, u0, u1, u2, u3, input)
    std::memcpy(chain, input + 16, 16);
    AES_STORE(output, s0, s1, s2, s3)
    AES_STORE(output + 16, v0, v1, v2, v3)
  }

  if (n < blocks) {
    uint32_t s0, s1, s2, s3, t0, t1, t2, t3;
    AES_INV_FIRST(s0, s1, s2, s3, input)
#pragma GCC unroll 4
    for (int r = 9; r > 1; r -= 2) {
      AES_INV_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk[r])
      AES_INV_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, rk[r - 1])
    }
    AES_INV_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk[1])
    AES_INV_FINISH(s0, s1, s2, s3, t0, t1, t2, t3, chain)
    std::memcpy(chain, input, 16);
    AES_STORE(output, s0, s1, s2, s3)
  }
}

#endif  // QOR_SMALL_CODE

size_t AesCbcDecryptor::DecryptBlocks(const uint8_t* input, size_t length, uint8_t* output) {
  if (input == nullptr || length < 16) return 0;
  const size_t blocks = length / 16;
  if (gAesNiState == 0) gAesNiState = AesNiAvailable() ? 2 : 1;
  if (gAesNiState == 2)
    AesNiCbcDecrypt(roundKeys_, chain_, input, blocks, output);
  else
    AesTableCbcDecrypt(roundKeys_, chain_, input, blocks, output);
  return blocks * 16;
}

#undef AES_STORE
#undef AES_INV_FINISH
#undef AES_INV_FIRST
#undef AES_INV_LAST
#undef AES_INV_ROUND
