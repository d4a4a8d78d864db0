// Password key derivation: AES key and CBC initialisation vector from 262,144 rounds of SHA-1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

inline constexpr size_t kMaxPasswordBytes = 127;  // narrow password, without the terminator
inline constexpr size_t kMaxPasswordUnits = 127;  // UTF-16 units that take part in a derivation
inline constexpr size_t kSaltSize = 8;
inline constexpr uint32_t kKeyDerivationRounds = 0x40000;

struct DerivedKey {
  uint8_t key[16];
  uint8_t iv[16];
};

// Derives key and iv from `count` UTF-16 units (at most kMaxPasswordUnits are used) and an
// optional 8-byte salt. `handsOff` is the SHA-1 switch: false reproduces the derivation whose
// hash rewrites the password bytes as it goes, which changes keys of passwords longer than 64
// bytes of hashed input.
void DeriveKey(const WideChar* units, size_t count, const uint8_t* salt, bool handsOff,
               DerivedKey& out);

// The same derivation with every round as two separate hash updates, exactly as it is defined.
// DeriveKey batches rounds where that cannot change the result; this is the reference it is
// tested against.
void DeriveKeyRoundByRound(const WideChar* units, size_t count, const uint8_t* salt,
                           bool handsOff, DerivedKey& out);
