// The decoder's only view of the world: packed bytes in, unpacked bytes out. The extraction run's
// packed stream implements it over archive volumes; tests and the encoder's round trips implement
// it over memory.
#pragma once

#include <cstddef>
#include <cstdint>

class UnpackIo {
public:
  // Copies up to `count` packed bytes into `buffer` and returns how many it delivered: 0 once the
  // entry's packed data are exhausted, -1 when they cannot be continued (read error, missing
  // volume). The buffer has room for `count` rounded up to a multiple of 16, because decryption
  // works on whole 16-byte units; the decoder always asks for a multiple of 16.
  virtual int readPacked(uint8_t* buffer, int count) = 0;

  // Takes `count` unpacked bytes of the current entry, in order.
  virtual void writeUnpacked(const uint8_t* data, size_t count) = 0;

protected:
  // Never deleted through this interface.
  ~UnpackIo() = default;
};
