// The archive comment as the installer shell reads it: where it is looked for, how it is
// unpacked and converted, and what a damaged or unreadable comment leaves behind.
#include <gtest/gtest.h>

#include "CommentFixtures.h"
#include "tools/lib/archive/ArchiveWriter.h"

namespace {

using namespace fixture;

Bytes Utf16(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
  }
  return b;
}

std::string Script() {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "Shortcut=D, \"program" + std::to_string(i) + ".exe\", , , \"Program\"\r\n";
  return s;
}

class CommentTest : public ::testing::Test {
protected:
  CommentResult read(const Archive& a, const char* password = nullptr) {
    a.save("t.qor");
    return ReadComment("t.qor", password);
  }
  Sandbox box;
  Harness harness;
};

TEST_F(CommentTest, TextOfStoredAndPackedComments) {
  const struct {
    const char* what;
    Bytes content;
    bool utf16;
    bool compress;
    bool read;
    std::string text;
  } cases[] = {
      {"stored", ToBytes("Title=Setup\r\nPath=C:\\x"), false, false, true, "Title=Setup\r\nPath=C:\\x"},
      {"packed", ToBytes(Script()), false, true, true, Script()},
      {"zero byte kept", Bytes{'a', 0, 'b'}, false, false, true, std::string("a\0b", 3)},
      {"UTF-16", Bytes{0x48, 0x00, 0x69, 0x00}, true, false, true, "Hi"},
      {"UTF-16 packed", Utf16(u"Gr\u00FC\u00DFe \u4E2D"), true, true, true, "Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD"},
      {"UTF-16 odd byte dropped", Bytes{0x48, 0x00, 0x69, 0x00, 0x21}, true, false, true, "Hi"},
      {"UTF-16 ends at a zero unit", Bytes{0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, true, false, true, "A"},
      {"empty", Bytes{}, false, false, false, ""},
      {"UTF-16 single byte", Bytes{0x41}, true, false, false, ""},
  };
  for (const auto& c : cases) {
    Archive a;
    a.add(CommentEntry(c.content, c.utf16, c.compress));
    a.file("f.txt", "data");
    a.end();
    const CommentResult r = read(a);
    EXPECT_EQ(r.read, c.read) << c.what;
    EXPECT_EQ(r.text, c.text) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
  }
  EXPECT_EQ(harness.log.lineCount(), 0);
}

TEST_F(CommentTest, WhereTheCommentIsLookedFor) {
  const Entry comment = CommentEntry(ToBytes("Silent=1"), false, false);
  Entry other = DataEntry(kBlockService, "STM", ToBytes("not it"), false);

  // Before the first file, behind other service entries and behind a module's code.
  for (size_t leading : {size_t(0), size_t(3000)}) {
    Archive a(0, leading);
    a.add(other);
    a.add(comment);
    a.file("f.txt", "data");
    a.end();
    const CommentResult r = read(a);
    EXPECT_TRUE(r.read) << leading;
    EXPECT_EQ(r.text, "Silent=1") << leading;
  }
  {
    // After the first file entry the look-ahead at open time never sees it.
    Archive a;
    a.file("f.txt", "data");
    a.add(comment);
    a.end();
    a.save("t.qor");
    ArchiveReader reader;
    ASSERT_TRUE(reader.openChecked("t.qor"));
    EXPECT_FALSE(reader.hasComment);
    GrowArray<uint8_t> text;
    EXPECT_FALSE(ReadArchiveComment(reader, text));
    EXPECT_EQ(text.size(), 0u);
  }
  {
    Archive a;
    a.file("f.txt", "data");
    a.end();
    EXPECT_FALSE(read(a).read);
  }
}

// An archive header with an embedded old-style comment block: the block is stepped over and no
// text is taken, not even from a "CMT" entry behind it.
TEST_F(CommentTest, OldEmbeddedCommentIsNotRead) {
  Archive a;
  const Bytes oldBlock = {0, 0, kBlockOldComment, 0, 0, 13, 0, 5, 0, 0x0F, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
  StoreU16At(a.bytes, kArchiveMarkerSize + kPrefixFlags, kArcFlagOldComment);
  StoreU16At(a.bytes, kArchiveMarkerSize + kPrefixHeaderSize, uint16_t(kArchiveHeaderSize + oldBlock.size()));
  // The archive header's check value covers its first 13 bytes only.
  StoreU16At(a.bytes, kArchiveMarkerSize, HeaderCheckValue(a.bytes.data() + kArchiveMarkerSize, kArchiveHeaderSize));
  a.append(oldBlock);
  a.add(CommentEntry(ToBytes("Title=x"), false, false));
  a.file("f.txt", "data");
  a.end();
  a.save("t.qor");

  ArchiveReader reader;
  ASSERT_TRUE(reader.openChecked("t.qor"));
  EXPECT_TRUE(reader.hasComment);
  const int64_t position = reader.tell();
  GrowArray<uint8_t> text;
  EXPECT_FALSE(ReadArchiveComment(reader, text));
  EXPECT_EQ(text.size(), 0u);
  EXPECT_EQ(reader.tell(), position);
  EXPECT_EQ(gExitStatus.code, 0);
}

TEST_F(CommentTest, PositionIsKeptForTheWalk) {
  Archive a;
  a.add(CommentEntry(ToBytes(Script()), false, true));
  a.file("f.txt", "data");
  a.end();
  a.save("t.qor");
  ArchiveReader reader;
  ASSERT_TRUE(reader.openChecked("t.qor"));
  GrowArray<uint8_t> text;
  ASSERT_TRUE(ReadArchiveComment(reader, text));
  ASSERT_NE(reader.findBlock(kBlockFile), 0u);
  EXPECT_STREQ(reader.fileEntry.name, "f.txt");
}

// Damaged or unreadable comments: no text, and the exit status tells a CRC failure apart from a
// method the module cannot unpack. Nothing reaches the log either way.
TEST_F(CommentTest, DamagedAndUnsupportedComments) {
  const Bytes text = ToBytes(Script());
  const struct {
    const char* what;
    bool compress;
    void (*damage)(Entry&);
    int status;
  } cases[] = {
      {"stored, data CRC", false, [](Entry& e) { e.crc ^= 1; }, kExitCrc},
      {"packed, data CRC", true, [](Entry& e) { e.crc ^= 0x80000000u; }, kExitCrc},
      {"packed, data damaged", true, [](Entry& e) { e.data[e.data.size() / 2] ^= 0x55; }, kExitCrc},
      {"packed, data cut short", true, [](Entry& e) { e.data.resize(e.data.size() / 2); }, kExitCrc},
      {"unknown method", false, [](Entry& e) { e.method = 0x36; }, 0},
      {"version too new", true, [](Entry& e) { e.version = 37; }, 0},
  };
  for (const auto& c : cases) {
    Entry e = CommentEntry(text, false, c.compress);
    c.damage(e);
    Archive a;
    a.add(e);
    a.file("f.txt", "data");
    a.end();
    const CommentResult r = read(a);
    EXPECT_FALSE(r.read) << c.what;
    EXPECT_EQ(r.text, "") << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
  }
  EXPECT_EQ(harness.log.lineCount(), 0);
}

// A header whose sizes disagree with the data: no byte that was never written is handed out, and
// a claimed size of 0 (an empty memory area) takes nothing.
TEST_F(CommentTest, DataAndHeaderSizesDisagree) {
  const struct {
    const char* content;
    uint64_t claimed;
    const char* crcOf;  // the header's data CRC is that of these bytes
    bool read;
    const char* text;
    int status;
  } cases[] = {
      // Data shorter than the size claimed is damage, even with a CRC made to match it.
      {"abc", 100, "abc", false, "", 3},
      {"abc", 0, "", false, "", 0},
      // Sizes no script has are damage, not an allocation.
      {"abc", 0x7FFFFFF0, "abc", false, "", 3},
      {"abc", 256u << 20, "abc", false, "", 3},
  };
  for (const auto& c : cases) {
    for (bool compress : {false, true}) {
      Entry e = CommentEntry(ToBytes(c.content), false, compress);
      e.unpacked = c.claimed;
      e.crc = DataCrc(ToBytes(c.crcOf));
      Archive a;
      a.add(e);
      a.end();
      const CommentResult r = read(a);
      EXPECT_EQ(r.read, c.read) << c.claimed << compress;
      EXPECT_EQ(r.text, c.text) << c.claimed << compress;
      EXPECT_EQ(r.status, c.status) << c.claimed << compress;
      EXPECT_LT(r.reserved, size_t(1) << 20) << c.claimed << compress;
    }
  }
}

TEST_F(CommentTest, EncryptedComment) {
  const Bytes text = ToBytes(Script());
  // Long enough for the two key derivations to differ, so the version decides which one fits.
  const char* const kLong = "a password of forty characters, no less.";
  const struct {
    const char* what;
    bool compress;
    uint8_t version;
    const char* stored;
    const char* password;
    bool read;
    int status;
  } cases[] = {
      {"no password known", false, kVersionLz29, "pw", nullptr, false, 0},
      {"stored", false, kVersionLz29, "pw", "pw", true, 0},
      {"packed", true, kVersionLz29, "pw", "pw", true, 0},
      {"wrong password", true, kVersionLz29, "pw", "wrong", false, kExitCrc},
      {"long password, version 29", true, kVersionLz29, kLong, kLong, true, 0},
      {"long password, version 36", true, kVersionLz36, kLong, kLong, true, 0},
      {"older method has no cipher", false, 28, "pw", "pw", false, kExitCrc},
  };
  for (const auto& c : cases) {
    Archive a;
    a.add(CommentEntry(text, false, c.compress, c.stored, c.version));
    a.file("f.txt", "data");
    a.end();
    harness.hooks.passwords = {"pw"};
    const CommentResult r = read(a, c.password);
    EXPECT_EQ(r.read, c.read) << c.what;
    EXPECT_EQ(r.text, c.read ? Script() : "") << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    // Entry data never prompts: only encrypted headers do.
    EXPECT_EQ(harness.hooks.passwords.size(), 1u) << c.what;
  }
  EXPECT_EQ(harness.log.lineCount(), 0);
}

TEST_F(CommentTest, CommentBehindEncryptedHeaders) {
  Archive plain;
  plain.add(CommentEntry(ToBytes(Script()), false, true));
  plain.file("f.txt", "data");
  plain.end();
  const char* const kLong = "a header password of forty characters...";
  for (uint8_t version : {uint8_t(0), uint8_t(29), uint8_t(36)}) {
    SaveBytes(EncryptHeaders(plain.bytes, kLong, version), "t.qor");
    gRun.password[0] = 0;
    harness.hooks.passwords = {kLong};
    const CommentResult r = ReadComment("t.qor");
    EXPECT_TRUE(r.read) << int(version);
    EXPECT_EQ(r.text, Script()) << int(version);
    EXPECT_EQ(r.status, 0) << int(version);
  }
  EXPECT_EQ(harness.log.lineCount(), 0);

  SaveBytes(EncryptHeaders(plain.bytes, "hp"), "t.qor");
  CommentResult r;
  // Typed wrong, then right: asked again before the comment is read.
  gRun.password[0] = 0;
  harness.hooks.passwords = {"nope", "hp"};
  r = ReadComment("t.qor");
  EXPECT_TRUE(r.read);
  EXPECT_EQ(r.text, Script());
  EXPECT_TRUE(harness.hooks.passwords.empty());
  // Given wrong (not typed): the header check fails.
  std::snprintf(gRun.password, sizeof gRun.password, "%s", "nope");
  gRun.passwordTyped = false;
  r = ReadComment("t.qor");
  EXPECT_FALSE(r.read);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.status, kExitCrc);
  EXPECT_TRUE(harness.log.contains("CRC failed in the encrypted file t.qor (wrong password ?)"));
  EXPECT_FALSE(harness.log.contains("nope"));
}

// What qorpack writes into an installer comes back unchanged.
TEST_F(CommentTest, CommentsFromTheWriter) {
  const struct {
    Bytes stored;
    bool utf16;
    std::string text;
  } cases[] = {
      {ToBytes("Title=Writer\r\nSilent=1"), false, "Title=Writer\r\nSilent=1"},
      {Bytes{'a', 0, 0xE9, 0}, true, "a\xC3\xA9"},
  };
  for (const auto& c : cases) {
    {
      WriterSettings s;
      s.archive = box.root / "w.qor";
      ArchiveWriter w(s, nullptr);
      ASSERT_TRUE(w.begin());
      ASSERT_TRUE(w.addComment(c.stored, c.utf16));
      ASSERT_TRUE(w.finish());
    }
    const CommentResult r = ReadComment("w.qor");
    EXPECT_TRUE(r.read);
    EXPECT_EQ(r.text, c.text);
  }
}

}  // namespace

