// Archives written encrypted by qorpack's writer, extracted with the right and a wrong password:
// the right one restores every file, a wrong one is reported and leaves nothing behind, and no
// password ever shows in the log.
#include <gtest/gtest.h>

#include "CommentFixtures.h"
#include "tools/lib/archive/ArchiveWriter.h"
#include "crypt/KeyCache.h"
#include "extract/Extraction.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

constexpr char kRight[] = "Correct-Horse7";
constexpr char kWrong[] = "Wrong-Battery9";

std::string Text(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += "line " + std::to_string(i % 17) + " of the installer payload\n";
  return s;
}

const std::pair<const char16_t*, std::string> kFiles[] = {
    {u"first.txt", Text(300)}, {u"sub\\second.txt", Text(40)}, {u"third.txt", "x"}};

void WriteArchive(const fs::path& path, bool solid) {
  LzEncoder encoder(3);
  WriterSettings s;
  s.archive = path;
  s.solid = solid;
  s.password = kRight;
  ArchiveWriter w(s, &encoder);
  ASSERT_TRUE(w.begin());
  ASSERT_TRUE(w.addComment(ToBytes("Title=secret"), false));
  for (const auto& [name, data] : kFiles) {
    EntryInfo e;
    e.name = name;
    e.size = data.size();
    e.attributes = kEntAttrArchive;
    MemorySource source(data.data(), data.size());
    ASSERT_TRUE(w.addEntry(e, &source));
  }
  ASSERT_TRUE(w.finish());
}

Bytes Load(const fs::path& p) {
  const std::string s = ReadText(p);
  return Bytes(s.begin(), s.end());
}

class EncryptedArchiveTest : public ::testing::Test {
protected:
  EncryptedArchiveTest() {
    fs::create_directory("dest");
    fs::current_path("dest");
  }
  Sandbox box;
  Harness harness;
};

// A wrong password typed at the prompt is asked for again, before anything is written when the
// headers are encrypted and from the failing entry's start (a solid group's first) otherwise;
// the log says so once. Three wrong ones, or a declined second prompt, end the run as a
// cancelled prompt does.
TEST_F(EncryptedArchiveTest, RightAndWrongPasswords) {
  const struct {
    bool solid;
    bool encryptedHeaders;
    std::vector<std::string> answers;
    int code;
    int wrongLines;  // "Wrong password" in the log
  } cases[] = {
      {false, false, {kRight}, 0, 0},
      {true, false, {kRight}, 0, 0},
      {false, true, {kRight}, 0, 0},
      {true, true, {kRight}, 0, 0},
      {false, false, {kWrong, kRight}, 0, 1},
      {true, false, {kWrong, kRight}, 0, 1},
      {false, true, {kWrong, kRight}, 0, 0},
      {true, true, {kWrong, kWrong, kRight}, 0, 0},
      {false, false, {kWrong, kWrong, kWrong}, kExitUserBreak, 1},
      {true, true, {kWrong, kWrong, kWrong}, kExitUserBreak, 0},
      {false, false, {kWrong}, kExitUserBreak, 1},
      {false, true, {kWrong}, kExitUserBreak, 0},
  };
  const fs::path archive = box.root / "t.qor";
  for (const auto& c : cases) {
    const std::string what = std::string(c.solid ? "solid " : "") +
                             (c.encryptedHeaders ? "encrypted headers " : "") + std::to_string(c.answers.size()) +
                             " answers";
    WriteArchive(archive, c.solid);
    if (c.encryptedHeaders) SaveBytes(EncryptHeaders(Load(archive), kRight), archive);
    harness.log.clear();
    gRun.password[0] = 0;
    gRun.cancelState = 0;
    harness.hooks.passwords.assign(c.answers.begin(), c.answers.end());

    EXPECT_EQ(RunExtraction(archive.c_str(), nullptr, false), c.code) << what;
    // Every answer was asked for, and no more: one question when the first one is right.
    EXPECT_TRUE(harness.hooks.passwords.empty()) << what;
    int wrongLines = 0;
    for (int i = 0; i < harness.log.lineCount(); i++)
      wrongLines += std::string(harness.log.line(i)) == "Wrong password";
    EXPECT_EQ(wrongLines, c.wrongLines) << what;
    EXPECT_FALSE(harness.log.contains("CRC failed")) << what;
    if (c.code == 0) {
      for (const auto& [name, data] : kFiles) {
        std::string path;
        for (const char16_t* p = name; *p; ++p) path += *p == u'\\' ? '/' : char(*p);
        EXPECT_EQ(ReadText(path), data) << what << " " << path;
      }
    } else {
      // Folders are created before their files are found broken; no file may remain.
      for (const std::string& f : Sandbox::Files("."))
        EXPECT_EQ(f.back(), '/') << what << " left " << f;
    }
    EXPECT_FALSE(harness.log.contains(kRight)) << what;
    EXPECT_FALSE(harness.log.contains(kWrong)) << what;
    fs::current_path(box.root);
    fs::remove_all("dest");
    fs::create_directory("dest");
    fs::current_path("dest");
  }
}

// A cipher unit whose last seven bytes are all `tail` and that decrypts, under the header key for
// kTestSalt, to an end block with flag 0x0004 and no further volume. Its check value is whatever
// comes out, so it does not match.
Bytes EndBlockUnit(const char* password, uint8_t tail) {
  for (uint32_t n = 0;; ++n) {
    uint8_t unit[16] = {};
    std::memcpy(unit, &n, sizeof n);
    std::memset(unit + 9, tail, 7);
    uint8_t plain[16];
    std::memcpy(plain, unit, 16);
    CipherContext cipher;
    SetupKey(cipher, password, kTestSalt, false, false);
    cipher.DecryptBlocks(plain, 16);
    const uint16_t flags = BlockLoadU16(plain + kPrefixFlags);
    if (plain[kPrefixType] == kBlockEnd && (flags & kEndFlagZeroTailOk) &&
        !(flags & kEndFlagNextVolume) && BlockLoadU16(plain + kPrefixHeaderSize) >= kPrefixSize)
      return Bytes(unit, unit + 16);
  }
}

// An encrypted end block that fails its check is accepted only where the volume ends in zeros.
TEST_F(EncryptedArchiveTest, EndBlockFollowedByZeros) {
  Archive plain;
  plain.file("kept.txt", "kept");
  const Bytes headers = EncryptHeaders(plain.bytes, kRight);
  const fs::path archive = box.root / "t.qor";
  for (uint8_t tail : {uint8_t(0), uint8_t(1)}) {
    Bytes bytes = headers;
    bytes.insert(bytes.end(), kTestSalt, kTestSalt + 8);
    const Bytes unit = EndBlockUnit(kRight, tail);
    bytes.insert(bytes.end(), unit.begin(), unit.end());
    SaveBytes(bytes, archive);
    gRun.password[0] = 0;
    harness.hooks.passwords = {kRight};
    harness.log.clear();
    EXPECT_EQ(RunExtraction(archive.c_str(), nullptr, false), tail ? kExitCrc : 0) << int(tail);
    EXPECT_EQ(ReadText("kept.txt"), "kept");
    EXPECT_EQ(harness.log.contains("(wrong password ?)"), tail != 0) << int(tail);
    fs::remove("kept.txt");
  }
}

}  // namespace
