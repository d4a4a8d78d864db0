// A quick look at an entry's bytes, chunk by chunk, for data no method can pack (compressed or
// encrypted files): those are stored at the speed of a copy instead of being searched for matches
// that are not there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IncompressibleProbe {
public:
  IncompressibleProbe();

  // Forgets what earlier chunks held; the next chunk starts a new entry.
  void reset();

  // True when the chunk (the entry's next bytes) shows neither a skewed byte distribution nor
  // repeats of some tens of bytes within it or within several megabytes before it.
  // Deterministic: the same bytes in the same chunks always give the same answers.
  bool looksIncompressible(const uint8_t* data, size_t size);

private:
  static constexpr int kTableBits = 17;
  std::vector<uint32_t> fingerprints;  // 0: empty
};
