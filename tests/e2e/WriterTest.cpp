// The writer's blocks read back through the module's own reader: sizes at and beyond 4 GiB
// without writing 4 GiB, both wide-name forms, sub-second times and volume names.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "archive/ArchiveReader.h"
#include "extract/Comment.h"
#include "tools/lib/archive/ArchiveWriter.h"
#include "tools/lib/archive/BlockEncoding.h"
#include "tools/lib/archive/IncompressibleProbe.h"
#include "tools/lib/archive/VolumeNames.h"
#include "ScriptText.h"
#include "crypt/Crc32.h"
#include "extract/ExtractSettings.h"
#include "tools/lib/lz/LzEncoder.h"
#include "platform/Charset.h"
#include "tools/lib/ppm/PpmEncoder.h"
#include "report/ExitStatus.h"

namespace fs = std::filesystem;

namespace {

// Only a name is reserved here, from the process id and a counter, so test processes running side
// by side and several objects in one test do not collide. The tests declare it before the writer
// or reader, which are therefore destroyed first and have let go of the file when it is removed.
// Removing a file that was never made is no error.
struct TempFile {
  fs::path path = fs::temp_directory_path() / ("qor-writer-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(counter++) + ".qor");
  ~TempFile() { fs::remove(path); }
  static inline int counter = 0;
};

// An archive holding just this entry header (its data is never read).
void WriteHeaderOnlyArchive(const fs::path& p, const EntryHeaderFields& fields) {
  // The order is the one the reader expects: marker, archive header, entry header. Nothing
  // follows, so a reader may take the header from such a file but must not go on to the data.
  std::vector<uint8_t> bytes(kArchiveMarker, kArchiveMarker + kArchiveMarkerSize);
  const auto archiveHeader = EncodeArchiveHeader(0);
  bytes.insert(bytes.end(), archiveHeader.begin(), archiveHeader.end());
  std::vector<uint8_t> entry;
  // A failed ASSERT returns from this helper only. The caller runs on and then fails in ReadBack,
  // because the file was never written.
  ASSERT_TRUE(EncodeEntryHeader(fields, entry));
  bytes.insert(bytes.end(), entry.begin(), entry.end());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// Reads the first entry back; false when the reader rejects it.
bool ReadBack(const fs::path& p, ArchiveReader& reader) {
  // openChecked has to succeed before a block can be read. The block that follows must also be a
  // file entry with an intact header, so an archive that starts with a comment is not accepted
  // here.
  if (!reader.openChecked(p.c_str())) return false;
  return reader.readNextBlock() != 0 && reader.blockType == kBlockFile && !reader.brokenHeader;
}

// The fixed time has an odd second and a sub-second part, so each header built from it carries
// more than a DOS time can hold.
EntryInfo File(std::u16string name, uint64_t size) {
  EntryInfo e;
  e.name = std::move(name);
  e.size = size;
  e.attributes = 0x20;
  e.modified = LocalTime{2024, 2, 29, 13, 37, 41, 1234567};
  return e;
}

// Copies up to the first zero unit, so the name must be terminated.
std::u16string WideOf(const WideChar* w) { return std::u16string(reinterpret_cast<const char16_t*>(w)); }

class WriterTest : public ::testing::Test {
protected:
  // Runs before each test, so the tables are filled before a header is encoded, read back or
  // checked with Crc32Update.
  void SetUp() override {
    BuildCrc32Table();
    BuildLeadByteTable();
  }
};

TEST_F(WriterTest, EmptyArchiveHeaderMatchesTheKnownBytes) {
  // The 0x0D in the middle equals the length of the whole header, 13 bytes.
  const std::vector<uint8_t> expected = {0xCF, 0x90, 0x73, 0, 0, 0x0D, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(EncodeArchiveHeader(0), expected);
}

// Builds a header for each size pair, writes it without data and compares what the reader makes of
// it. This way sizes of several GiB cost only a few bytes on disk.
TEST_F(WriterTest, SizesFromAllOnesUpTakeTheHighWords) {
  struct Case {
    uint64_t unpacked, packed;
    bool large;
  };
  // The border lies one below 2^32: 0xFFFFFFFE still fits the low word, 0xFFFFFFFF already needs
  // the high one. In the last row 5 GiB is 0x140000000, so the high word is 1 and the low word
  // 0x40000000, while the packed 3 GiB is 0xC0000000 with a high word of 0.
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
    // The builder is given only the unpacked size, so the packed one is filled in afterwards. The
    // choice of large sizes has been made by then, and no row has a packed size above its unpacked
    // one.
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
  // The largeSizes field is left at its default here, which is what makes the encoder refuse.
  f.unpackedSize = 0xFFFFFFFFull;
  std::vector<uint8_t> out;
  EXPECT_FALSE(EncodeEntryHeader(f, out));
}

TEST_F(WriterTest, WideNamesSurviveBothForms) {
  // The list runs from pure ASCII over one script and mixed scripts to a surrogate pair, D83D DE00
  // for U+1F600, which has to come back as two units. The 1000 equal characters stay just below
  // the reader's limit and give the compact form a long run.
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
      // An ASCII name is complete in the narrow field, so it must not carry the wide flag and is
      // compared there. Each other name is compared through the wide field, whichever form it was
      // stored in.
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
  // 1024 characters are one more than fits, and the builder has to fail instead of cutting the
  // name.
  EXPECT_FALSE(ArchiveWriter::BuildEntryHeader(File(std::u16string(1024, u'x'), 0),
                                               WideNameForm::kUtf8, kMethodStored, kVersionLz29, 0,
                                               false, f, error));
}

TEST_F(WriterTest, ModificationTimesKeepOddSecondsAndSubSeconds) {
  // Sub-seconds count 100 ns ticks, so 9999999 is the last one before the next second. How many
  // bytes they take depends on trailing zero bytes: 1234567 is 0x12D687 and needs three, 0x123400
  // two, 0x120000 one. The years 1980 and 2107 are the ends of the seven-bit DOS year, 1980 + 127.
  // DOS time counts seconds in twos, so 41 and 59 show whether the odd second is kept separately.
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

// The writer names a real set; the reader, from each volume's name, must find the next one the
// writer wrote. Names without a number and numbers in folder names are where the two parted.
TEST_F(WriterTest, VolumeNamesAgreeWithTheReader) {
  // A numbered set counts on from a number the name already has, so set7 is followed by set8, and
  // otherwise gets .part1. Of part3of5 only the 3 moves. An .exe name belongs to the first volume
  // alone; the later ones end in .q00 or .qor.
  const struct {
    const char* archive;
    bool numbered;
    std::vector<const char*> volumes;  // the first three, relative to the set's folder
  } sets[] = {
      {"setup.qor", false, {"setup.qor", "setup.q00", "setup.q01"}},
      {"setup.exe", false, {"setup.exe", "setup.q00", "setup.q01"}},
      {"noext", false, {"noext", "noext.q00", "noext.q01"}},
      {"dir.v1/x.qor", false, {"dir.v1/x.qor", "dir.v1/x.q00", "dir.v1/x.q01"}},
      {"setup.qor", true, {"setup.part1.qor", "setup.part2.qor", "setup.part3.qor"}},
      {"setup.exe", true, {"setup.part1.exe", "setup.part2.qor", "setup.part3.qor"}},
      {"noext", true, {"noext.part1", "noext.part2", "noext.part3"}},
      {"dir.v1/x.qor", true, {"dir.v1/x.part1.qor", "dir.v1/x.part2.qor", "dir.v1/x.part3.qor"}},
      {"v2/set7.qor", true, {"v2/set7.qor", "v2/set8.qor", "v2/set9.qor"}},
      {"data.part3of5.qor", true, {"data.part3of5.qor", "data.part4of5.qor", "data.part5of5.qor"}},
  };
  // A fixed seed gives the same bytes on each run.
  std::mt19937 random(7);
  std::vector<uint8_t> noise(4000);
  for (uint8_t& b : noise) b = uint8_t(random());
  for (const auto& set : sets) {
    // All sets share this one folder name within a process, so it is emptied before each set;
    // files of the previous one would otherwise mix with the new volumes.
    const fs::path root = fs::temp_directory_path() / ("qor-names-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // These are the folders that some of the archive names above lie in.
    fs::create_directories(root / "dir.v1");
    fs::create_directories(root / "v2");
    WriterSettings settings;
    settings.archive = root / set.archive;
    // With no encoder the 4000 bytes are stored as they are. Three volumes of 1200 bytes hold at
    // most 3600, so at least four are written, one more than the table names.
    settings.volumeSize = 1200;
    settings.numberedVolumes = set.numbered;
    ArchiveWriter writer(settings, nullptr);
    MemorySource source(noise.data(), noise.size());
    ASSERT_TRUE(writer.begin() && writer.addEntry(File(u"noise.bin", noise.size()), &source) && writer.finish())
        << set.archive << ": " << writer.error();
    const std::vector<fs::path>& written = writer.volumes();
    ASSERT_GE(written.size(), 4u) << set.archive;
    for (size_t i = 0; i < set.volumes.size(); ++i)
      EXPECT_EQ(fs::relative(written[i], root).generic_string(), set.volumes[i]) << set.archive;
    // Each step starts from the name the writer really used, not from the reader's last answer, so
    // one wrong name does not spoil the checks after it. The last volume has no successor and is
    // left out.
    for (size_t i = 0; i + 1 < written.size(); ++i) {
      char name[kNameBufferSize];
      std::snprintf(name, sizeof name, "%s", written[i].c_str());
      // The name is changed in place, hence the copy in a buffer of the reader's size. The second
      // argument selects the .q00 style and is the opposite of the writer's setting.
      ArchiveReader::nextVolumeName(name, !set.numbered);
      EXPECT_EQ(name, written[i + 1].string()) << set.archive << " volume " << i + 1;
    }
    fs::remove_all(root);
  }
  EXPECT_EQ(FirstNumberedVolumeName("out/setup.exe"), "out/setup.part1.exe");
  // A name that already ends in a number is its own first volume and stays unchanged.
  EXPECT_EQ(FirstNumberedVolumeName("set2.qor"), "set2.qor");
}

// Counts bytes instead of keeping them, so an entry of any size can be fed.
class ZeroSource final : public EntrySource {
public:
  explicit ZeroSource(uint64_t size) : left_(size) {}
  int64_t read(uint8_t* buffer, size_t size) override {
    // The minimum is taken in 64 bits, so a size above 4 GiB is not cut before the comparison.
    // With 10 bytes left and a large buffer the first call returns 10 and the next returns 0,
    // which marks the end.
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
    // The inner scope destroys the writer before the files are looked for, so whatever its
    // destructor does has been done by then.
    WriterSettings s;
    s.archive = t.path;
    ArchiveWriter w(s, nullptr);
    ASSERT_TRUE(w.begin());
    ZeroSource source(10);  // the scan said 20 bytes
    // The entry promises 20 bytes but the source ends after 10. The writer must report this as a
    // read failure, since the size it was given no longer holds.
    EXPECT_FALSE(w.addEntry(File(u"f", 20), &source));
    EXPECT_EQ(w.failure(), WriteFailure::kRead);
  }
  EXPECT_TRUE(fs::directory_iterator(t.path.parent_path()) != fs::directory_iterator());
  // Neither the final name nor the partial one may be left behind.
  EXPECT_FALSE(fs::exists(t.path));
  EXPECT_FALSE(fs::exists(fs::path(t.path.string() + ".qorpack-partial")));
}

// Takes each script through preparation, writing and reading, and compares the raw bytes in the
// archive, not only the decoded text.
TEST_F(WriterTest, ScriptIsTheCommentEntryBeforeTheFirstFile) {
  struct Case {
    std::vector<uint8_t> file;
    std::vector<uint8_t> stored;
    bool utf16;
    bool forceUtf16 = false;
  };
  // The bytes C3 A9 decode to U+00E9, stored low byte first as E9 00. The byte-order mark FF FE
  // tells the encoding of the input and is not stored either.
  const Case cases[] = {
      {{'T', 'i', 't', 'l', 'e', '=', 'x'}, {'T', 'i', 't', 'l', 'e', '=', 'x'}, false},
      // UTF-8 beyond ASCII and its byte-order mark become UTF-16 without a mark.
      {{0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9}, {'a', 0, 0xE9, 0}, true},
      {{0xFF, 0xFE, 'H', 0, 'i', 0}, {'H', 0, 'i', 0}, true},
      // Asked for: plain ASCII as UTF-16 too.
      {{'T', '=', 'x'}, {'T', 0, '=', 0, 'x', 0}, true, true},
  };
  for (const Case& c : cases) {
    TempFile t;
    const ScriptText script = PrepareScript(c.file, c.forceUtf16);
    EXPECT_TRUE(script.valid);
    EXPECT_EQ(script.bytes, c.stored);
    EXPECT_EQ(script.utf16, c.utf16);
    {
      WriterSettings s;
      s.archive = t.path;
      ArchiveWriter w(s, nullptr);
      ASSERT_TRUE(w.begin());
      // The comment has to be added between begin and the first entry to land in front of the
      // files.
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
    // The search has read the header, and nextBlockPos lies just behind the entry's data. Going
    // back by the packed size therefore gives the first data byte; since the comment is stored,
    // these bytes are the script itself.
    reader.seek(int64_t(reader.nextBlockPos - e.fullPackedSize), SeekOrigin::Begin);
    ASSERT_EQ(reader.read(bytes.data(), uint32_t(bytes.size())), int32_t(bytes.size()));
    EXPECT_EQ(bytes, c.stored);
    // Crc32Update neither sets the start value nor inverts the result, so both are done by the
    // caller.
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, bytes.data(), bytes.size()), e.dataCrc);
  }
}


// Text that is not UTF-8 cannot be turned into UTF-16 on request, and says so.
TEST_F(WriterTest, ForcedUtf16NeedsUtf8Text) {
  // 0xE9 opens a three-byte UTF-8 sequence, but 'b' cannot continue it. Without the request for
  // UTF-16 the same bytes are accepted.
  EXPECT_FALSE(PrepareScript({'a', 0xE9, 'b'}, true).valid);
  EXPECT_TRUE(PrepareScript({'a', 0xE9, 'b'}, false).valid);
}

// A Text or License block the installer would cut is named with its size; what just fits, a
// Text= line and other keywords' blocks pass. The limit counts the module's own form of the
// block (CR LF line ends, trailing spaces dropped), in any of the script's encodings.
TEST_F(WriterTest, OversizedBlocksAreFound) {
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // Puts the FF FE mark in front and a zero byte behind each character, which is enough for ASCII
  // input.
  auto utf16 = [](const std::string& ascii) {
    std::vector<uint8_t> out = {0xFF, 0xFE};
    for (char c : ascii) {
      out.push_back(uint8_t(c));
      out.push_back(0);
    }
    return out;
  };
  // 63 lines of 1038 characters (and trailing spaces) and one of 13: 65535 bytes of block.
  auto body = [](size_t last) {
    // Each long line counts 1038 + 2 bytes, its three spaces dropped and its line end taken as CR
    // LF, and 63 of them make 65520. A last line of 13 adds 15 and gives 65535; one of 14 gives
    // 65536. The lines with the braces do not count.
    std::string b = "{\n";
    for (int i = 0; i < 63; i++) b += std::string(1038, 'x') + "   \n";
    return b + std::string(last, 'x') + "\n}\n";
  };
  const std::string fits = "License=L\n" + body(13);
  // The keyword line takes five characters, so over.substr(5) is the bare block, ready to be put
  // behind another keyword.
  const std::string over = "Text\n" + body(14);
  struct Case {
    std::vector<uint8_t> file;
    std::string found;
  } cases[] = {
      {bytes(fits), ""},
      {bytes(over), "the Text block of line 1 is 65536 bytes; the installer shows at most 65535"},
      {bytes("Title=T\r\n" + over), "the Text block of line 2 is 65536 bytes"},
      {bytes("\xEF\xBB\xBF" "license\n" + over.substr(5)), "the License block of line 1 is 65536 bytes"},
      {utf16("Path=x\r\n" + over), "the Text block of line 2 is 65536 bytes"},
      {bytes("Text=" + std::string(70000, 'a') + "\n"), ""},
      {bytes("Delete\n" + over.substr(5)), ""},
  };
  for (const Case& c : cases) {
    const std::string found = OversizedBlock(c.file);
    // An empty expectation needs its own comparison: as a prefix of length zero it would match any
    // message.
    if (c.found.empty())
      EXPECT_EQ(found, "");
    else
      EXPECT_EQ(found.substr(0, c.found.size()), c.found);
  }
}

// What one reading of the script gives. The header keeps its default values when no comment entry
// is found.
struct ReadBackComment {
  bool read = false;
  std::string text;
  int status = 0;
  EntryHeader header;
};

// Opens the archive the way the installer does and reads its script.
ReadBackComment ReadComment(const fs::path& p, const char* password) {
  // The exit status is global, so a code left by an earlier reading would otherwise be taken for
  // this one's.
  gExitStatus.Reset();
  ExtractSettings settings;
  if (password) std::snprintf(settings.password, sizeof settings.password, "%s", password);
  ArchiveReader reader(settings.password);
  ReadBackComment r;
  if (reader.openChecked(p.c_str())) {
    GrowArray<uint8_t> text;
    r.read = ReadArchiveComment(reader, text);
    r.text.assign(reinterpret_cast<const char*>(text.data()), text.size());
    // Reading the comment has moved the position past its header. Going back to the first block
    // behind the archive header lets the search find the entry again and copy its fields.
    reader.seek(int64_t(reader.archiveOffset) + int64_t(kArchiveMarkerSize) + reader.archiveHeader.headerSize,
                SeekOrigin::Begin);
    if (reader.findServiceEntry(kServiceComment)) r.header = reader.serviceEntry;
  }
  r.status = gExitStatus.code;
  return r;
}

// The script as the writer stores it, packed or not, narrow or UTF-16, under each kind of
// encryption, comes back through the module's own comment reader; a script that packing does
// not shrink is stored.
TEST_F(WriterTest, ScriptsPackedStoredAndEncryptedReadBack) {
  std::string script;
  // Only seven different lines occur, repeated over sixty, so either packer has something to
  // shrink.
  for (int i = 0; i < 60; i++) script += "Shortcut=D, \"tool" + std::to_string(i % 7) + ".exe\", , , \"Tools\"\r\n";
  const std::string shortScript = "T=1";
  enum class Pack { kStore, kLz, kPpm };
  enum class Crypt { kNone, kData, kHeaders };
  const struct {
    const char* what;
    Pack pack;
    bool utf16;
    // A reference, so the strings above must outlive the table.
    const std::string& text;
    Crypt crypt;
    bool packed;     // the comment's method is a compressed one
    bool encrypted;  // its data is
  } cases[] = {
      {"stored", Pack::kStore, false, script, Crypt::kNone, false, false},
      {"stored UTF-16", Pack::kStore, true, script, Crypt::kNone, false, false},
      {"lz", Pack::kLz, false, script, Crypt::kNone, true, false},
      {"lz UTF-16", Pack::kLz, true, script, Crypt::kNone, true, false},
      {"ppm", Pack::kPpm, false, script, Crypt::kNone, true, false},
      {"ppm UTF-16", Pack::kPpm, true, script, Crypt::kNone, true, false},
      {"too short to shrink", Pack::kLz, false, shortScript, Crypt::kNone, false, false},
      // Encrypted file data alone: the installer reads its script before any password.
      {"lz, data encrypted", Pack::kLz, false, script, Crypt::kData, true, false},
      {"lz UTF-16, headers encrypted", Pack::kLz, true, script, Crypt::kHeaders, true, true},
      {"stored, headers encrypted", Pack::kStore, false, script, Crypt::kHeaders, false, true},
  };
  const char* const kPassword = "script-pw";
  for (const auto& c : cases) {
    TempFile t;
    LzEncoder lz(3);
    PpmEncoder ppm(PpmParamsForLevel(3), 3);
    // The casts give both pointers the common base type that the conditional needs. A null encoder
    // makes the writer store.
    EntryEncoder* encoder = c.pack == Pack::kLz ? static_cast<EntryEncoder*>(&lz)
                            : c.pack == Pack::kPpm ? static_cast<EntryEncoder*>(&ppm)
                                                   : nullptr;
    const ScriptText prepared =
        PrepareScript(std::vector<uint8_t>(c.text.begin(), c.text.end()), c.utf16);
    {
      WriterSettings s;
      s.archive = t.path;
      // kData sets the password but leaves the headers open, while kHeaders sets both.
      if (c.crypt != Crypt::kNone) s.password = kPassword;
      s.encryptHeaders = c.crypt == Crypt::kHeaders;
      ArchiveWriter w(s, encoder);
      ASSERT_TRUE(w.begin()) << c.what;
      ASSERT_TRUE(w.addComment(prepared.bytes, prepared.utf16)) << c.what;
      ZeroSource data(100);
      ASSERT_TRUE(w.addEntry(File(u"f.bin", 100), &data)) << c.what;
      ASSERT_TRUE(w.finish()) << w.error();
    }
    // The password is passed only for encrypted headers. In the kData case the script has to come
    // back without one.
    const ReadBackComment r = ReadComment(t.path, c.crypt == Crypt::kHeaders ? kPassword : nullptr);
    EXPECT_TRUE(r.read) << c.what;
    // The comment reader hands back narrow text for UTF-16 scripts too, so one comparison serves
    // both.
    EXPECT_EQ(r.text, c.text) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.header.method != kMethodStored, c.packed) << c.what;
    EXPECT_EQ(r.header.hasFlag(kEntFlagSolid), false) << c.what;
    EXPECT_EQ(r.header.hasFlag(kEntFlagEncrypted), c.encrypted) << c.what;
    EXPECT_EQ((r.header.attributes & kServiceFlagUnicodeComment) != 0, c.utf16) << c.what;
    // The measure is the prepared script, which as UTF-16 has twice the bytes of the ASCII text.
    if (c.packed) EXPECT_LT(r.header.fullPackedSize, prepared.bytes.size()) << c.what;
    // Behind encrypted headers the script is not in the file as it is.
    if (c.crypt == Crypt::kHeaders) {
      std::ifstream in(t.path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(bytes.find("Shortcut"), std::string::npos) << c.what;
    }
  }
}

// Takes the top byte of each draw. The same seed gives the same bytes, and different seeds give
// chunks that do not repeat each other.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  for (auto& x : b) x = uint8_t(rng() >> 24);
  return b;
}

// The numbers start over after 977 lines, or 17476 bytes, so 1 MiB holds the same stretch about
// sixty times. The final resize may cut the last line short.
std::vector<uint8_t> Lines(size_t n) {
  std::string t;
  for (int i = 0; t.size() < n; i++) t += "line " + std::to_string(i % 977) + " of a log\n";
  t.resize(n);
  return std::vector<uint8_t>(t.begin(), t.end());
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(WriterTest, ProbeTellsNoiseFromDataWorthPacking) {
  const auto noise = Noise(1 << 20, 1);
  // Two copies of these 512 KiB fill one chunk of 1 MiB, so the repeat lies half a chunk back.
  const std::vector<uint8_t> half(noise.begin(), noise.begin() + (1 << 19));
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<bool> incompressible;
  };
  const Case cases[] = {
      {"noise", {noise, Noise(1 << 20, 2)}, {true, true}},
      {"text", {Lines(1 << 20)}, {false}},
      {"noise repeated within the chunk", {Join({half, half})}, {false}},
      {"noise repeated in the next chunk", {noise, noise}, {true, false}},
      {"too short to judge", {Noise(1000, 3)}, {false}},
      // Noise over a small alphabet: no repeats, but its statistics pack.
      {"noise of sixteen values", {[] { auto b = Noise(1 << 20, 4); for (auto& x : b) x &= 0x0F; return b; }()}, {false}},
  };
  IncompressibleProbe probe;
  for (const Case& c : cases) {
    // The probe remembers chunks it has seen, which is why the same noise is judged differently
    // the second time. Without the reset, the noise of the first row could count as a repeat when
    // a later row starts with it.
    probe.reset();
    for (size_t i = 0; i < c.chunks.size(); i++)
      EXPECT_EQ(probe.looksIncompressible(c.chunks[i].data(), c.chunks[i].size()), c.incompressible[i])
          << c.what << ", chunk " << i;
  }
}

// Noise is stored without being packed first; an entry whose noise gives way to data worth
// packing is packed after all, from its start. The headers carry the right CRC either way.
TEST_F(WriterTest, NoiseIsStoredAndDataAfterItStillPacked) {
  const auto noise = Noise(3 << 20, 5);
  const std::vector<uint8_t> firstMb(noise.begin(), noise.begin() + (1 << 20));
  // Each row is 3 MiB long, and the two packed ones open with the same 1 MiB of noise. The choice
  // to store must therefore be taken back once later data turns out to pack.
  const struct {
    const char* what;
    std::vector<uint8_t> data;
    bool stored;
  } cases[] = {
      {"noise", noise, true},
      {"noise, then text", Join({firstMb, Lines(2 << 20)}), false},
      {"noise, then the same noise", Join({firstMb, firstMb, firstMb}), false},
  };
  for (const auto& c : cases) {
    TempFile t;
    LzEncoder lz(1);
    {
      WriterSettings s;
      s.archive = t.path;
      ArchiveWriter w(s, &lz);
      ASSERT_TRUE(w.begin());
      MemorySource data(c.data.data(), c.data.size());
      ASSERT_TRUE(w.addEntry(File(u"f.bin", c.data.size()), &data)) << c.what;
      ASSERT_TRUE(w.finish()) << w.error();
    }
    ArchiveReader reader;
    ASSERT_TRUE(ReadBack(t.path, reader)) << c.what;
    EXPECT_EQ(reader.fileEntry.method == kMethodStored, c.stored) << c.what;
    // The CRC covers the whole input once, however the writer came to its method; bytes counted
    // twice or left out after a new start would show here.
    EXPECT_EQ(reader.fileEntry.dataCrc, Crc32Update(0xFFFFFFFFu, c.data.data(), c.data.size()) ^ 0xFFFFFFFFu)
        << c.what;
    // The limit is 2.25 of 3 MiB. The opening noise takes about 1 MiB even when packed, so the
    // other 2 MiB have to shrink to roughly 1.25.
    if (!c.stored) EXPECT_LT(reader.fileEntry.fullPackedSize, c.data.size() * 3 / 4) << c.what;
  }
}

}  // namespace
