// AES-128 (FIPS-197) decryption in cipher block chaining mode: with the processor's AES
// instructions where it has them (decided once, at the first decryption), table driven elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

// Process-wide tables, computed once from GF(2^8) arithmetic. Column words are little-endian:
// byte b of a word is the state byte in row b.
struct AesTables {
  uint8_t sbox[256];
  uint8_t invSbox[256];
  uint8_t roundConstants[30];
  // invRound[r][x]: the column InvMixColumns makes of InvSubBytes(x) placed in row r.
  uint32_t invRound[4][256];
};

extern AesTables gAesTables;

// Fills gAesTables; a non-zero first S-box entry (0x63) marks them built. Safe to call again.
void BuildAesTables();

// The AES-128 key schedule: round key r is roundKeys[r], four column words.
void AesExpandKey128(const uint8_t key[16], uint32_t roundKeys[11][4]);

// The round keys of the equivalent inverse cipher: rounds 1..9 of the schedule passed through
// InvMixColumns, rounds 0 and 10 as they are.
void AesExpandDecryptionKey128(const uint8_t key[16], uint32_t roundKeys[15][4]);

inline constexpr int kAesDecrypt = 1;

// Holds no pointers: it can be copied or embedded by value. The chain continues across calls,
// so a stream decrypts the same in one call or in any number of calls of whole blocks.
class AesCbcDecryptor {
 public:
  AesCbcDecryptor();
  ~AesCbcDecryptor();

  // Restarts the chain with `iv`. Only mode kAesDecrypt prepares the round keys for decryption.
  void Init(int mode, const uint8_t key[16], const uint8_t iv[16]);

  // Decrypts floor(length / 16) blocks from input to output (which may be the same buffer) and
  // returns the bytes processed. Bytes after the last whole block are not touched; a null input
  // or a zero length returns 0 and leaves the chain as it was.
  size_t DecryptBlocks(const uint8_t* input, size_t length, uint8_t* output);

 private:
  int32_t mode_ = 0;
  uint8_t chain_[16] = {};
  uint32_t roundKeys_[15][4] = {};
};
