// SHA-256 for checking extracted files against published digests (tests only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
public:
  Sha256();
  void update(const uint8_t* data, size_t size);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string hexDigest();

private:
  void block(const uint8_t* p);

  uint32_t h[8];
  uint8_t buffer[64];
  size_t buffered = 0;
  uint64_t length = 0;
};
