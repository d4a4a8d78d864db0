#include "crypt/KeyDerivation.h"

#include <cstring>

#include "crypt/Sha1.h"
#include "report/Wipe.h"

namespace {

constexpr uint32_t kIvInterval = kKeyDerivationRounds / 16;
constexpr size_t kMaxHashedInput = 2 * kMaxPasswordUnits + kSaltSize;

// A copy is finished so that the running hash goes on undisturbed.
void TakeIvByte(const Sha1Context& hash, uint32_t round, bool handsOff, DerivedKey& out) {
  Sha1Context snapshot = hash;
  uint32_t digest[5];
  Sha1Final(snapshot, digest, handsOff);
  out.iv[round / kIvInterval] = uint8_t(digest[4]);
  SecureWipe(digest, sizeof(digest));
}

// The rounds as written: the password string and the round counter as two updates, the string
// passed itself so that the default mode may rewrite it for the rounds that follow.
void HashRoundByRound(Sha1Context& hash, uint8_t* input, size_t length, bool handsOff,
                      DerivedKey& out) {
  for (uint32_t i = 0; i < kKeyDerivationRounds; i++) {
    Sha1Update(hash, input, length, handsOff);
    uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    Sha1Update(hash, counter, 3, handsOff);
    if (i % kIvInterval == 0) TakeIvByte(hash, i, handsOff, out);
  }
}

// When no update can rewrite the password string (hands-off mode, or a string of at most 64
// bytes, which never fills a window of its own), the rounds are one plain SHA-1 stream and can
// be hashed in batches: two small updates per round cost as much again as the hashing itself.
void HashInBatches(Sha1Context& hash, const uint8_t* input, size_t length, bool handsOff,
                   DerivedKey& out) {
  constexpr size_t kBatchBytes = 4096;
  uint8_t batch[kBatchBytes + kMaxHashedInput + 3 + 8];
  size_t used = 0;
  for (uint32_t i = 0; i < kKeyDerivationRounds; i++) {
    // Whole words, possibly a few bytes past the string: those are overwritten right away or
    // never hashed. A copy of unknown length here would be a library call or a string move,
    // both slow for a few dozen bytes.
    for (size_t k = 0; k < length; k += 8) std::memcpy(batch + used + k, input + k, 8);
    used += length;
    batch[used++] = uint8_t(i);
    batch[used++] = uint8_t(i >> 8);
    batch[used++] = uint8_t(i >> 16);
    const bool ivRound = i % kIvInterval == 0;
    if (ivRound || used >= kBatchBytes) {
      Sha1Update(hash, batch, used, handsOff);
      used = 0;
    }
    if (ivRound) TakeIvByte(hash, i, handsOff, out);
  }
  Sha1Update(hash, batch, used, handsOff);
  SecureWipe(batch, sizeof(batch));
}

void Derive(const WideChar* units, size_t count, const uint8_t* salt, bool handsOff,
            bool allowBatches, DerivedKey& out) {
  if (count > kMaxPasswordUnits) count = kMaxPasswordUnits;

  // The hashed string: the units low byte first, then the salt. The slack lets the batches copy
  // it in whole words.
  uint8_t input[kMaxHashedInput + 8] = {};
  size_t length = 0;
  for (size_t k = 0; k < count; k++) {
    input[length++] = uint8_t(units[k]);
    input[length++] = uint8_t(units[k] >> 8);
  }
  if (salt != nullptr) {
    std::memcpy(input + length, salt, kSaltSize);
    length += kSaltSize;
  }

  Sha1Context hash;
  Sha1Init(hash);
  if (allowBatches && (handsOff || length <= 64))
    HashInBatches(hash, input, length, handsOff, out);
  else
    HashRoundByRound(hash, input, length, handsOff, out);

  uint32_t digest[5];
  Sha1Final(hash, digest, handsOff);
  for (int k = 0; k < 4; k++)
    for (int b = 0; b < 4; b++) out.key[4 * k + b] = uint8_t(digest[k] >> (8 * b));

  SecureWipe(input, sizeof(input));
  SecureWipe(digest, sizeof(digest));
}

}  // namespace

void DeriveKey(const WideChar* units, size_t count, const uint8_t* salt, bool handsOff,
               DerivedKey& out) {
  Derive(units, count, salt, handsOff, true, out);
}

void DeriveKeyRoundByRound(const WideChar* units, size_t count, const uint8_t* salt,
                           bool handsOff, DerivedKey& out) {
  Derive(units, count, salt, handsOff, false, out);
}
