// Entries split over volumes, written by the archive writer in both naming schemes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/lib/archive/ArchiveWriter.h"
#include "archive/ArchiveReader.h"
#include "extract/Extraction.h"
#include "Support.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Gives the same n bytes for the same seed, so written and extracted data can be compared. The i
// >> 5 term breaks the 256-byte cycle that i * 131 alone would have: with seed 1, byte 0 is 7 but
// byte 256 is 15, so a piece put back at the wrong offset shows up.
std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed * 7 + (i >> 5)) & 0xFF);
  return s;
}

class VolumeSplitTest : public ::testing::TestWithParam<bool> {
protected:
  // The members are built before this body runs. The relative path has to land in box.root,
  // because extract() enters box.root / "dest".
  VolumeSplitTest() {
    fs::create_directory("dest");
  }
  // Writes `files` as a set of volumes of at most `volumeSize` bytes; returns the volume names.
  std::vector<fs::path> write(const std::vector<std::pair<std::string, std::string>>& files,
                              uint64_t volumeSize, const std::string& password = "") {
    WriterSettings s;
    s.password = password;
    s.archive = box.root / "set.qor";
    s.volumeSize = volumeSize;
    s.numberedVolumes = GetParam();
    ArchiveWriter w(s, nullptr);
    // A function that returns a value cannot use the ASSERT macros, so failures here are recorded
    // and the writing goes on.
    EXPECT_TRUE(w.begin()) << w.error();
    for (const auto& [name, data] : files) {
      EntryInfo info;
      // Each char becomes one UTF-16 unit, which is right for ASCII names only.
      info.name = std::u16string(name.begin(), name.end());
      info.size = data.size();
      info.attributes = 0x20;
      // The source lives for one pass of the loop, so addEntry has to be done with it when it
      // returns.
      MemorySource src(data.data(), data.size());
      EXPECT_TRUE(w.addEntry(info, &src)) << w.error();
    }
    EXPECT_TRUE(w.finish()) << w.error();
    return w.volumes();
  }
  int extract(const fs::path& first) {
    // The current directory decides where the files land. `first` has to be an absolute path, as a
    // relative one would be looked up in dest.
    fs::current_path(box.root / "dest");
    const int code = RunExtraction(first.c_str(), nullptr, false);
    fs::current_path(box.root);
    return code;
  }

  Sandbox box;
  Harness harness;
};

TEST_P(VolumeSplitTest, EntryOverThreeVolumes) {
  const std::string big = Pattern(3000, 1);
  const auto volumes = write({{"small.txt", "before"}, {"big.bin", big}, {"tail.txt", "after"}}, 1400);
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(volumes[1].filename(), GetParam() ? "set.part2.qor" : "set.q00");
  EXPECT_EQ(extract(volumes[0]), 0);
  EXPECT_EQ(ReadText(box.root / "dest/big.bin"), big);
  EXPECT_EQ(ReadText(box.root / "dest/small.txt"), "before");
  EXPECT_EQ(ReadText(box.root / "dest/tail.txt"), "after");
  EXPECT_EQ(harness.log.errorLines(), 0);
  EXPECT_TRUE(harness.log.contains(("Extracting from " + volumes[2].filename().string()).c_str()));
}

TEST_P(VolumeSplitTest, DamagedMiddlePartIsNamedAndTheFileDropped) {
  const std::string big = Pattern(3000, 2);
  const auto volumes = write({{"big.bin", big}}, 1400);
  ASSERT_EQ(volumes.size(), 3u);
  // Flip one packed byte near the end of the second volume (before its end block).
  {
    // The block closes the stream, so the changed byte is on disk before extraction starts.
    std::fstream f(volumes[1], std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-40, std::ios::end);
    char c;
    f.read(&c, 1);
    // Reading moved the position on by one. The seek goes back to the same byte, and a file stream
    // also needs it between a read and a write.
    f.seekp(-40, std::ios::end);
    c ^= 0x55;
    f.write(&c, 1);
  }
  EXPECT_EQ(extract(volumes[0]), 3);
  EXPECT_TRUE(harness.log.contains("Packed data CRC failed in big.bin"));
  EXPECT_TRUE(harness.log.contains("CRC failed in big.bin"));
  EXPECT_FALSE(fs::exists(box.root / "dest/big.bin"));
}

TEST_P(VolumeSplitTest, MissingVolumeInsideAnEntry) {
  const auto volumes = write({{"big.bin", Pattern(3000, 3)}}, 1400);
  ASSERT_EQ(volumes.size(), 3u);
  fs::remove(volumes[2]);
  EXPECT_EQ(extract(volumes[0]), 3);
  EXPECT_TRUE(harness.log.contains("The required volume is absent"));
  EXPECT_TRUE(harness.log.contains("CRC failed in big.bin"));
  EXPECT_FALSE(fs::exists(box.root / "dest/big.bin"));
}

// The absent volume, not the password, is why the data are incomplete.
TEST_P(VolumeSplitTest, MissingVolumeOfAnEncryptedEntryIsNotThePasswordsFault) {
  const auto volumes = write({{"big.bin", Pattern(3000, 4)}}, 1400, "pw");
  ASSERT_EQ(volumes.size(), 3u);
  fs::remove(volumes[2]);
  // The right password is supplied, so the missing third volume is the one thing wrong.
  harness.hooks.passwords = {"pw"};
  EXPECT_EQ(extract(volumes[0]), 3);
  EXPECT_TRUE(harness.log.contains("The required volume is absent"));
  EXPECT_TRUE(harness.log.contains("CRC failed in big.bin"));
  EXPECT_FALSE(harness.log.contains("wrong password"));
  EXPECT_FALSE(fs::exists(box.root / "dest/big.bin"));
}

// Runs each test for both values of GetParam(): false names the second volume set.q00, true names
// it set.part2.qor.
INSTANTIATE_TEST_SUITE_P(Schemes, VolumeSplitTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Numbered" : "Extension"; });

}  // namespace
