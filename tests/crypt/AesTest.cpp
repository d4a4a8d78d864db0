/*
 * Checks AES-128 in CBC mode against published vectors and against the tools library's encryptor,
 * which serves as the counterpart for data that has no published answer. The decryptor is driven
 * through its class, in one call and in pieces, and then through the block routines beneath it,
 * where the caller holds the round keys and the chain. Much of this turns on the chain: each block
 * needs the ciphertext before it, so that value has to survive from call to call. Random data
 * comes from fixed seeds, so a failure can be repeated.
 */
#include "crypt/Aes.h"
#include "crypt/AesNi.h"
#include "tools/lib/crypt/AesCbcEncryptor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Reads two digits per byte, so "2b7e" gives 0x2B, 0x7E. An unpaired last digit is dropped and an
// empty string gives an empty vector.
std::vector<uint8_t> Hex(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(uint8_t(std::stoul(s.substr(i, 2), nullptr, 16)));
  return out;
}

// NIST SP 800-38A, F.2.1 / F.2.2 (CBC-AES128).
const std::vector<uint8_t> kKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const std::vector<uint8_t> kIv = Hex("000102030405060708090a0b0c0d0e0f");
// Four blocks of 16 bytes, matched block for block by kCipher; the tests cut both at multiples of
// 16.
const std::vector<uint8_t> kPlain = Hex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::vector<uint8_t> kCipher = Hex(
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");

TEST(Aes, TablesAreTheStandardOnes) {
  BuildAesTables();
  EXPECT_EQ(gAesTables.sbox[0x00], 0x63);
  EXPECT_EQ(gAesTables.sbox[0x53], 0xED);
  EXPECT_EQ(gAesTables.invSbox[0x63], 0x00);
  // Index 9 holds the tenth constant, the last one AES-128 key expansion uses. Doubling in the AES
  // field leads from 0x80 to 0x1B and then to 0x36.
  EXPECT_EQ(gAesTables.roundConstants[9], 0x36);
  // The round trip over all 256 values also proves that no two inputs share an S-box output.
  for (int x = 0; x < 256; x++) ASSERT_EQ(gAesTables.invSbox[gAesTables.sbox[x]], x);
}

TEST(Aes, Fips197SingleBlock) {
  // FIPS-197 Appendix C.1: a zero iv turns one CBC block into the bare cipher.
  const auto key = Hex("000102030405060708090a0b0c0d0e0f");
  const uint8_t zero[16] = {};
  auto block = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
  AesCbcDecryptor dec;
  dec.Init(kAesDecrypt, key.data(), zero);
  EXPECT_EQ(dec.DecryptBlocks(block.data(), 16, block.data()), 16u);
  EXPECT_EQ(block, Hex("00112233445566778899aabbccddeeff"));

  // The block now holds the plaintext, so encrypting it must lead back to the ciphertext the test
  // began with.
  AesCbcEncryptor enc;
  enc.init(key.data(), zero);
  enc.encryptBlocks(block.data(), 16, block.data());
  EXPECT_EQ(block, Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

TEST(Aes, CbcDecryptionInOneCallOrInPieces) {
  const std::vector<std::vector<size_t>> splits = {{64}, {16, 48}, {32, 32}, {16, 16, 16, 16}, {48, 16}};
  for (const auto& split : splits) {
    AesCbcDecryptor dec;
    dec.Init(kAesDecrypt, kKey.data(), kIv.data());
    std::vector<uint8_t> buf = kCipher;
    size_t at = 0;
    for (size_t piece : split) {
      // Working in place overwrites the ciphertext that the next piece chains from, so the
      // decryptor has to keep its own copy of the last block.
      EXPECT_EQ(dec.DecryptBlocks(buf.data() + at, piece, buf.data() + at), piece);
      at += piece;
    }
    EXPECT_EQ(buf, kPlain) << "first piece " << split[0];
  }

  // Out of place gives the same and leaves the input alone.
  AesCbcDecryptor dec;
  dec.Init(kAesDecrypt, kKey.data(), kIv.data());
  std::vector<uint8_t> out(64);
  dec.DecryptBlocks(kCipher.data(), 64, out.data());
  EXPECT_EQ(out, kPlain);
}

TEST(Aes, PartialBlocksAndEmptyCallsLeaveDataAndChainAlone) {
  AesCbcDecryptor dec;
  dec.Init(kAesDecrypt, kKey.data(), kIv.data());
  // 40 bytes are two whole blocks and 8 bytes over.
  std::vector<uint8_t> buf(kCipher.begin(), kCipher.begin() + 40);
  // Null input, zero length and less than one block all return 0. Had one of them moved the chain,
  // the 40-byte call below would give a wrong first block.
  EXPECT_EQ(dec.DecryptBlocks(nullptr, 64, buf.data()), 0u);
  EXPECT_EQ(dec.DecryptBlocks(buf.data(), 0, buf.data()), 0u);
  EXPECT_EQ(dec.DecryptBlocks(buf.data(), 15, buf.data()), 0u);
  EXPECT_EQ(buf, std::vector<uint8_t>(kCipher.begin(), kCipher.begin() + 40));

  EXPECT_EQ(dec.DecryptBlocks(buf.data(), 40, buf.data()), 32u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 32, kPlain.begin()));
  EXPECT_TRUE(std::equal(buf.begin() + 32, buf.end(), kCipher.begin() + 32)) << "tail must stay untouched";

  // The chain now stands after block 2: the remaining blocks decrypt correctly.
  std::vector<uint8_t> rest(kCipher.begin() + 32, kCipher.end());
  dec.DecryptBlocks(rest.data(), 32, rest.data());
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), kPlain.begin() + 32));
}

