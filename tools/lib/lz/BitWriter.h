// Most-significant-bit-first bit output into a growable byte buffer, the order in which the
// decoder's 16-bit peeks read the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lz {

class BitWriter {
public:
  // Appends the low `count` bits of `value` (count 0..32), most significant first.
  void put(uint32_t value, int count) {
    if (count == 0) return;
    acc = (acc << count) | (uint64_t(value) & ((uint64_t(1) << count) - 1));
    pending += count;
    while (pending >= 8) {
      pending -= 8;
      bytes.push_back(uint8_t(acc >> pending));
    }
  }
  // Pads with zero bits to the next byte boundary.
  void alignToByte() {
    if (pending) put(0, 8 - pending);
  }
  uint64_t bitCount() const { return uint64_t(bytes.size()) * 8 + pending; }

  // Whole bytes written so far; `takeBytes` hands them over and keeps the partial byte.
  const std::vector<uint8_t>& data() const { return bytes; }
  void takeBytes(std::vector<uint8_t>& into) {
    into.swap(bytes);
    bytes.clear();
  }

private:
  std::vector<uint8_t> bytes;
  uint64_t acc = 0;
  int pending = 0;  // bits of `acc` not yet in `bytes` (0..7)
};

}  // namespace lz
