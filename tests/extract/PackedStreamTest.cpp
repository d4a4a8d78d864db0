// The data path in isolation: a reader positioned on a stored entry feeds the stream.
#include <gtest/gtest.h>

#include "archive/ArchiveReader.h"
#include "file/DiskFile.h"
#include "extract/PackedStream.h"
#include "Support.h"

namespace {

using namespace fixture;

class PackedStreamTest : public ::testing::Test {
protected:
  // An archive with one stored entry whose packed data is `packed`, begun on the stream.
  ArchiveReader& entry(const std::string& packed, DiskFile* out = nullptr,
                       EntryAction action = EntryAction::Write) {
    Archive a;
    a.file("x", packed);
    a.end();
    a.save("t.qor");
    EXPECT_TRUE(reader.openChecked("t.qor"));
    EXPECT_NE(reader.readNextBlock(), 0u);
    reader.seek(int64_t(reader.nextBlockPos - reader.fileEntry.fullPackedSize), SeekOrigin::Begin);
    EntryDataJob job;
    job.header = &reader.fileEntry;
    job.packedSize = reader.fileEntry.fullPackedSize;
    job.action = action;
    stream.beginEntry(job, reader, out);
    return reader;
  }

  Sandbox box;
  Harness harness;
  ArchiveReader reader;
  PackedStream stream;
};

TEST_F(PackedStreamTest, StoredCopyStopsAtTheUnpackedSize) {
  DiskFile out;
  ASSERT_TRUE(out.create("out"));
  entry("0123456789", &out);
  EXPECT_EQ(stream.copyStored(4), DecodeResult::OutputLimit);  // six bytes dropped
  out.close();
  EXPECT_EQ(ReadText("out"), "0123");
  // The CRC covers what was written.
  EXPECT_EQ(~stream.unpackedCrc(), DataCrc(ToBytes("0123")));
  EXPECT_EQ(stream.unpackedWritten(), 4u);
}

TEST_F(PackedStreamTest, TestModeWritesNothingButChecksums) {
  DiskFile out;
  ASSERT_TRUE(out.create("out"));
  entry("abc", &out, EntryAction::Test);
  EXPECT_EQ(stream.copyStored(-1), DecodeResult::Ok);
  out.close();
  EXPECT_EQ(ReadText("out"), "");
  EXPECT_EQ(~stream.unpackedCrc(), DataCrc(ToBytes("abc")));
}

TEST_F(PackedStreamTest, StoredCopyTellsHowTheDataEnded) {
  const struct {
    int64_t size;
    DecodeResult result;
  } cases[] = {
      {5, DecodeResult::Ok},
      {0, DecodeResult::OutputLimit},
      {6, DecodeResult::Corrupt},  // the data end before the size the header claims
  };
  for (const auto& c : cases) {
    entry("abcde");
    EXPECT_EQ(stream.copyStored(c.size), c.result) << c.size;
    EXPECT_EQ(stream.unpackedWritten(), uint64_t(c.size < 5 ? c.size : 5)) << c.size;
  }
}

TEST_F(PackedStreamTest, SmallMemoryDestinationDropsWholeWrites) {
  entry("");
  uint8_t area[4] = {};
  stream.setMemoryDestination(area, sizeof area);
  const uint8_t a[3] = {1, 2, 3};
  const uint8_t b[2] = {4, 5};
  stream.writeUnpacked(a, 3);
  stream.writeUnpacked(b, 2);  // does not fit in the one byte left
  stream.writeUnpacked(b, 1);
  EXPECT_EQ(area[0], 1);
  EXPECT_EQ(area[3], 4);
  EXPECT_EQ(stream.unpackedWritten(), 6u);
}

TEST_F(PackedStreamTest, ReadsNeverPassTheEntry) {
  entry("abcdef");
  uint8_t buf[32];
  EXPECT_EQ(stream.readPacked(buf, 4), 4);
  EXPECT_EQ(stream.readPacked(buf, 16), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "ef");
  EXPECT_EQ(stream.readPacked(buf, 16), 0);
}

}  // namespace