TEST(Aes, CbcEncryptionVectorAndRoundTrip) {
  AesCbcEncryptor enc;
  enc.init(kKey.data(), kIv.data());
  std::vector<uint8_t> buf = kPlain;
  enc.encryptBlocks(buf.data(), 16, buf.data());
  // Continues from the first block's ciphertext, so the encryptor's own chain is tested as well.
  enc.encryptBlocks(buf.data() + 16, 48, buf.data() + 16);
  EXPECT_EQ(buf, kCipher);

  std::mt19937 rng(11);
  // 4096 bytes are 256 blocks; the 9 extra bytes are passed over in both directions, which lets
  // the comparisons cover the whole vector.
  std::vector<uint8_t> data(4096 + 9), key(16), iv(16);
  for (auto& b : data) b = uint8_t(rng());
  for (auto& b : key) b = uint8_t(rng());
  for (auto& b : iv) b = uint8_t(rng());
  std::vector<uint8_t> work = data;
  enc.init(key.data(), iv.data());
  EXPECT_EQ(enc.encryptBlocks(work.data(), work.size(), work.data()), 4096u);
  EXPECT_NE(work, data);
  const std::vector<uint8_t> encrypted = work;
  AesCbcDecryptor dec;
  dec.Init(kAesDecrypt, key.data(), iv.data());
  EXPECT_EQ(dec.DecryptBlocks(work.data(), work.size(), work.data()), 4096u);
  EXPECT_EQ(work, data);

  // Pieces of any number of whole blocks, odd and even, continue the chain.
  work = encrypted;
  dec.Init(kAesDecrypt, key.data(), iv.data());
  for (size_t at = 0; at < 4096;) {
    // Draws 16 to 112 bytes, capped at what is left. Both values are multiples of 16, so the loop
    // lands exactly on 4096: at 4064 a draw of 80 becomes 32.
    const size_t piece = std::min<size_t>(16 * (1 + rng() % 7), 4096 - at);
    ASSERT_EQ(dec.DecryptBlocks(work.data() + at, piece, work.data() + at), piece);
    at += piece;
  }
  EXPECT_EQ(work, data);
}

// Both paths behind DecryptBlocks, called directly so that the table code is covered on
// processors with AES instructions too. Block counts cover the tail loop alone, exact groups of
// the widest interleave and groups followed by a tail; in place and out of place.
TEST(Aes, TableAndInstructionPathsAgreeWithTheEncryptor) {
  using Path = void (*)(const uint32_t[15][4], uint8_t*, const uint8_t*, size_t, uint8_t*);
  std::vector<std::pair<const char*, Path>> paths = {{"table", AesTableCbcDecrypt}};
  // Without the processor check the instruction path could stop the test with an illegal
  // instruction.
  if (AesNiAvailable()) paths.push_back({"aes-ni", AesNiCbcDecrypt});

  // The table routine is called without going through AesCbcDecryptor, so the tables are built
  // here first.
  BuildAesTables();
  std::mt19937 rng(5);
  std::vector<uint8_t> key(16), iv(16), plain(16 * 37);
  for (auto& b : key) b = uint8_t(rng());
  for (auto& b : iv) b = uint8_t(rng());
  for (auto& b : plain) b = uint8_t(rng());
  AesCbcEncryptor enc;
  enc.init(key.data(), iv.data());
  std::vector<uint8_t> cipher = plain;
  enc.encryptBlocks(cipher.data(), cipher.size(), cipher.data());

  // AES-128 fills 11 rows of round keys; the 15 rows match the parameter type of the routines.
  uint32_t rk[15][4] = {};
  for (const auto& [name, decrypt] : paths) {
    SCOPED_TRACE(name);
    // The published vector.
    AesExpandDecryptionKey128(kKey.data(), rk);
    uint8_t chain[16];
    std::copy(kIv.begin(), kIv.end(), chain);
    std::vector<uint8_t> buf(64);
    // The length here counts blocks, not bytes as in DecryptBlocks: 4 stands for the 64 bytes of
    // the vector.
    decrypt(rk, chain, kCipher.data(), 4, buf.data());
    EXPECT_EQ(buf, kPlain);
    EXPECT_TRUE(std::equal(chain, chain + 16, kCipher.end() - 16)) << "chain is the last ciphertext";

    AesExpandDecryptionKey128(key.data(), rk);
    // The second call gets the remaining 36, 33, 29, 28, 21, 16 or 0 blocks, so 37 also checks
    // that a count of zero does no harm.
    for (size_t first : {1u, 4u, 8u, 9u, 16u, 21u, 37u}) {
      for (bool inPlace : {true, false}) {
        std::vector<uint8_t> work = cipher, out(cipher.size());
        uint8_t* dst = inPlace ? work.data() : out.data();
        // The previous run left its last ciphertext block in the chain, so each run starts again
        // from the iv.
        std::copy(iv.begin(), iv.end(), chain);
        decrypt(rk, chain, work.data(), first, dst);
        // Passes no new iv: its first block comes out right only if the call before left the
        // correct chain.
        decrypt(rk, chain, work.data() + 16 * first, 37 - first, dst + 16 * first);
        EXPECT_EQ(inPlace ? work : out, plain) << first << " blocks first, in place " << inPlace;
        if (!inPlace) EXPECT_EQ(work, cipher);
      }
    }
  }
}

}  // namespace
