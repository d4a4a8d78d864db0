/*
 * Fills a CipherContext with a password's key and iv, deriving them only when the cache has no
 * match. SetupKey searches the entries, on a miss derives through PasswordUnits and DeriveKey and
 * stores the result at the write position, then starts the AES decryptor either way. Entries and
 * position are process-wide.
 */
#include "crypt/KeyCache.h"

#include <cstring>

#include "crypt/PasswordUnits.h"
#include "report/Wipe.h"

namespace {

// Zeroed entries hold an empty password, which SetupKey turns away before the search, so an unused
// slot never matches.
KeyCacheEntry gKeyCache[kKeyCacheEntries];
int gKeyCacheNext;

bool Matches(const KeyCacheEntry& e, const char* password, const uint8_t* salt, bool handsOff) {
  if (std::strcmp(e.password, password) != 0 || e.handsOff != handsOff) return false;
  // A missing salt matches only an entry stored without one, not one whose salt is eight zero
  // bytes.
  if (salt == nullptr) return !e.saltPresent;
  return e.saltPresent && std::memcmp(e.salt, salt, kSaltSize) == 0;
}

}  // namespace

CipherContext::~CipherContext() {
  SecureWipe(key, sizeof(key));
  SecureWipe(iv, sizeof(iv));
}

void SetupKey(CipherContext& ctx, const char* password, const uint8_t* salt, bool handsOff,
              bool olderMethod) {
  if (password == nullptr || password[0] == 0 || olderMethod) return;

  // A password longer than an entry can hold is derived every time rather than cached under a
  // cut form that a different password could match.
  const bool cacheable = std::strlen(password) <= kMaxPasswordBytes;

  const KeyCacheEntry* hit = nullptr;
  for (int i = 0; cacheable && i < kKeyCacheEntries && hit == nullptr; i++)
    if (Matches(gKeyCache[i], password, salt, handsOff)) hit = &gKeyCache[i];

  DerivedKey derived;
  if (hit != nullptr) {
    std::memcpy(derived.key, hit->key, 16);
    std::memcpy(derived.iv, hit->iv, 16);
  } else {
    WideChar units[kMaxPasswordUnits + 1];
    const size_t count = PasswordUnits(password, units);
    DeriveKey(units, count, salt, handsOff, derived);
    SecureWipe(units, sizeof(units));

    if (cacheable) {
      KeyCacheEntry& e = gKeyCache[gKeyCacheNext];
      std::memcpy(e.key, derived.key, 16);
      std::memcpy(e.iv, derived.iv, 16);
      // Clears the tail of a longer earlier password and leaves the terminator strcmp needs, which
      // the copy below omits.
      std::memset(e.password, 0, sizeof(e.password));
      std::memcpy(e.password, password, std::strlen(password));
      e.saltPresent = salt != nullptr;
      if (salt != nullptr)
        std::memcpy(e.salt, salt, kSaltSize);
      else
        std::memset(e.salt, 0, kSaltSize);
      e.handsOff = handsOff;
      // With four entries the position runs 0, 1, 2, 3, 0, so a fifth stored derivation replaces
      // the first.
      gKeyCacheNext = (gKeyCacheNext + 1) % kKeyCacheEntries;
    }
  }

  std::memcpy(ctx.key, derived.key, 16);
  std::memcpy(ctx.iv, derived.iv, 16);
  ctx.aes.Init(kAesDecrypt, derived.key, derived.iv);
  SecureWipe(&derived, sizeof(derived));
}

const KeyCacheEntry& KeyCacheEntryAt(int index) { return gKeyCache[index]; }

int KeyCacheWritePosition() { return gKeyCacheNext; }

void WipeKeyCache() {
  SecureWipe(gKeyCache, sizeof(gKeyCache));
  gKeyCacheNext = 0;
}
