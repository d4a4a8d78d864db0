/*
 * Encrypts whole 16-byte blocks with AES-128 in CBC mode, using lookup tables that merge SubBytes
 * and MixColumns. The constructor fills the shared tables on first use, init sets the key schedule
 * and IV, and encryptBlocks may then be called repeatedly. The last ciphertext block is kept in
 * chain_, so split calls give the same output as one call over the same blocks.
 */
#include "tools/lib/crypt/AesCbcEncryptor.h"

#include <cstring>

#include "crypt/Aes.h"
#include "platform/ByteOrder.h"
#include "report/Wipe.h"

namespace {

// fwdRound[r][x]: the column MixColumns makes of SubBytes(x) placed in row r.
struct ForwardTables {
  uint32_t fwdRound[4][256];
  bool built = false;
};

ForwardTables gForward;

// Doubles in AES's field, reducing by 0x1B on overflow: 0x57 gives 0xAE, 0x80 gives 0x1B.
inline uint8_t Xtime(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }
// The mask keeps the right shift legal for n = 0, where 32 would be undefined.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> ((32 - n) & 31)); }

void BuildForwardTables() {
  // The AES S-box maps 0 to 0x63, so a zero here means the tables are not built yet.
  if (gAesTables.sbox[0] == 0) BuildAesTables();
  for (int x = 0; x < 256; x++) {
    const uint8_t s = gAesTables.sbox[x];
    const uint8_t s2 = Xtime(s);
    // Row 0 is the low byte, and s2 ^ s is three times s. For x = 0, s is 0x63 and the column is
    // 0xA56363C6.
    const uint32_t column = uint32_t(s2) | uint32_t(s) << 8 | uint32_t(s) << 16 | uint32_t(s2 ^ s) << 24;
    for (int r = 0; r < 4; r++) gForward.fwdRound[r][x] = Rotl(column, 8 * r);
  }
  gForward.built = true;
}

}  // namespace

AesCbcEncryptor::AesCbcEncryptor() {
  if (!gForward.built) BuildForwardTables();
}

AesCbcEncryptor::~AesCbcEncryptor() {
  SecureWipe(roundKeys_, sizeof(roundKeys_));
  SecureWipe(chain_, sizeof(chain_));
}

void AesCbcEncryptor::init(const uint8_t key[16], const uint8_t iv[16]) {
  std::memcpy(chain_, iv, 16);
  AesExpandKey128(key, roundKeys_);
}

size_t AesCbcEncryptor::encryptBlocks(const uint8_t* input, size_t length, uint8_t* output) {
  if (input == nullptr || length < 16) return 0;
  // A partial block at the end is left out: length 40 encrypts 32 bytes and returns 32.
  const size_t blocks = length / 16;
  const uint32_t(*te)[256] = gForward.fwdRound;
  const uint8_t* sbox = gAesTables.sbox;
  const uint32_t(*rk)[4] = roundKeys_;

  uint32_t c0 = LoadLe32(chain_), c1 = LoadLe32(chain_ + 4), c2 = LoadLe32(chain_ + 8),
           c3 = LoadLe32(chain_ + 12);
  for (size_t n = 0; n < blocks; n++, input += 16, output += 16) {
    // All 16 input bytes are loaded before any output is stored, so input and output may be the
    // same buffer.
    uint32_t s0 = LoadLe32(input) ^ c0 ^ rk[0][0], s1 = LoadLe32(input + 4) ^ c1 ^ rk[0][1],
             s2 = LoadLe32(input + 8) ^ c2 ^ rk[0][2], s3 = LoadLe32(input + 12) ^ c3 ^ rk[0][3];
    // ShiftRows moves row r left by r: output column c takes row r from column (c + r) mod 4.
    for (int r = 1; r < 10; r++) {
      const uint32_t t0 = te[0][s0 & 0xFF] ^ te[1][(s1 >> 8) & 0xFF] ^ te[2][(s2 >> 16) & 0xFF] ^ te[3][s3 >> 24] ^ rk[r][0];
      const uint32_t t1 = te[0][s1 & 0xFF] ^ te[1][(s2 >> 8) & 0xFF] ^ te[2][(s3 >> 16) & 0xFF] ^ te[3][s0 >> 24] ^ rk[r][1];
      const uint32_t t2 = te[0][s2 & 0xFF] ^ te[1][(s3 >> 8) & 0xFF] ^ te[2][(s0 >> 16) & 0xFF] ^ te[3][s1 >> 24] ^ rk[r][2];
      const uint32_t t3 = te[0][s3 & 0xFF] ^ te[1][(s0 >> 8) & 0xFF] ^ te[2][(s1 >> 16) & 0xFF] ^ te[3][s2 >> 24] ^ rk[r][3];
      s0 = t0;
      s1 = t1;
      s2 = t2;
      s3 = t3;
    }
    // The final round has no MixColumns, so it takes plain S-box bytes instead of the merged
    // tables.
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
      return uint32_t(sbox[a & 0xFF]) | uint32_t(sbox[(b >> 8) & 0xFF]) << 8 |
             uint32_t(sbox[(c >> 16) & 0xFF]) << 16 | uint32_t(sbox[d >> 24]) << 24;
    };
    // c0 to c3 now hold this block's ciphertext, which the next pass XORs into its input.
    c0 = last(s0, s1, s2, s3) ^ rk[10][0];
    c1 = last(s1, s2, s3, s0) ^ rk[10][1];
    c2 = last(s2, s3, s0, s1) ^ rk[10][2];
    c3 = last(s3, s0, s1, s2) ^ rk[10][3];
    StoreLe32(output, c0);
    StoreLe32(output + 4, c1);
    StoreLe32(output + 8, c2);
    StoreLe32(output + 12, c3);
  }
  StoreLe32(chain_, c0);
  StoreLe32(chain_ + 4, c1);
  StoreLe32(chain_ + 8, c2);
  StoreLe32(chain_ + 12, c3);
  return blocks * 16;
}
