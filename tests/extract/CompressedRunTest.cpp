// Runs over archives packed with the LZ encoder, solid and not: entries that are not written must
// still be decoded in a solid archive, or the ones after them come out wrong.
#include <gtest/gtest.h>

#include <filesystem>

#include "tools/lib/archive/ArchiveWriter.h"
#include "extract/Extraction.h"
#include "tools/lib/lz/LzEncoder.h"
#include "Support.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

// Text whose later parts repeat the earlier ones, so that solid entries refer back.
std::string Text(int seed) {
  std::string s;
  // Since 7 and 97 share no factor, the numbers repeat every 97 lines: 400 lines give four full
  // cycles and 12 lines more. Seed 1 starts 1, 8, 15; another seed enters the same cycle
  // elsewhere.
  for (int i = 0; i < 400; ++i) s += "line " + std::to_string((i * 7 + seed) % 97) + " of the installer\n";
  return s;
}

class CompressedRunTest : public ::testing::Test {
protected:
  CompressedRunTest() {
    fs::create_directory("dest");
    // Entries land in the current folder while the archive stays in box.root, so listing "." shows
    // extracted files only.
    fs::current_path("dest");
  }
  // Returns void because ASSERT_TRUE needs it; a failed assertion leaves only this method, and the
  // calling test goes on.
  void write(bool solid) {
    WriterSettings s;
    s.archive = box.root / "c.qor";
    s.solid = solid;
    LzEncoder encoder(3);
    ArchiveWriter w(s, &encoder);
    ASSERT_TRUE(w.begin()) << w.error();
    for (int i = 0; i < 3; ++i) {
      EntryInfo info;
      info.name = std::u16string(1, char16_t(u'a' + i)) + u".txt";
      info.size = texts[i].size();
      info.attributes = 0x20;
      MemorySource src(texts[i].data(), texts[i].size());
      ASSERT_TRUE(w.addEntry(info, &src)) << w.error();
    }
    ASSERT_TRUE(w.finish()) << w.error();
  }
  int extract(const char* mask = "*") {
    ExtractSettings settings;
    settings.fileMasks.add(mask);
    settings.addArchiveName((box.root / "c.qor").c_str());
    return RunExtraction(settings);
  }

  Sandbox box;
  Harness harness;
  // Each text after the first ends with the opening part of the one before, so c.txt can refer
  // back into b.txt, and b.txt into a.txt.
  const std::string texts[3] = {Text(1), Text(2) + Text(1), Text(3) + Text(2)};
};

TEST_F(CompressedRunTest, EveryEntryOfBothKinds) {
  for (bool solid : {false, true}) {
    write(solid);
    EXPECT_EQ(extract(), 0) << solid;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(ReadText(std::string(1, char('a' + i)) + ".txt"), texts[i]) << solid << i;
    // Clears the names so that the solid pass does not meet files left by the first.
    for (const char* f : {"a.txt", "b.txt", "c.txt"}) fs::remove(f);
  }
}

TEST_F(CompressedRunTest, SolidEntriesNotSelectedAreDecodedSilently) {
  write(true);
  EXPECT_EQ(extract("c.txt"), 0);
  EXPECT_EQ(Sandbox::Files("."), (std::vector<std::string>{"c.txt"}));
  EXPECT_EQ(ReadText("c.txt"), texts[2]);
  EXPECT_TRUE(harness.log.contains("Skipping a.txt"));
  EXPECT_EQ(harness.log.errorLines(), 0);
}

TEST_F(CompressedRunTest, SolidEntryKeptByTheUserIsStillDecoded) {
  write(true);
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // extraction starts.
  std::ofstream("b.txt") << "keep me";
  harness.hooks.replies = {{kReplaceNo, ""}};
  EXPECT_EQ(extract(), 0);
  EXPECT_EQ(ReadText("b.txt"), "keep me");
  EXPECT_EQ(ReadText("c.txt"), texts[2]);
}

}  // namespace
