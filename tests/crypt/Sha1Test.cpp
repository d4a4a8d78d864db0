/*
 * Checks the SHA-1 context functions against published digests, and the block transform on its own
 * in its portable and extension forms. The handsOff flag is what most tests turn on: set, the
 * input stays untouched; clear, a block transformed straight from the caller's buffer is
 * overwritten with the last 16 words of its message schedule. Contexts go through init, any number
 * of updates and one final call, which clears them.
 */
#include "crypt/Sha1.h"
#include "crypt/Sha1Ext.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Digest = std::array<uint32_t, 5>;

// The message is taken by value because an update with handsOff false may overwrite it; callers
// can then hash the same bytes again.
Digest Hash(std::vector<uint8_t> data, bool handsOff) {
  Sha1Context ctx;
  Sha1Init(ctx);
  Sha1Update(ctx, data.data(), data.size(), handsOff);
  Digest d;
  Sha1Final(ctx, d.data(), handsOff);
  return d;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The message schedule written out the long way, to check what the transform leaves behind.
std::array<uint32_t, 80> Schedule(const uint8_t* block) {
  std::array<uint32_t, 80> w;
  // The first 16 words are read most significant byte first, whatever the host's byte order.
  for (int t = 0; t < 16; t++)
    w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 | block[4 * t + 3];
  for (int t = 16; t < 80; t++) {
    const uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    // Rotates left by one bit.
    w[t] = (x << 1) | (x >> 31);
  }
  return w;
}

TEST(Sha1, PublishedVectorsInBothModes) {
  struct Case {
    std::vector<uint8_t> message;
    Digest digest;
  } cases[] = {
      {Bytes("abc"), {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D}},
      {Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       {0x84983E44, 0x1C3BD26E, 0xBAAE4AA1, 0xF95129E5, 0xE54670F1}},
      {std::vector<uint8_t>(1000000, 'a'), {0x34AA973C, 0xD4C4DAA4, 0xF61EEB2B, 0xDBAD2731, 0x6534016F}},
      {{}, {0xDA39A3EE, 0x5E6B4B0D, 0x3255BFEF, 0x95601890, 0xAFD80709}},
  };
  for (const Case& c : cases) {
    for (bool handsOff : {true, false}) {
      // Both modes must give the published digest, since a block is overwritten only after its
      // words have been read.
      EXPECT_EQ(Hash(c.message, handsOff), c.digest) << c.message.size() << " bytes, handsOff " << handsOff;
    }
  }
}

TEST(Sha1, HandsOffLeavesInputAlone) {
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7);
  const std::vector<uint8_t> original = data;
  Sha1Context ctx;
  Sha1Init(ctx);
  Sha1Update(ctx, data.data(), data.size(), true);
  EXPECT_EQ(data, original);
}

TEST(Sha1, DefaultModeRewritesDirectlyTransformedWindows) {
  std::vector<uint8_t> data(128);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 13 + 5);
  const std::vector<uint8_t> original = data;
  // Computed without touching the input, as the reference for both digests compared below.
  const Digest standard = Hash(original, true);

  // 64 bytes into an empty buffer go through the context's copy: nothing changes.
  {
    std::vector<uint8_t> block(original.begin(), original.begin() + 64);
    Sha1Context ctx;
    Sha1Init(ctx);
    Sha1Update(ctx, block.data(), 64, false);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), original.begin()));
  }

  Sha1Context ctx;
  Sha1Init(ctx);
  // The first 64 bytes fill the context's buffer and are transformed there; the second 64 are
  // transformed where they lie, so only bytes 64 to 127 change.
  Sha1Update(ctx, data.data(), 128, false);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 64, original.begin()));
  const auto w = Schedule(original.data() + 64);
  for (int k = 0; k < 16; k++) {
    uint32_t stored;
    std::memcpy(&stored, data.data() + 64 + 4 * k, 4);  // the host is little-endian, as is the target
    // Slot 0, at byte 64, holds w[64], and slot 15, at byte 124, holds w[79].
    EXPECT_EQ(stored, w[64 + k]) << "slot " << k;
  }
  Digest d;
  Sha1Final(ctx, d.data(), false);
  EXPECT_EQ(d, standard);

  // Hashing the now rewritten bytes again is what makes the default mode differ.
  EXPECT_NE(Hash(data, false), standard);
}

