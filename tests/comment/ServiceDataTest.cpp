// Service data unpacked into memory or into a file, as the stream and security restoration use it.
#include <gtest/gtest.h>

#include "CommentFixtures.h"
#include "extract/PackedStream.h"
#include "extract/ServiceData.h"

namespace {

using namespace fixture;

class ServiceDataTest : public ::testing::Test {
protected:
  // An archive with one file and, behind it, an "STM" entry holding `content`.
  void write(const Entry& service) {
    Archive a;
    a.file("f.txt", "data");
    a.add(service);
    a.end();
    a.save("t.qor");
  }
  // Members are destroyed in reverse order, so the harness and the stream are gone before the
  // sandbox is.
  Sandbox box;
  Harness harness;
  PackedStream stream;
};

TEST_F(ServiceDataTest, IntoMemoryAndIntoAFile) {
  std::string content;
  // The offset groups as (i % 7) * (i % 3), so it runs from 0 to 12 and gives letters 'a' to 'm'
  // in a pattern that repeats every 21 bytes. For i = 5 it is 5 * 2 = 10, which is 'k'.
  for (int i = 0; i < 3000; ++i) content += char('a' + i % 7 * (i % 3));
  for (bool compress : {false, true}) {
    for (bool toFile : {false, true}) {
      write(DataEntry(kBlockService, kServiceStream, ToBytes(content), compress));
      ArchiveReader reader;
      ASSERT_TRUE(reader.openChecked("t.qor"));
      ASSERT_NE(reader.findServiceEntry(kServiceStream), 0u);
      GrowArray<uint8_t> buffer;
      // Each call gets one destination and null for the other.
      if (toFile) {
        DiskFile out;
        ASSERT_TRUE(out.create("stream.out"));
        EXPECT_TRUE(UnpackServiceData(reader, stream, nullptr, &out));
        out.close();
        EXPECT_EQ(ReadText("stream.out"), content);
      } else {
        EXPECT_TRUE(UnpackServiceData(reader, stream, &buffer, nullptr));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), buffer.size()), content);
      }
      EXPECT_EQ(gExitStatus.code, 0);
    }
  }
}

TEST_F(ServiceDataTest, EmptyDataLeavesTheBufferAlone) {
  write(DataEntry(kBlockService, kServiceStream, Bytes{}, false));
  ArchiveReader reader;
  ASSERT_TRUE(reader.openChecked("t.qor"));
  ASSERT_NE(reader.findServiceEntry(kServiceStream), 0u);
  GrowArray<uint8_t> buffer;
  // A marker byte: a size still at 1 after the call shows that empty data succeeds without
  // clearing the buffer or appending to it.
  buffer.push('x');
  EXPECT_TRUE(UnpackServiceData(reader, stream, &buffer, nullptr));
  EXPECT_EQ(buffer.size(), 1u);
}

TEST_F(ServiceDataTest, DamagedDataEmptiesTheBuffer) {
  Entry e = DataEntry(kBlockService, kServiceStream, ToBytes("stream content"), true);
  // Only the recorded CRC changes and the packed bytes stay good, so the failure comes from
  // comparing the CRC, and the text unpacked by then must not be left in the buffer.
  e.crc ^= 1;
  write(e);
  ArchiveReader reader;
  ASSERT_TRUE(reader.openChecked("t.qor"));
  ASSERT_NE(reader.findServiceEntry(kServiceStream), 0u);
  GrowArray<uint8_t> buffer;
  EXPECT_FALSE(UnpackServiceData(reader, stream, &buffer, nullptr));
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(gExitStatus.code, kExitCrc);
}

// A header may claim any size: what is unpacked into memory is bounded, a claim beyond it is
// damage and reserves nothing.
TEST_F(ServiceDataTest, ASizeClaimedBeyondTheMemoryLimitIsDamage) {
  // The first claim is one byte past the limit, the second is 806 MiB; the data itself stays at 14
  // bytes.
  for (uint64_t claimed : {kMaxServiceDataInMemory + 1, uint64_t(806) << 20}) {
    Entry e = DataEntry(kBlockService, kServiceStream, ToBytes("stream content"), false);
    e.unpacked = claimed;
    e.overrideUnpacked = true;
    write(e);
    ArchiveReader reader;
    ASSERT_TRUE(reader.openChecked("t.qor"));
    ASSERT_NE(reader.findServiceEntry(kServiceStream), 0u);
    GrowArray<uint8_t> buffer;
    // The exit status is global: without the reset, the second pass could succeed on the code left
    // by the first.
    gExitStatus.Reset();
    EXPECT_FALSE(UnpackServiceData(reader, stream, &buffer, nullptr)) << claimed;
    EXPECT_LT(buffer.capacity(), size_t(1) << 20) << claimed;
    EXPECT_EQ(gExitStatus.code, kExitCrc) << claimed;
  }
}

}  // namespace
