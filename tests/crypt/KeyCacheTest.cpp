/*
 * Checks how SetupKey finds, stores and replaces derived keys in a cache of four entries, and that
 * its keys decrypt what BeginEncryption's cipher wrote. The tests tell a miss from a hit by the
 * write position, which moves on only after a miss, and take DeriveKey's direct result as the
 * reference. The cache and the installed password widener outlive a single test, so the fixture
 * resets both.
 */
#include "crypt/KeyCache.h"

#include "tools/lib/crypt/EntryEncryption.h"
#include "crypt/PasswordUnits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const uint8_t kSaltA[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kSaltB[8] = {1, 2, 3, 4, 5, 6, 7, 9};

class KeyCacheTest : public ::testing::Test {
protected:
  // The tests expect absolute entry numbers, which holds only when each one starts with an empty
  // cache at position 0.
  void SetUp() override { WipeKeyCache(); }
  void TearDown() override {
    WipeKeyCache();
    SetPasswordWidener(nullptr);
  }
};

std::string CachedPassword(int i) { return KeyCacheEntryAt(i).password; }

// Takes the data by value, so the caller's block can be decrypted repeatedly; the context is a
// reference and its chain moves on with each call.
std::vector<uint8_t> Decrypt(CipherContext& ctx, std::vector<uint8_t> data) {
  ctx.DecryptBlocks(data.data(), data.size());
  return data;
}

TEST_F(KeyCacheTest, EmptyPasswordOrOlderMethodChangesNothing) {
  CipherContext ctx, reference;
  SetupKey(ctx, "first", nullptr, true, false);
  SetupKey(reference, "first", nullptr, true, false);
  const std::vector<uint8_t> block(16, 0x5A);
  Decrypt(ctx, block);  // advance the chain; the calls below must keep it where it is
  Decrypt(reference, block);
  // The two equal set-ups above used one entry, so a wrongly accepted call below would write to
  // entry 1.
  const int position = KeyCacheWritePosition();

  SetupKey(ctx, "", nullptr, true, false);
  SetupKey(ctx, nullptr, kSaltA, true, false);
  // The last argument, true only here, selects the older method.
  SetupKey(ctx, "second", kSaltA, true, true);

  EXPECT_EQ(KeyCacheWritePosition(), position);
  EXPECT_EQ(CachedPassword(1), "");
  EXPECT_EQ(std::memcmp(ctx.key, reference.key, 16), 0);
  // Equal keys alone would not show a restarted chain; the next block's output does.
  EXPECT_EQ(Decrypt(ctx, block), Decrypt(reference, block));
}

TEST_F(KeyCacheTest, ReplacesOldestFirstAndHitsDoNotMoveTheCycle) {
  CipherContext ctx;
  // Four misses fill entries 0 to 3 and bring the write position round to 0.
  for (const char* pw : {"A", "B", "C", "D"}) SetupKey(ctx, pw, kSaltA, true, false);
  EXPECT_EQ(KeyCacheWritePosition(), 0);

  const WideChar unitsA[] = {u'A'};
  DerivedKey derivedA;
  DeriveKey(unitsA, 1, kSaltA, true, derivedA);
  EXPECT_EQ(std::memcmp(KeyCacheEntryAt(0).key, derivedA.key, 16), 0);

  SetupKey(ctx, "A", kSaltA, true, false);  // hit
  EXPECT_EQ(KeyCacheWritePosition(), 0);
  // The context held D's key before the hit, so a match shows that both key and iv were replaced
  // with A's.
  EXPECT_EQ(std::memcmp(ctx.key, derivedA.key, 16), 0);
  EXPECT_EQ(std::memcmp(ctx.iv, derivedA.iv, 16), 0);
  // E takes A's entry although A was used last: replacement follows the order of writing, not of
  // use.
  SetupKey(ctx, "E", kSaltA, true, false);
  EXPECT_EQ(KeyCacheWritePosition(), 1);
  EXPECT_EQ(CachedPassword(0), "E");
  EXPECT_EQ(CachedPassword(1), "B");
  EXPECT_EQ(CachedPassword(2), "C");
  EXPECT_EQ(CachedPassword(3), "D");
}

