// The in-memory backend the fuzz targets run on: what the reading and extracting code relies on
// from a file system behaves as the host backend does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/FileSystem.h"
#include "platform/FindFile.h"
#include "platform/Memory.h"
#include "platform/OsFile.h"
#include "platform/memory/MemoryFiles.h"

namespace {

std::string ReadAll(const char* name) {
  const OsFileOps& os = OsFile();
  const OsHandle h = os.openExisting(name, nullptr, false);
  if (h == kInvalidOsHandle) return "<none>";
  std::string out;
  char buffer[3];
  uint32_t n = 0;
  while (os.read(h, buffer, sizeof buffer, &n) && n != 0) out.append(buffer, n);
  os.close(h);
  return out;
}

TEST(MemoryFiles, FilesFoldersAndNamesBehaveAsOnDisk) {
  MemoryFilesClear();
  const uint8_t bytes[] = {'a', 'r', 'c', 'h', 'i', 'v', 'e'};
  MemoryFilesPut("/fuzz/in.qor", bytes, sizeof bytes);
  EXPECT_EQ(ReadAll("/fuzz/in.qor"), "archive");
  EXPECT_EQ(ReadAll("\\fuzz\\\\in.qor"), "archive");  // either separator, doubled or not
  EXPECT_TRUE(IsFolderAttribute(GetAttributes("/fuzz")));

  const OsFileOps& os = OsFile();
  // A new file only where nothing is; its parent must exist.
  EXPECT_EQ(os.createNew("/fuzz/in.qor", nullptr), kInvalidOsHandle);
  EXPECT_EQ(os.createAlways("/nowhere/x", nullptr), kInvalidOsHandle);
  const OsHandle h = os.createNew("/fuzz/out.bin", nullptr);
  ASSERT_NE(h, kInvalidOsHandle);
  uint32_t done = 0;
  ASSERT_TRUE(os.write(h, "0123456789", 10, &done));
  uint64_t at = 0;
  ASSERT_TRUE(os.seek(h, 4, SeekOrigin::Begin, &at));
  EXPECT_EQ(at, 4u);
  ASSERT_TRUE(os.truncate(h));
  EXPECT_FALSE(os.seek(h, -5, SeekOrigin::Current, nullptr));
  ASSERT_TRUE(os.seek(h, 2, SeekOrigin::End, &at));
  ASSERT_TRUE(os.write(h, "x", 1, &done));  // past the end: the gap reads as zeros
  os.close(h);
  EXPECT_EQ(ReadAll("/fuzz/out.bin"), std::string("0123\0\0x", 7));

  // Renames: a move never replaces, a replace does; a folder takes its contents along.
  EXPECT_EQ(CreateFolder("/fuzz/sub", nullptr, 0), kFolderCreated);
  EXPECT_EQ(CreateFolder("/fuzz/sub", nullptr, 0), kFolderFailed);
  EXPECT_EQ(CreateFolder("/fuzz/a/b", nullptr, 0), kFolderParentMissing);
  EXPECT_FALSE(MovePath("/fuzz/out.bin", "/fuzz/in.qor"));
  EXPECT_TRUE(MovePath("/fuzz/out.bin", "/fuzz/sub/moved.bin"));
  EXPECT_FALSE(RemoveFolder("/fuzz/sub"));  // not empty
  EXPECT_TRUE(MovePath("/fuzz/sub", "/fuzz/sub2"));
  EXPECT_EQ(ReadAll("/fuzz/sub2/moved.bin").size(), 7u);
  EXPECT_TRUE(ReplacePath("/fuzz/sub2/moved.bin", nullptr, "/fuzz/in.qor", nullptr));
  EXPECT_EQ(ReadAll("/fuzz/in.qor").size(), 7u);
  EXPECT_TRUE(RemoveFolder("/fuzz/sub2"));

  // A search lists one folder's entries that match, without regard to case.
  MemoryFilesPut("/fuzz/a.part2.qor", bytes, 1);
  MemoryFilesPut("/fuzz/deeper/a.part3.qor", bytes, 1);
  FolderScanner scanner;
  scanner.SetMask("/fuzz/A.PART*.QOR");
  static FoundFile found;
  int count = 0;
  while (scanner.Next(found)) {
    EXPECT_STREQ(found.name, "/fuzz/a.part2.qor");
    count++;
  }
  EXPECT_EQ(count, 1);

  MemoryFilesClear();
  EXPECT_EQ(MemoryFilesCount(), 0u);
  EXPECT_EQ(ReadAll("/fuzz/in.qor"), "<none>");
}

// Blocks the heap keeps for the next input come back usable and of the size asked for; a block
// handed out again from a larger kept one still has its end guarded (the address sanitizer
// reports a reach past it, which is not exercised here).
TEST(MemoryBlocks, KeptBlocksServeLaterRequests) {
  void* window = MemAlloc(4u << 20);
  ASSERT_NE(window, nullptr);
  std::memset(window, 1, 4u << 20);
  MemFree(window);
  void* again = MemAlloc(4u << 20);
  EXPECT_EQ(again, window);
  std::memset(again, 2, 4u << 20);
  void* grown = MemRealloc(again, 5u << 20);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(grown)[(4u << 20) - 1], 2);
  MemFree(grown);
  void* smaller = MemAlloc(3u << 20);  // from a kept block of 4 or 5 MiB
  std::memset(smaller, 3, 3u << 20);
  MemFree(smaller);
  void* model = MemAllocLarge(40u << 20);
  std::memset(model, 4, 40u << 20);
  MemFreeLarge(model, 40u << 20);
  void* smallerModel = MemAllocLarge(20u << 20);
  std::memset(smallerModel, 5, 20u << 20);
  MemFreeLarge(smallerModel, 20u << 20);
}

}  // namespace
