// Decoding of block headers: fields, names, times, spans and damaged headers.
#include <gtest/gtest.h>

#include "archive/ArchiveReader.h"
#include "Support.h"

namespace {

using namespace fixture;

// Saves the archive, opens it and checks it; the reader then stands before the first block.
class HeaderReaderTest : public ::testing::Test {
protected:
  // The relative name works because the sandbox has made its root the current folder. Each call
  // replaces the reader, so references obtained from an earlier one are dead afterwards.
  ArchiveReader& open(const Archive& a) {
    a.save(box.root / "t.qor");
    reader = std::make_unique<ArchiveReader>();
    EXPECT_TRUE(reader->open("t.qor"));
    EXPECT_TRUE(reader->checkArchive(false));
    return *reader;
  }
  // The first block after the archive header, read.
  const EntryHeader& firstEntry(const Archive& a) {
    // The returned entry lives inside the reader and changes with the next block read.
    ArchiveReader& r = open(a);
    EXPECT_NE(r.readNextBlock(), 0u);
    EXPECT_EQ(r.blockType, kBlockFile);
    return r.fileEntry;
  }

  // Order matters: members are destroyed in reverse, so the reader goes first, then the harness
  // puts the log and hooks back, and the folder is removed last.
  Sandbox box;
  Harness harness;
  std::unique_ptr<ArchiveReader> reader;
};

// The archive header and end block are literal bytes here, so a mistake shared by the encoder and
// the reader cannot hide itself.
TEST_F(HeaderReaderTest, PublishedBlockImagesAreIntact) {
  Archive a;
  // Keeps the marker and drops the header the constructor generated.
  a.bytes.resize(kArchiveMarkerSize);
  a.append({0xCF, 0x90, 0x73, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  a.append({0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00});
  ArchiveReader& r = open(a);
  EXPECT_EQ(r.readNextBlock(), 7u);
  EXPECT_EQ(r.blockType, kBlockEnd);
  // Stored low byte first, as C4 3D.
  EXPECT_EQ(r.headerCrc, 0x3DC4);
  EXPECT_EQ(r.endHeader.flags & kEndFlagNextVolume, 0);
  EXPECT_EQ(harness.log.lineCount(), 0);
}

TEST_F(HeaderReaderTest, EntryFieldsAndSizes) {
  Archive a;
  Entry e;
  e.name = "dir/sub\\file.txt";
  e.data = ToBytes("hello");
  e.host = kHostUnix;
  e.attributes = 0x81A4;
  a.add(e);
  const EntryHeader& h = firstEntry(a);
  EXPECT_STREQ(h.name, "dir\\sub\\file.txt");
  EXPECT_EQ(h.fullPackedSize, 5u);
  EXPECT_EQ(h.fullUnpackedSize, 5u);
  EXPECT_EQ(h.dataCrc, DataCrc(e.data));
  // DOS years count from 1980, so 46 gives 2026; seconds are stored halved, so 10 gives 20.
  EXPECT_EQ(h.modificationTime.year, 2026);
  EXPECT_EQ(h.modificationTime.second, 20);
  EXPECT_EQ(h.creationTime.year, 0);
  reader->convertAttributes();
  EXPECT_EQ(reader->fileEntry.attributes, kEntAttrArchive);
  // The 5 is the packed size of "hello".
  EXPECT_EQ(reader->nextBlockPos, reader->blockPos + reader->fileEntry.headerSize + 5);
}

// An all-ones low half in a header without large sizes marks the size as unknown. The reader
// replaces it with a huge value, 0x7FFFFFFF in the high half and 0 in the low half.
TEST_F(HeaderReaderTest, OpenEndedUnpackedSize) {
  Archive a;
  const size_t at = a.file("x", "");
  StoreU32At(a.bytes, at + kEntUnpackedLow, 0xFFFFFFFFu);
  // Without a fresh check value the header would count as corrupt.
  ResealAt(a.bytes, at);
  const EntryHeader& h = firstEntry(a);
  EXPECT_EQ(h.unpackedLow, 0u);
  EXPECT_EQ(h.unpackedHigh, 0x7FFFFFFFu);
  EXPECT_EQ(h.fullUnpackedSize, uint64_t(0x7FFFFFFF) << 32);
}

TEST_F(HeaderReaderTest, DirectoryRules) {
  Archive a;
  Entry old;  // before version 20 the attribute alone makes a directory
  old.name = "old";
  old.version = 15;
  old.attributes = kEntAttrDirectory;
  a.add(old);
  Entry flagged;  // the flag bits decide regardless of attributes
  flagged.name = "flagged";
  flagged.flags = kEntDirectoryMask;
  flagged.attributes = 0;
  a.add(flagged);
  // Has the default, newer version, so the directory attribute alone no longer makes it a
  // directory.
  Entry plain;
  plain.name = "plain";
  plain.attributes = kEntAttrDirectory;
  a.add(plain);
  ArchiveReader& r = open(a);
  for (bool expected : {true, true, false}) {
    ASSERT_NE(r.readNextBlock(), 0u);
    EXPECT_EQ(r.isDirectory(), expected) << r.fileEntry.name;
    r.seekToNextBlock();
  }
}

// A zero byte in the field separates the narrow name from its compact form. In C0 07 the top two
// bits select a run and 7 + 2 = 9 characters are copied, the length of "setup.exe". The explicit
// string lengths keep the embedded zeros.
TEST_F(HeaderReaderTest, WideNameForms) {
  struct Case {
    std::string field;
    // The reader clears the flag when no wide name results.
    bool wideFlagAfter;
    std::u16string wide;
  } cases[] = {
      {"h\xC3\xA9.txt", true, u"h\u00E9.txt"},                       // no zero byte: UTF-8
      {"plain", true, u"plain"},                                     // ASCII is UTF-8 too
      {std::string("setup.exe\0\x01\xC0\x07", 13), true, u"setup.exe"},  // compact form
      {std::string("abc\0\x00", 5), false, u""},                     // decodes to nothing
  };
  Archive a;
  for (const Case& c : cases) {
    Entry e;
    e.name = c.field;
    e.flags = kEntFlagWideName;
    a.add(e);
  }
  ArchiveReader& r = open(a);
  for (const Case& c : cases) {
    ASSERT_NE(r.readNextBlock(), 0u);
    EXPECT_EQ(r.fileEntry.hasFlag(kEntFlagWideName), c.wideFlagAfter);
    EXPECT_EQ(std::u16string(r.fileEntry.wideName), c.wide);
    r.seekToNextBlock();
  }
  EXPECT_EQ(gExitStatus.code, 0);
}

// The flag word is 0xE800, one hex digit per time from the top. E is 8 for present, 4 for one more
// second and 2 for the count of extra bytes; the following 8 is a creation time without extras,
// and the zero after it leaves the access time unset.
TEST_F(HeaderReaderTest, ExtendedTimes) {
  Archive a;
  Entry e;
  e.name = "t";
  // Modification: odd second and two sub-second bytes; creation: its own DOS time, no extras.
  e.extendedTime = {0x00, 0xE8, 0x12, 0x34};
  // 1980 + 40, month 1, day 2.
  const uint32_t creation = (40u << 25) | (1u << 21) | (2u << 16);
  for (int i = 0; i < 4; ++i) e.extendedTime.push_back(uint8_t(creation >> (8 * i)));
  a.add(e);
  const EntryHeader& h = firstEntry(a);
  EXPECT_EQ(h.modificationTime.second, 21);
  EXPECT_EQ(h.modificationTime.subSecond, 0x341200);  // the bytes given are the top ones
  EXPECT_EQ(h.creationTime.year, 2020);
  EXPECT_EQ(h.creationTime.day, 2);
  EXPECT_EQ(h.accessTime.year, 0);
  EXPECT_EQ(gExitStatus.code, 0);
}

TEST_F(HeaderReaderTest, OtherBlocksAreSkippedByTheirDataSize) {
  Archive a;
  // An unknown type 0x77 with flag 0x8000, which says a 32-bit data size follows the 7-byte
  // prefix: 11 header bytes, then 100 of data.
  Bytes other = {0, 0, 0x77, 0x00, 0x80, 11, 0, 100, 0, 0, 0};
  Reseal(other);
  a.append(other);
  a.append(Bytes(100, 0xEE));
  a.file("after", "x");
  ArchiveReader& r = open(a);
  ASSERT_EQ(r.readNextBlock(), 11u);
  EXPECT_EQ(r.nextBlockPos, r.blockPos + 11 + 100);
  r.seekToNextBlock();
  ASSERT_NE(r.readNextBlock(), 0u);
  EXPECT_STREQ(r.fileEntry.name, "after");
}

TEST_F(HeaderReaderTest, EntryHeaderCrcMismatchIsReportedAndTheBlockKept) {
  Archive a;
  const size_t at = a.file("x.txt", "abc");
  // Damages the stored check value alone, so the fields still decode correctly.
  a.bytes[at] ^= 0xFF;
  const EntryHeader& h = firstEntry(a);
  EXPECT_STREQ(h.name, "x.txt");
  EXPECT_TRUE(reader->brokenHeader);
  EXPECT_TRUE(harness.log.contains("The file \"x.txt\" header is corrupt"));
  EXPECT_EQ(gExitStatus.code, 1);
}

// The verdict and the recorded value differ in range: brokenHeader comes from the decoded fields,
// while headerCrc covers the whole header including the three trailing bytes.
TEST_F(HeaderReaderTest, OldCommentFlagLimitsTheCheckToDecodedFields) {
  Archive a;
  Entry e;
  e.name = "c";
  e.flags = kEntFlagOldComment;
  Bytes h = Archive::Header(e);
  const size_t decoded = h.size();
  h.insert(h.end(), {'o', 'l', 'd'});
  StoreU16At(h, kPrefixHeaderSize, uint16_t(h.size()));
  StoreU16At(h, 0, HeaderCheckValue(h.data(), decoded));  // over the decoded fields only
  a.append(h);
  ArchiveReader& r = open(a);
  ASSERT_NE(r.readNextBlock(), 0u);
  EXPECT_FALSE(r.brokenHeader);
  EXPECT_EQ(r.headerCrc, HeaderCheckValue(h.data(), h.size()));
  // Shows that the two ranges really give different values; otherwise the check above would prove
  // nothing.
  EXPECT_NE(r.headerCrc, HeaderCheckValue(h.data(), decoded));
}

TEST_F(HeaderReaderTest, UnusableHeadersEndTheWalk) {
  struct Case {
    const char* what;
    Bytes block;
    int code;
    const char* line;
  } cases[] = {
      {"size below 7", {0x00, 0x00, 0x74, 0x00, 0x00, 0x05, 0x00}, 3,
       "The file \"???\" header is corrupt"},
      {"truncated prefix", {0x00, 0x00, 0x74}, 3, "The file \"???\" header is corrupt"},
  };
  for (const Case& c : cases) {
    // The harness serves all rows, so without the reset and the clear a row could pass on the
    // previous row's code and message.
    gExitStatus.Reset();
    harness.log.clear();
    Archive a;
    a.append(c.block);
    ArchiveReader& r = open(a);
    EXPECT_EQ(r.readNextBlock(), 0u) << c.what;
    EXPECT_EQ(gExitStatus.code, c.code) << c.what;
    EXPECT_TRUE(harness.log.contains(c.line)) << c.what;
  }
}

TEST_F(HeaderReaderTest, PackedDataBeyondTheFileEndIsUnexpected) {
  Archive a;
  a.file("x", "0123456789");
  // Cuts 4 of the 10 data bytes; the header stays whole, so the first read succeeds.
  a.bytes.resize(a.bytes.size() - 4);
  ArchiveReader& r = open(a);
  ASSERT_NE(r.readNextBlock(), 0u);
  r.seekToNextBlock();
  // The seek went past the end of the file, and it is this read that reports it.
  EXPECT_EQ(r.readNextBlock(), 0u);
  EXPECT_TRUE(harness.log.contains("Unexpected end of archive"));
  EXPECT_EQ(gExitStatus.code, 1);
}

TEST_F(HeaderReaderTest, CleanEndWithoutEndBlockIsQuiet) {
  Archive a;
  a.file("x", "abc");
  ArchiveReader& r = open(a);
  ASSERT_NE(r.readNextBlock(), 0u);
  r.seekToNextBlock();
  // The position is exactly the end of the file here, which counts as a normal finish, unlike a
  // position beyond it.
  EXPECT_EQ(r.readNextBlock(), 0u);
  EXPECT_EQ(harness.log.lineCount(), 0);
  EXPECT_EQ(gExitStatus.code, 0);
}

TEST_F(HeaderReaderTest, NameSizeBeyondTheHeaderStaysInsideTheBuffer) {
  // The claimed name runs past the header (and past the 4095-byte scratch); the fields after it
  // decode from nothing and the header check still runs.
  Archive a;
  const size_t at = a.file("short", "data");
  StoreU16At(a.bytes, at + kEntNameSize, 5000);
  // Makes the false size pass the header check, so the length handling itself is tested.
  ResealAt(a.bytes, at);
  const EntryHeader& e = firstEntry(a);
  EXPECT_STREQ(e.name, "short");
  EXPECT_FALSE(reader->brokenHeader);
}

}  // namespace
