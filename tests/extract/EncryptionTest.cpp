// Encrypted entry data and encrypted block headers, with right, wrong and refused passwords.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <filesystem>

#include "tools/lib/crypt/EntryEncryption.h"
#include "extract/Extraction.h"
#include "Support.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

const uint8_t kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};

Bytes Encrypt(Bytes data, const char* password) {
  data.resize(size_t(EncryptedSize(data.size())), 0);
  EntryEncryption enc;
  EXPECT_TRUE(BeginEncryptionWithSalt(enc, password, kSalt, false));
  enc.cipher.encryptBlocks(data.data(), data.size(), data.data());
  return data;
}

// A stored entry whose data is encrypted with `password`.
Bytes EncryptedEntry(const std::string& name, const std::string& text, const char* password) {
  Entry e;
  e.name = name;
  e.data = Encrypt(ToBytes(text), password);
  e.flags = kEntFlagEncrypted;
  e.salt.assign(kSalt, kSalt + 8);
  e.overrideUnpacked = true;
  e.unpacked = text.size();
  e.overrideCrc = true;
  e.crc = DataCrc(ToBytes(text));
  Bytes h = Archive::Header(e);
  h.insert(h.end(), e.data.begin(), e.data.end());
  return h;
}

class EncryptionTest : public ::testing::Test {
protected:
  EncryptionTest() {
    fs::create_directory("dest");
    fs::current_path("dest");
  }
  int extract(const Archive& a) {
    a.save(box.root / "t.qor");
    return RunExtraction((box.root / "t.qor").c_str(), nullptr, false);
  }

  Sandbox box;
  Harness harness;
};

TEST_F(EncryptionTest, EncryptedEntries) {
  Archive a;
  a.append(EncryptedEntry("secret.txt", "the secret text", "pw"));
  a.append(EncryptedEntry("second.txt", "more", "pw"));
  a.end();
  // `given`: a password the run starts with (as from a command line), never asked again.
  const struct {
    std::vector<std::string> answers;
    const char* given;
    int code;
    bool written;
    const char* line;
  } cases[] = {
      {{"pw"}, nullptr, 0, true, nullptr},
      {{"wrong", "pw"}, nullptr, 0, true, "Wrong password"},
      {{"wrong"}, nullptr, kExitUserBreak, false, "Wrong password"},
      {{}, "wrong", 3, false, "CRC failed in the encrypted file secret.txt (wrong password ?)"},
      {{}, nullptr, 1, false, "Wrong password for secret.txt"},
  };
  for (const auto& c : cases) {
    const std::string what = c.answers.empty() ? "(none)" : c.answers.front();
    harness.log.clear();
    harness.hooks.passwords.assign(c.answers.begin(), c.answers.end());
    gRun.passwordTyped = false;
    if (c.given) std::snprintf(gRun.password, sizeof gRun.password, "%s", c.given);
    EXPECT_EQ(extract(a), c.code) << what;
    EXPECT_EQ(fs::exists("secret.txt"), c.written) << what;
    if (c.written) EXPECT_EQ(ReadText("second.txt"), "more");
    if (c.line) EXPECT_TRUE(harness.log.contains(c.line)) << c.line;
    // Asked once per run (the password is reused for the second entry), again only when wrong.
    EXPECT_TRUE(harness.hooks.passwords.empty()) << what;
    fs::remove("secret.txt");
    fs::remove("second.txt");
    gRun.cancelState = 0;
    gRun.password[0] = 0;
  }
}

// An archive whose headers after the archive header are encrypted with `password`.
Archive EncryptedHeaders(const char* password) {
  Archive plain;
  plain.file("hidden.txt", "behind encrypted headers");
  plain.end();
  Archive a(kArcFlagEncryptedHeaders);
  // Re-wrap every block after the archive header: salt, then the header in whole cipher units.
  size_t at = kFirstBlockOffset;
  while (at < plain.bytes.size()) {
    const uint16_t size = BlockLoadU16(plain.bytes.data() + at + kPrefixHeaderSize);
    const uint8_t type = plain.bytes[at + kPrefixType];
    const size_t packed = type == kBlockFile ? BlockLoadU32(plain.bytes.data() + at + kEntPackedLow) : 0;
    Bytes header(plain.bytes.begin() + long(at), plain.bytes.begin() + long(at + size));
    a.append(Bytes(kSalt, kSalt + 8));
    a.append(Encrypt(header, password));
    a.append(Bytes(plain.bytes.begin() + long(at + size), plain.bytes.begin() + long(at + size + packed)));
    at += size + packed;
  }
  return a;
}

TEST_F(EncryptionTest, EncryptedHeaders) {
  const Archive a = EncryptedHeaders("hp");
  harness.hooks.passwords = {"hp"};
  EXPECT_EQ(extract(a), 0);
  EXPECT_EQ(ReadText("hidden.txt"), "behind encrypted headers");
  fs::remove("hidden.txt");
}

// A wrong header password typed at the prompt is asked for again before anything is read; one
// that the run was given fails the header check.
TEST_F(EncryptionTest, EncryptedHeadersWithAWrongPassword) {
  const Archive a = EncryptedHeaders("hp");
  harness.hooks.passwords = {"nope", "hp"};
  EXPECT_EQ(extract(a), 0);
  EXPECT_TRUE(harness.hooks.passwords.empty());
  EXPECT_EQ(ReadText("hidden.txt"), "behind encrypted headers");
  fs::remove("hidden.txt");

  gRun.password[0] = 0;
  harness.hooks.passwords = {"nope"};
  EXPECT_EQ(extract(a), kExitUserBreak);
  EXPECT_TRUE(Sandbox::Files(".").empty());

  gRun.cancelState = 0;
  gRun.passwordTyped = false;
  std::snprintf(gRun.password, sizeof gRun.password, "%s", "nope");
  EXPECT_EQ(extract(a), 3);
  EXPECT_TRUE(harness.log.contains("CRC failed in the encrypted file"));
  EXPECT_TRUE(harness.log.contains("(wrong password ?)"));
  EXPECT_TRUE(Sandbox::Files(".").empty());
}

TEST_F(EncryptionTest, RefusingTheHeaderPasswordIsAUserBreak) {
  const Archive a = EncryptedHeaders("hp");
  extract(a);
  ASSERT_FALSE(Harness::ExitCodes().empty());
  EXPECT_EQ(Harness::ExitCodes()[0], 255);
  EXPECT_TRUE(Sandbox::Files(".").empty());
}

}  // namespace
