#include "crypt/KeyDerivation.h"
#include "crypt/PasswordUnits.h"

#include "tools/lib/crypt/AnsiPasswords.h"
#include "crypt/Sha1.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::u16string Units(const char* password) {
  WideChar units[kMaxPasswordUnits + 1];
  const size_t n = PasswordUnits(password, units);
  return std::u16string(units, units + n);
}

DerivedKey Derive(const std::u16string& units, const uint8_t* salt, bool handsOff) {
  DerivedKey k;
  DeriveKey(units.data(), units.size(), salt, handsOff, k);
  return k;
}

DerivedKey DeriveLiterally(const std::u16string& units, const uint8_t* salt, bool handsOff) {
  DerivedKey k;
  DeriveKeyRoundByRound(units.data(), units.size(), salt, handsOff, k);
  return k;
}

bool SameKey(const DerivedKey& a, const DerivedKey& b) {
  return std::memcmp(a.key, b.key, 16) == 0 && std::memcmp(a.iv, b.iv, 16) == 0;
}

const uint8_t kSalt[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};

TEST(PasswordUnits, DefaultConversionReadsUtf8AndKeepsStrayBytes) {
  EXPECT_EQ(Units("secret"), u"secret");
  EXPECT_EQ(Units("A\xC3\xA9" "B"), u"A\u00E9B");
  EXPECT_EQ(Units("\xF0\x9F\x98\x80"), std::u16string({0xD83D, 0xDE00}));
  EXPECT_EQ(Units("a\xFF" "b\xC3"), std::u16string({'a', 0xFF, 'b', 0xC3}));
  EXPECT_EQ(Units(std::string(200, 'x').c_str()), std::u16string(kMaxPasswordUnits, u'x'));
}

TEST(PasswordUnits, AnsiCodePageConversionForTheWriter) {
  UseAnsiCodePageForPasswords();  // the host's ANSI code page is UTF-8
  EXPECT_EQ(Units("A\xC3\xA9" "B"), u"A\u00E9B");
  EXPECT_EQ(Units(std::string(kMaxPasswordBytes, 'z').c_str()), std::u16string(kMaxPasswordBytes, u'z'));
  SetPasswordWidener(nullptr);
  EXPECT_EQ(Units("a\xFF"), std::u16string({'a', 0xFF})) << "back to the built-in conversion";
}

// The derivation as a stream: the hashed bytes are P followed by a 3-byte counter, 262,144
// times; iv byte n is the low byte of d4 of the digest after round 16384 * n, the key is d0..d3
// least significant byte first. Fed in large pieces here, so it checks the derivation's framing
// independently of how it calls the hash.
DerivedKey StreamDerivation(const std::u16string& units, const uint8_t* salt) {
  std::vector<uint8_t> p;
  for (char16_t u : units) {
    p.push_back(uint8_t(u));
    p.push_back(uint8_t(u >> 8));
  }
  if (salt) p.insert(p.end(), salt, salt + 8);
  DerivedKey out{};
  Sha1Context h;
  Sha1Init(h);
  std::vector<uint8_t> chunk;
  auto flush = [&] {
    Sha1Update(h, chunk.data(), chunk.size(), true);
    chunk.clear();
  };
  for (uint32_t i = 0; i < kKeyDerivationRounds; i++) {
    chunk.insert(chunk.end(), p.begin(), p.end());
    chunk.insert(chunk.end(), {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)});
    if (i % 16384 == 0) {
      flush();
      Sha1Context copy = h;
      uint32_t d[5];
      Sha1Final(copy, d, true);
      out.iv[i / 16384] = uint8_t(d[4]);
    } else if (chunk.size() > 60000) {
      flush();
    }
  }
  flush();
  uint32_t d[5];
  Sha1Final(h, d, true);
  for (int k = 0; k < 16; k++) out.key[k] = uint8_t(d[k / 4] >> (8 * (k % 4)));
  return out;
}

TEST(DeriveKey, HandsOffModeIsPlainShaOverTheRoundStream) {
  const std::u16string pw = u"pass\u00E9word";
  EXPECT_TRUE(SameKey(DeriveLiterally(pw, kSalt, true), StreamDerivation(pw, kSalt)));
}

// The two modes differ only once the password string can fill a window of its own; DeriveKey's
// batching must give the literal rounds' result in every case.
TEST(DeriveKey, ModesAgreeUpToSixtyFourHashedBytes) {
  struct Case {
    size_t chars;
    bool salt;
    bool same;
  } cases[] = {
      {8, false, true},
      {32, false, true},   // 64 bytes
      {28, true, true},    // 56 + 8 bytes
      {29, true, false},   // 66 bytes: windows of P get transformed in place
      {40, true, false},
  };
  for (const Case& c : cases) {
    std::u16string pw;
    for (size_t i = 0; i < c.chars; i++) pw.push_back(char16_t('a' + i % 26));
    const uint8_t* salt = c.salt ? kSalt : nullptr;
    const DerivedKey handsOff = DeriveLiterally(pw, salt, true), inPlace = DeriveLiterally(pw, salt, false);
    EXPECT_EQ(SameKey(handsOff, inPlace), c.same) << c.chars << " characters, salt " << c.salt;
    EXPECT_TRUE(SameKey(Derive(pw, salt, true), handsOff)) << c.chars << " characters, salt " << c.salt;
    EXPECT_TRUE(SameKey(Derive(pw, salt, false), inPlace)) << c.chars << " characters, salt " << c.salt;
  }
}

TEST(DeriveKey, OnlyTheFirst127UnitsCount) {
  const std::u16string longer(130, u'q');
  EXPECT_TRUE(SameKey(Derive(longer, nullptr, true), Derive(longer.substr(0, 127), nullptr, true)));
}

}  // namespace