TEST(Sha1, SnapshotOfContextLeavesRunningHashIntact) {
  const std::vector<uint8_t> message = Bytes("The quick brown fox jumps over the lazy dog, twice over: the quick brown fox.");
  Sha1Context ctx;
  Sha1Init(ctx);
  // Cutting at 30 leaves less than a block, so the head is still waiting in the context's buffer
  // when the snapshot is taken.
  std::vector<uint8_t> head(message.begin(), message.begin() + 30), tail(message.begin() + 30, message.end());
  Sha1Update(ctx, head.data(), head.size(), true);
  Sha1Context copy;
  // A byte copy is a full snapshot: finishing the copy adds padding to it and clears it, while the
  // original can go on taking data.
  std::memcpy(&copy, &ctx, sizeof(ctx));
  Digest partial;
  Sha1Final(copy, partial.data(), true);
  EXPECT_EQ(partial, Hash(std::vector<uint8_t>(message.begin(), message.begin() + 30), true));
  const Sha1Context zero{};
  EXPECT_EQ(std::memcmp(&copy, &zero, sizeof(copy)), 0) << "a finished context is all zeros";

  // The 47 remaining bytes complete the first block with 34 and leave 13 over, so a disturbed
  // buffer or length would show in the digest.
  Sha1Update(ctx, tail.data(), tail.size(), true);
  Digest full;
  Sha1Final(ctx, full.data(), true);
  EXPECT_EQ(full, Hash(message, true));
}

TEST(Sha1, ChunkingDoesNotMatterInHandsOffMode) {
  std::vector<uint8_t> message(1000);
  for (size_t i = 0; i < message.size(); i++) message[i] = uint8_t(i ^ (i >> 3));
  const Digest whole = Hash(message, true);
  // The steps lie below, at and above the 64-byte block. With 64, the 1000 bytes make 15 full
  // blocks and a rest of 40; with 63 and 65, the block boundary shifts within the pieces.
  for (size_t step : {1u, 3u, 63u, 64u, 65u, 200u}) {
    Sha1Context ctx;
    Sha1Init(ctx);
    for (size_t at = 0; at < message.size(); at += step)
      Sha1Update(ctx, message.data() + at, std::min(step, message.size() - at), true);
    Digest d;
    Sha1Final(ctx, d.data(), true);
    EXPECT_EQ(d, whole) << "step " << step;
  }
}

TEST(Sha1, ExtensionTransformMatchesPortableOne) {
  // Has to come before the first Sha1TransformExt call, which needs processor support.
  if (!Sha1ExtAvailable()) GTEST_SKIP() << "no SHA extensions on this processor";
  std::mt19937 rng(3);
  for (int trial = 0; trial < 200; trial++) {
    uint32_t a[5], b[5];
    uint8_t block[64], slotsA[64], inPlace[64];
    for (auto& w : a) w = rng();
    for (auto& x : block) x = uint8_t(rng());
    // Both transforms must start from the same state and block for their results to be comparable.
    std::memcpy(b, a, sizeof(a));
    std::memcpy(inPlace, block, 64);
    Sha1TransformPortable(a, block, slotsA);
    // Input and output are the same buffer here, unlike in the portable call, so this also checks
    // that the block is read before its bytes are overwritten.
    Sha1TransformExt(b, inPlace, inPlace);
    ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "trial " << trial;
    ASSERT_EQ(std::memcmp(slotsA, inPlace, 64), 0) << "trial " << trial;
  }
}

}  // namespace
