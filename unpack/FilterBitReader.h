// Bit reader over a filter record body or program code held in memory, most significant bit
// first. Only the first `available` bytes are held; reads beyond them yield zero bits, so corrupt
// sizes can never take a read outside the buffer.
#pragma once

#include <cstdint>

class FilterBitReader {
public:
  FilterBitReader(const uint8_t* data, uint32_t available) : data(data), available(available) {}

  uint32_t Peek16() const {
    uint32_t byte = bitPos >> 3;
    uint32_t v;
    if (byte + 3 <= available) {
      v = (uint32_t(data[byte]) << 16) | (uint32_t(data[byte + 1]) << 8) | data[byte + 2];
    } else {
      v = 0;
      for (uint32_t k = 0; k < 3; ++k) v = (v << 8) | (byte + k < available ? data[byte + k] : 0);
    }
    return (v >> (8 - (bitPos & 7))) & 0xFFFF;
  }
  void Skip(uint32_t bits) { bitPos += bits; }
  // 1..16 bits.
  uint32_t ReadBits(int bits) {
    uint32_t v = Peek16() >> (16 - bits);
    Skip(uint32_t(bits));
    return v;
  }
  uint32_t BytePos() const { return bitPos >> 3; }

private:
  const uint8_t* data;
  uint32_t available;
  uint32_t bitPos = 0;
};

// The variable-length numbers of filter records and programs: a two-bit tag selects 4, 8, 16 or
// 32 value bits, and the 8-bit form with a zero top nibble stands for -256..-1.
inline uint32_t ReadVarValue(FilterBitReader& r) {
  uint32_t w = r.Peek16();
  switch (w >> 14) {
    case 0:
      r.Skip(6);
      return (w >> 10) & 0xF;
    case 1:
      if ((w & 0x3C00) == 0) {
        r.Skip(14);
        return 0xFFFFFF00u | ((w >> 2) & 0xFF);
      }
      r.Skip(10);
      return (w >> 6) & 0xFF;
    case 2:
      r.Skip(2);
      return r.ReadBits(16);
    default: {
      r.Skip(2);
      uint32_t high = r.ReadBits(16);
      return (high << 16) | r.ReadBits(16);
    }
  }
}
