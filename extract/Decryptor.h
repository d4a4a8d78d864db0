// The one place where the readers meet the cipher: AES-128 in CBC mode keyed from a password and
// an optional 8-byte salt. Entry data (the packed stream) and encrypted block headers (the
// archive reader) each own one.
#pragma once

#include <cstddef>
#include <cstdint>

class Decryptor {
public:
  Decryptor();
  ~Decryptor();
  Decryptor(const Decryptor&) = delete;
  Decryptor& operator=(const Decryptor&) = delete;

  // Derives key and IV. `handsOff` selects the version-36 derivation; with `olderMethod` (entry
  // version below 29, for which no cipher exists) or an empty password nothing changes.
  void setKey(const char* password, const uint8_t* salt, bool handsOff, bool olderMethod);
  // Decrypts whole 16-byte units in place, continuing the CBC chain of earlier calls.
  void decryptBlocks(uint8_t* data, size_t size);

private:
  void* context;  // the cipher's state; opaque so that readers don't depend on its layout
};
