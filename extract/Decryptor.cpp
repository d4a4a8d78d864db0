// Until the key derivation is in the core, no key can be set: encrypted data passes through
// unchanged and fails its CRC check, which reports it as a wrong password.
#include "extract/Decryptor.h"

Decryptor::Decryptor() : context(nullptr) {}
Decryptor::~Decryptor() = default;

void Decryptor::setKey(const char* password, const uint8_t* salt, bool handsOff, bool olderMethod) {}

void Decryptor::decryptBlocks(uint8_t* data, size_t size) {}
