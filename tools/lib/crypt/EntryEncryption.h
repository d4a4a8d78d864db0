// Key set-up for what the archive writer encrypts: entry data and block headers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/lib/crypt/AesCbcEncryptor.h"
#include "crypt/KeyDerivation.h"

// One encrypted entry or header: its fresh salt (stored in the header for the reader) and the
// cipher primed with the key and iv derived from the password and that salt.
struct EntryEncryption {
  uint8_t salt[kSaltSize] = {};
  AesCbcEncryptor cipher;
};

// Draws a fresh salt from the system and derives the key exactly as the reader's SetupKey does
// (`handsOff` as the reader will pass it: true for method and encryption version 36). False, with
// nothing set up, when the password is empty, longer than kMaxPasswordBytes or converts to no
// units, or when the system gives no random bytes.
bool BeginEncryption(EntryEncryption& enc, const char* password, bool handsOff);

// The same with a given salt (or none): for tests and for reproducible archives.
bool BeginEncryptionWithSalt(EntryEncryption& enc, const char* password, const uint8_t* salt,
                             bool handsOff);

// Bytes a stream of `size` bytes takes once padded to whole cipher blocks.
inline uint64_t EncryptedSize(uint64_t size) { return (size + 15) & ~uint64_t(15); }
