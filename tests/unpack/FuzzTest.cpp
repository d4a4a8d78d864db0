// Damaged streams must only end the entry: truncated, bit-flipped and random inputs may produce
// any output, but never a read or write outside the decoder's buffers (run under the sanitizer
// build to make that visible) and never different output for the same input.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "LzSeedStreams.h"
#include "UnpackTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Fuzzer {
public:
  Fuzzer() : decoder(std::make_unique<LzDecoder>(io)) { decoder->PrepareWindow(); }

  Bytes Decode(const Bytes& packed, uint64_t expected, bool solid, int chunk) {
    io.SetPacked(packed);
    io.chunk = chunk;
    io.out.clear();
    decoder->SetExpectedSize(expected);
    decoder->DecodeEntry(29, solid);
    EXPECT_FALSE(io.badCount);
    return io.out;
  }

  MemoryIo io;
  std::unique_ptr<LzDecoder> decoder;
};

}  // namespace

TEST(Fuzz, TruncatedStreamsEndCleanly) {
  for (const Bytes& seed : {SeedWithFilters(), SeedWithBlocks()}) {
    Fuzzer f;
    for (size_t cut = 0; cut < seed.size(); cut += 1 + cut / 16) {
      Bytes truncated(seed.begin(), seed.begin() + cut);
      f.Decode(truncated, 1 << 20, false, cut % 2 ? 16 : 1 << 30);
    }
  }
}

TEST(Fuzz, FlippedBitsNeverLeaveTheBuffers) {
  std::mt19937 rng(1234);
  for (const Bytes& seed : {SeedWithFilters(), SeedWithBlocks()}) {
    Fuzzer f;
    for (int round = 0; round < 3000; ++round) {
      Bytes damaged = seed;
      int flips = 1 + int(rng() % 4);
      for (int k = 0; k < flips; ++k) damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
      // Solid entries after damaged ones exercise whatever state the damage left.
      bool solid = round % 5 == 4;
      uint64_t expected = round % 3 == 0 ? 100 : 1 << 20;
      f.Decode(damaged, expected, solid, round % 2 ? 48 : 1 << 30);
    }
  }
}

TEST(Fuzz, RandomStreamsAreDecodedDeterministically) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    Bytes noise(16 + rng() % 3000);
    for (auto& b : noise) b = uint8_t(rng());
    noise[0] &= 0x3F;  // an LZ block header, mostly
    auto first = DecodeOnce(noise, 1 << 20);
    auto second = DecodeOnce(noise, 1 << 20, 29, 16);
    EXPECT_EQ(first, second) << "round " << round;
  }
}