namespace {

// A long script in a small-volume set: the comment's data goes on in the next volumes, and each
// part's packed CRC follows the comment's own header.
TEST_F(CommentTest, CommentSplitOverVolumes) {
  const std::string script = Script();
  std::vector<std::filesystem::path> volumes;
  {
    WriterSettings s;
    s.archive = box.root / "set.qor";
    s.volumeSize = 800;
    ArchiveWriter w(s, nullptr);
    ASSERT_TRUE(w.begin());
    ASSERT_TRUE(w.addComment(ToBytes(script), false));
    ASSERT_TRUE(w.finish());
    volumes = w.volumes();
  }
  ASSERT_GE(volumes.size(), 3u);
  CommentResult r = ReadComment("set.qor");
  EXPECT_TRUE(r.read);
  EXPECT_EQ(r.text, script);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(harness.log.errorLines(), 0);

  // A damaged middle part: its packed CRC is reported and the whole text fails its CRC.
  Bytes middle = ToBytes(ReadText(volumes[1]));
  middle[middle.size() - 40] ^= 1;
  SaveBytes(middle, volumes[1]);
  r = ReadComment("set.qor");
  EXPECT_FALSE(r.read);
  EXPECT_EQ(r.status, kExitCrc);
  EXPECT_TRUE(harness.log.contains("Packed data CRC failed in CMT"));
}

}  // namespace
