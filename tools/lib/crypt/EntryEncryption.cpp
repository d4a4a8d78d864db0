#include "tools/lib/crypt/EntryEncryption.h"

#include <cstring>

#include "report/Wipe.h"
#include "tools/lib/crypt/RandomBytes.h"
#include "crypt/PasswordUnits.h"

bool BeginEncryptionWithSalt(EntryEncryption& enc, const char* password, const uint8_t* salt,
                             bool handsOff) {
  if (password == nullptr || password[0] == 0) return false;
  // The module's prompt takes no more than this; a longer password would make an archive that
  // nobody can open by typing it.
  if (std::strlen(password) > kMaxPasswordBytes) return false;
  WideChar units[kMaxPasswordUnits + 1];
  const size_t count = PasswordUnits(password, units);
  // A conversion that produced nothing would leave a key made of the salt alone: refuse rather
  // than write data anyone can decrypt.
  if (count == 0) return false;
  DerivedKey derived;
  DeriveKey(units, count, salt, handsOff, derived);
  enc.cipher.init(derived.key, derived.iv);
  SecureWipe(units, sizeof(units));
  SecureWipe(&derived, sizeof(derived));
  return true;
}

bool BeginEncryption(EntryEncryption& enc, const char* password, bool handsOff) {
  if (password == nullptr || password[0] == 0) return false;
  if (!FillRandomBytes(enc.salt, kSaltSize)) return false;
  return BeginEncryptionWithSalt(enc, password, enc.salt, handsOff);
}
