// Decryption set-up for entry data and block headers, with a process-wide cache of derived keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypt/Aes.h"
#include "crypt/KeyDerivation.h"

// The key state a reader owns for one kind of decryption (entry data or block headers).
class CipherContext {
 public:
  CipherContext() = default;  // the decryptor builds the AES tables
  ~CipherContext();

  // Decrypts floor(length / 16) blocks in place and returns the bytes processed. The chain runs
  // on across calls until the next SetupKey.
  size_t DecryptBlocks(uint8_t* data, size_t length) { return aes.DecryptBlocks(data, length, data); }

  AesCbcDecryptor aes;
  uint8_t key[16] = {};
  uint8_t iv[16] = {};
};

// Prepares `ctx` for decryption with the key and iv derived from `password` (narrow text, at most
// kMaxPasswordBytes bytes) and the optional 8-byte `salt`. An empty (or null) password, or
// `olderMethod` (method versions below 29, for which there is no cipher), leaves `ctx` exactly as
// it was. A set-up found in the cache costs no derivation.
void SetupKey(CipherContext& ctx, const char* password, const uint8_t* salt, bool handsOff,
              bool olderMethod);

#ifdef QOR_KEY_CACHE_ENTRIES
inline constexpr int kKeyCacheEntries = QOR_KEY_CACHE_ENTRIES;  // the fuzz build's
#else
inline constexpr int kKeyCacheEntries = 4;
#endif

struct KeyCacheEntry {
  uint8_t key[16];
  uint8_t iv[16];
  char password[kMaxPasswordBytes + 1];
  bool saltPresent;
  uint8_t salt[kSaltSize];
  bool handsOff;
};

// Read access for diagnostics and tests. Entries are replaced oldest first in a fixed cycle; a
// hit does not change the order.
const KeyCacheEntry& KeyCacheEntryAt(int index);
int KeyCacheWritePosition();

// Clears every entry (passwords included) and restarts the cycle. For the end of the process and
// for tests; the cache otherwise outlives archives and password changes on purpose.
void WipeKeyCache();
