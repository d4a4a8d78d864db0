// The replace question and the folders created on the way.
#include <gtest/gtest.h>

#include <filesystem>

#include "file/DiskFile.h"
#include "extract/OutputFile.h"
#include "Support.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;

class ReplaceTest : public ::testing::Test {
protected:
  // A bare name such as f.txt has an empty parent path, so "." takes its place. The temporary
  // stream closes at the end of its statement, so the text is on disk before the question comes
  // up.
  void existing(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path().empty() ? "." : p.parent_path());
    std::ofstream(p) << text;
  }
  // createOutputFile on `name` with a file object; the created file gets "new".
  bool create(char* name, bool* rejected) {
    DiskFile out;
    if (!createOutputFile(&out, name, nullptr, rejected, 3, 0)) return false;
    out.write("new", 3);
    out.close();
    return true;
  }

  Sandbox box;
  Harness harness;
};

TEST_F(ReplaceTest, Answers) {
  const struct {
    const char* what;
    char answer;
    const char* renameTo;
    bool created;
    const char* createdAs;  // where "new" ends up (posix form)
    const char* original;   // what the existing docs/readme.txt holds afterwards
  } cases[] = {
      {"replace", kReplaceYes, "", true, "docs/readme.txt", "new"},
      {"keep", kReplaceNo, "", false, nullptr, "old"},
      {"rename in place", kReplaceRename, "fresh.txt", true, "docs/fresh.txt", "old"},
      {"rename elsewhere", kReplaceRename, "other\\deep\\x.txt", true, "other/deep/x.txt", "old"},
  };
  // A new name without a folder stays beside the original, so fresh.txt becomes docs/fresh.txt.
  // One with a folder is taken whole: other\deep\x.txt does not land under docs, and its folders
  // are made on the way.
  for (const auto& c : cases) {
    fs::remove_all("docs");
    fs::remove_all("other");
    existing("docs/readme.txt", "old");
    harness.hooks.replies = {{c.answer, c.renameTo}};
    harness.hooks.replaceAsked.clear();
    char name[kNameBufferSize] = "docs\\readme.txt";
    bool rejected = false;
    EXPECT_EQ(create(name, &rejected), c.created) << c.what;
    EXPECT_EQ(rejected, !c.created) << c.what;
    // One question per case, also for the renames: their targets do not exist, so nothing more has
    // to be asked.
    ASSERT_EQ(harness.hooks.replaceAsked.size(), 1u) << c.what;
    EXPECT_EQ(harness.hooks.replaceAsked[0], "docs\\readme.txt");
    if (c.createdAs) EXPECT_EQ(ReadText(c.createdAs), "new") << c.what;
    EXPECT_EQ(ReadText("docs/readme.txt"), c.original) << c.what;
  }
  EXPECT_TRUE(Harness::ExitCodes().empty());
}

TEST_F(ReplaceTest, CancelIsAUserBreak) {
  existing("f.txt", "old");
  harness.hooks.replies = {{kReplaceCancel, ""}};
  char name[kNameBufferSize] = "f.txt";
  bool rejected = false;
  EXPECT_FALSE(create(name, &rejected));
  // The harness records the exit code and control comes back here, so the call must still return
  // false and leave the old file alone.
  ASSERT_EQ(Harness::ExitCodes().size(), 1u);
  EXPECT_EQ(Harness::ExitCodes()[0], 255);
  EXPECT_EQ(ReadText("f.txt"), "old");
}

TEST_F(ReplaceTest, MissingFoldersAreCreated) {
  char name[kNameBufferSize] = "a\\b\\c.txt";
  bool rejected = false;
  EXPECT_TRUE(create(name, &rejected));
  EXPECT_EQ(ReadText("a/b/c.txt"), "new");
  EXPECT_TRUE(harness.hooks.replaceAsked.empty());
}

TEST_F(ReplaceTest, FreeingANameForAFolderDeletesTheFile) {
  existing("blocked", "file");
  harness.hooks.replies = {{kReplaceYes, ""}};
  char name[kNameBufferSize] = "blocked";
  bool rejected = false;
  // With no file object the yes answer only removes the file. Nothing is created in its place,
  // which leaves the name free for a folder.
  EXPECT_TRUE(createOutputFile(nullptr, name, nullptr, &rejected, 0, 0));
  EXPECT_FALSE(fs::exists("blocked"));
}

}  // namespace
