// The writer's blocks read back through the module's own reader: sizes at and beyond 4 GiB
// without writing 4 GiB, both wide-name forms, sub-second times and volume names.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "archive/ArchiveReader.h"
#include "archive/ArchiveWriter.h"
#include "archive/BlockEncoding.h"
#include "archive/VolumeNames.h"
#include "ScriptText.h"
#include "crypt/Crc32.h"
#include "platform/Charset.h"

namespace fs = std::filesystem;

namespace {

struct TempFile {
  fs::path path = fs::temp_directory_path() / ("qor-writer-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(counter++) + ".qor");
  ~TempFile() { fs::remove(path); }
  static inline int counter = 0;
};

// An archive holding just this entry header (its data is never read).
void WriteHeaderOnlyArchive(const fs::path& p, const EntryHeaderFields& fields) {
  std::vector<uint8_t> bytes(kArchiveMarker, kArchiveMarker + kArchiveMarkerSize);
  const auto archiveHeader = EncodeArchiveHeader(0);
  bytes.insert(bytes.end(), archiveHeader.begin(), archiveHeader.end());
  std::vector<uint8_t> entry;
  ASSERT_TRUE(EncodeEntryHeader(fields, entry));
  bytes.insert(bytes.end(), entry.begin(), entry.end());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// Reads the first entry back; false when the reader rejects it.
bool ReadBack(const fs::path& p, ArchiveReader& reader) {
  if (!reader.openChecked(p.c_str())) return false;
  return reader.readNextBlock() != 0 && reader.blockType == kBlockFile && !reader.brokenHeader;
}

EntryInfo File(std::u16string name, uint64_t size) {
  EntryInfo e;
  e.name = std::move(name);
  e.size = size;
  e.attributes = 0x20;
  e.modified = LocalTime{2024, 2, 29, 13, 37, 41, 1234567};
  return e;
}

std::u16string WideOf(const WideChar* w) { return std::u16string(reinterpret_cast<const char16_t*>(w)); }

class WriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    BuildCrc32Table();
    BuildLeadByteTable();
  }
};

TEST_F(WriterTest, EmptyArchiveHeaderMatchesTheKnownBytes) {
  const std::vector<uint8_t> expected = {0xCF, 0x90, 0x73, 0, 0, 0x0D, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(EncodeArchiveHeader(0), expected);
}

TEST_F(WriterTest, SizesFromAllOnesUpTakeTheHighWords) {
  struct Case {
    uint64_t unpacked, packed;
    bool large;
  };
  const Case cases[] = {
      {0xFFFFFFFEull, 0xFFFFFFFEull, false},
      // All ones in the low word alone would read as "size unknown".
      {0xFFFFFFFFull, 0xFFFFFFFFull, true},
      {0x100000000ull, 0x100000000ull, true},
      {5ull << 30, 3ull << 30, true},
  };
  for (const Case& c : cases) {
    EntryHeaderFields f;
    std::string error;
    ASSERT_TRUE(ArchiveWriter::BuildEntryHeader(File(u"big.bin", c.unpacked), WideNameForm::kCompact,
                                                kMethodStored, kVersionLz29, 0,
                                                NeedsLargeSizes(c.unpacked), f, error));
    EXPECT_EQ(f.largeSizes, c.large);
    f.packedSize = c.packed;
    TempFile t;
    WriteHeaderOnlyArchive(t.path, f);
    ArchiveReader reader;
    ASSERT_TRUE(ReadBack(t.path, reader)) << c.unpacked;
    EXPECT_EQ(reader.fileEntry.fullUnpackedSize, c.unpacked);
    EXPECT_EQ(reader.fileEntry.fullPackedSize, c.packed);
    EXPECT_EQ(reader.fileEntry.hasFlag(kEntFlagLargeSizes), c.large);
  }
  // Without the high words a size that needs them is refused rather than cut.
  EntryHeaderFields f;
  f.unpackedSize = 0xFFFFFFFFull;
  std::vector<uint8_t> out;
  EXPECT_FALSE(EncodeEntryHeader(f, out));
}

TEST_F(WriterTest, WideNamesSurviveBothForms) {
  const std::u16string names[] = {
      u"plain\\ascii.txt", u"caf\u00e9.txt", u"\u65e5\u672c\u8a9e\\\u30d5\u30a1\u30a4\u30eb.txt",
      u"mixed \u0416\u0436 and \u4e2d \u00fc.txt", u"emoji \xD83D\xDE00.txt",
      std::u16string(1000, u'\u0436'),
  };
  for (WideNameForm form : {WideNameForm::kUtf8, WideNameForm::kCompact}) {
    for (const auto& name : names) {
      EntryHeaderFields f;
      std::string error;
      ASSERT_TRUE(ArchiveWriter::BuildEntryHeader(File(name, 3), form, kMethodStored, kVersionLz29,
                                                  0, false, f, error))
          << error;
      TempFile t;
      WriteHeaderOnlyArchive(t.path, f);
      ArchiveReader reader;
      ASSERT_TRUE(ReadBack(t.path, reader));
      const bool ascii = name == u"plain\\ascii.txt";
      EXPECT_EQ(reader.fileEntry.hasFlag(kEntFlagWideName), !ascii);
      if (ascii) {
        EXPECT_STREQ(reader.fileEntry.name, "plain\\ascii.txt");
      } else {
        EXPECT_EQ(WideOf(reader.fileEntry.wideName), name) << int(form);
      }
    }
  }
  // Readers keep 1023 characters and a terminator.
  EntryHeaderFields f;
  std::string error;
  EXPECT_FALSE(ArchiveWriter::BuildEntryHeader(File(std::u16string(1024, u'x'), 0),
                                               WideNameForm::kUtf8, kMethodStored, kVersionLz29, 0,
                                               false, f, error));
}

TEST_F(WriterTest, ModificationTimesKeepOddSecondsAndSubSeconds) {
  const LocalTime times[] = {
      {2024, 2, 29, 13, 37, 41, 1234567},  // three sub-second bytes
      {1999, 12, 31, 23, 59, 59, 0x120000},  // one byte
      {2010, 6, 15, 8, 0, 2, 0x123400},      // two bytes
      {1980, 1, 1, 0, 0, 0, 0},
      {2107, 12, 31, 23, 59, 59, 9999999},
  };
  for (const LocalTime& lt : times) {
    EntryInfo e = File(u"t.txt", 1);
    e.modified = lt;
    EntryHeaderFields f;
    std::string error;
    ASSERT_TRUE(ArchiveWriter::BuildEntryHeader(e, WideNameForm::kCompact, kMethodStored,
                                                kVersionLz29, 0, false, f, error));
    TempFile t;
    WriteHeaderOnlyArchive(t.path, f);
    ArchiveReader reader;
    ASSERT_TRUE(ReadBack(t.path, reader));
    const TimeFields& m = reader.fileEntry.modificationTime;
    EXPECT_EQ(m.year, lt.year);
    EXPECT_EQ(m.month, lt.month);
    EXPECT_EQ(m.day, lt.day);
    EXPECT_EQ(m.hour, lt.hour);
    EXPECT_EQ(m.minute, lt.minute);
    EXPECT_EQ(m.second, lt.second);
    EXPECT_EQ(uint32_t(m.subSecond), lt.subSecond);
  }
  // Outside the DOS range the time is clamped, never wrapped into another century.
  EXPECT_EQ(EncodeModificationTime(LocalTime{1970, 1, 1, 0, 0, 0, 5}).dos, (1u << 21) | (1u << 16));
}

TEST_F(WriterTest, VolumeNamesAgreeWithTheReader) {
  const std::pair<const char*, bool> names[] = {
      {"setup.exe", true},        {"setup.q00", true},      {"setup.q99", true},
      {"a.qor", true},            {"noext", true},          {"dir.v1/x.q09", true},
      {"setup.part1.exe", false}, {"setup.part9.qor", false}, {"data.part3of5.qor", false},
      {"x.part99.qor", false},    {"archive.part1.qor", false},
  };
  for (const auto& [name, ext] : names) {
    char reader[kNameBufferSize];
    std::snprintf(reader, sizeof reader, "%s", name);
    ArchiveReader::nextVolumeName(reader, ext);
    EXPECT_EQ(NextVolumeName(name, ext), reader) << name;
  }
  EXPECT_EQ(NextVolumeName("setup.exe", true), "setup.q00");
  EXPECT_EQ(NextVolumeName("setup.q99", true), "setup.r00");
  EXPECT_EQ(NextVolumeName("data.part3of5.qor", false), "data.part4of5.qor");
  EXPECT_EQ(NextVolumeName("x.part99.qor", false), "x.part100.qor");
  EXPECT_EQ(FirstNumberedVolumeName("out/setup.exe"), "out/setup.part1.exe");
  EXPECT_EQ(FirstNumberedVolumeName("set2.qor"), "set2.qor");
}

// Counts bytes instead of keeping them, so an entry of any size can be fed.
class ZeroSource final : public EntrySource {
public:
  explicit ZeroSource(uint64_t size) : left_(size) {}
  int64_t read(uint8_t* buffer, size_t size) override {
    const size_t n = size_t(std::min<uint64_t>(size, left_));
    std::memset(buffer, 0, n);
    left_ -= n;
    return int64_t(n);
  }

private:
  uint64_t left_;
};

TEST_F(WriterTest, FileThatShrinksWhileReadFailsAndLeavesNothing) {
  TempFile t;
  {
    WriterSettings s;
    s.archive = t.path;
    ArchiveWriter w(s, nullptr);
    ASSERT_TRUE(w.begin());
    ZeroSource source(10);  // the scan said 20 bytes
    EXPECT_FALSE(w.addEntry(File(u"f", 20), &source));
    EXPECT_EQ(w.failure(), WriteFailure::kRead);
  }
  EXPECT_TRUE(fs::directory_iterator(t.path.parent_path()) != fs::directory_iterator());
  EXPECT_FALSE(fs::exists(t.path));
  EXPECT_FALSE(fs::exists(fs::path(t.path.string() + ".qorpack-partial")));
}

TEST_F(WriterTest, ScriptIsTheCommentEntryBeforeTheFirstFile) {
  struct Case {
    std::vector<uint8_t> file;
    std::vector<uint8_t> stored;
    bool utf16;
  };
  const Case cases[] = {
      {{'T', 'i', 't', 'l', 'e', '=', 'x'}, {'T', 'i', 't', 'l', 'e', '=', 'x'}, false},
      // UTF-8 beyond ASCII and its byte-order mark become UTF-16 without a mark.
      {{0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9}, {'a', 0, 0xE9, 0}, true},
      {{0xFF, 0xFE, 'H', 0, 'i', 0}, {'H', 0, 'i', 0}, true},
  };
  for (const Case& c : cases) {
    TempFile t;
    const ScriptText script = PrepareScript(c.file);
    EXPECT_EQ(script.bytes, c.stored);
    EXPECT_EQ(script.utf16, c.utf16);
    {
      WriterSettings s;
      s.archive = t.path;
      ArchiveWriter w(s, nullptr);
      ASSERT_TRUE(w.begin());
      ASSERT_TRUE(w.addComment(script.bytes, script.utf16));
      ZeroSource data(5);
      ASSERT_TRUE(w.addEntry(File(u"f.bin", 5), &data));
      ASSERT_TRUE(w.finish());
    }
    ArchiveReader reader;
    ASSERT_TRUE(reader.openChecked(t.path.c_str()));
    EXPECT_TRUE(reader.hasComment);
    ASSERT_NE(reader.findServiceEntry(kServiceComment), 0u);
    const EntryHeader& e = reader.serviceEntry;
    EXPECT_EQ(reader.headerCrc, e.headerCrc);
    EXPECT_EQ(e.method, kMethodStored);
    EXPECT_EQ((e.attributes & kServiceFlagUnicodeComment) != 0, c.utf16);
    ASSERT_EQ(e.fullUnpackedSize, c.stored.size());
    std::vector<uint8_t> bytes(c.stored.size());
    reader.seek(int64_t(reader.nextBlockPos - e.fullPackedSize), SeekOrigin::Begin);
    ASSERT_EQ(reader.read(bytes.data(), uint32_t(bytes.size())), int32_t(bytes.size()));
    EXPECT_EQ(bytes, c.stored);
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, bytes.data(), bytes.size()), e.dataCrc);
  }
}

}  // namespace