TEST_F(KeyCacheTest, SaltAndModeArePartOfTheLookup) {
  CipherContext ctx;
  SetupKey(ctx, "pw", kSaltA, true, false);
  SetupKey(ctx, "pw", nullptr, true, false);
  SetupKey(ctx, "pw", kSaltB, true, false);
  SetupKey(ctx, "pw", kSaltA, false, false);
  EXPECT_EQ(KeyCacheWritePosition(), 0) << "four misses";
  EXPECT_FALSE(KeyCacheEntryAt(1).saltPresent);
  EXPECT_TRUE(KeyCacheEntryAt(3).saltPresent);
  EXPECT_FALSE(KeyCacheEntryAt(3).handsOff);

  SetupKey(ctx, "PW", kSaltA, true, false);  // case matters: a fifth entry, in the first one's place
  EXPECT_EQ(KeyCacheWritePosition(), 1);
  EXPECT_EQ(CachedPassword(0), "PW");
  SetupKey(ctx, "pw", nullptr, true, false);
  SetupKey(ctx, "pw", kSaltB, true, false);
  SetupKey(ctx, "pw", kSaltA, false, false);
  EXPECT_EQ(KeyCacheWritePosition(), 1) << "all hits";
  // This combination was in entry 0 until "PW" took its place, so it misses, goes into entry 1 and
  // moves the position to 2.
  SetupKey(ctx, "pw", kSaltA, true, false);
  EXPECT_EQ(KeyCacheWritePosition(), 2) << "the replaced entry is gone";
}

TEST_F(KeyCacheTest, DecryptsWhatTheWriterEncrypted) {
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 31);
  std::vector<uint8_t> packed = data;
  // The bytes added here are zeros that fill up the encrypted size; they are cut off again before
  // the comparison.
  packed.resize(EncryptedSize(data.size()));

  EntryEncryption enc;
  ASSERT_TRUE(BeginEncryption(enc, "r\xC3\xA9sum\xC3\xA9", true));
  enc.cipher.encryptBlocks(packed.data(), packed.size(), packed.data());

  EntryEncryption other;
  ASSERT_TRUE(BeginEncryption(other, "x", true));
  EXPECT_NE(std::memcmp(enc.salt, other.salt, 8), 0) << "each entry draws its own salt";
  EXPECT_FALSE(BeginEncryption(other, "", true));

  // Read in two pieces, as the packed stream does; the chain runs on.
  CipherContext ctx;
  SetupKey(ctx, "r\xC3\xA9sum\xC3\xA9", enc.salt, true, false);
  // The first piece is 48 bytes, three whole 16-byte blocks, so the second starts on a block
  // boundary.
  EXPECT_EQ(ctx.DecryptBlocks(packed.data(), 48), 48u);
  EXPECT_EQ(ctx.DecryptBlocks(packed.data() + 48, packed.size() - 48), packed.size() - 48);
  packed.resize(data.size());
  EXPECT_EQ(packed, data);
}

TEST_F(KeyCacheTest, WriterRefusesAPasswordThatConvertsToNothing) {
  // A failing conversion (the system's empties its output) must not yield a salt-only key.
  SetPasswordWidener([](const char*, WideChar* units, size_t) { units[0] = 0; });
  EntryEncryption enc;
  EXPECT_FALSE(BeginEncryption(enc, "secret", true));
}

TEST_F(KeyCacheTest, WriterRefusesAPasswordLongerThanThePromptTakes) {
  EntryEncryption enc;
  // The limit itself is still accepted; one byte more is refused.
  EXPECT_FALSE(BeginEncryption(enc, std::string(kMaxPasswordBytes + 1, 'p').c_str(), true));
  EXPECT_TRUE(BeginEncryption(enc, std::string(kMaxPasswordBytes, 'p').c_str(), true));
}

TEST_F(KeyCacheTest, InstalledWidenerDecidesTheUnitsAndIsCutAt127) {
  // A conversion that makes two units of every byte and, like the system's on overflow, fills the
  // whole buffer without a terminator: 100 bytes give 200 units, of which the first 127 count.
  SetPasswordWidener([](const char* pw, WideChar* units, size_t capacity) {
    size_t n = 0;
    for (; *pw && n < capacity; pw++) {
      // Going through uint8_t keeps bytes from 0x80 up from being sign-extended where char is
      // signed.
      units[n++] = WideChar(uint8_t(*pw));
      if (n < capacity) units[n++] = u'-';
    }
    if (n < capacity) units[n] = 0;
  });
  const std::string pw(100, 'k');
  CipherContext ctx;
  SetupKey(ctx, pw.c_str(), nullptr, true, false);

  std::u16string units;
  // 127 units are 63 whole pairs and one more 'k' at index 126, so the cut separates the last
  // byte's two units.
  for (int i = 0; i < 127; i++) units.push_back(i % 2 ? u'-' : u'k');
  DerivedKey want;
  DeriveKey(units.data(), units.size(), nullptr, true, want);
  EXPECT_EQ(std::memcmp(ctx.key, want.key, 16), 0);
  EXPECT_EQ(std::memcmp(ctx.iv, want.iv, 16), 0);
}

}  // namespace
