// AES-128 encryption in CBC mode for the archive writer: the counterpart of AesCbcDecryptor,
// sharing its key schedule and S-box.
#pragma once

#include <cstddef>
#include <cstdint>

class AesCbcEncryptor {
public:
  AesCbcEncryptor();
  ~AesCbcEncryptor();

  // Restarts the chain with `iv`.
  void init(const uint8_t key[16], const uint8_t iv[16]);

  // Encrypts floor(length / 16) blocks from input to output (which may be the same buffer) and
  // returns the bytes processed; the chain continues across calls. Padding a stream to whole
  // blocks is the caller's business.
  size_t encryptBlocks(const uint8_t* input, size_t length, uint8_t* output);

private:
  uint8_t chain_[16] = {};
  uint32_t roundKeys_[11][4] = {};
};
