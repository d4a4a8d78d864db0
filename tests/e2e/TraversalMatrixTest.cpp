// Every row of the traversal and link matrix through qorpack on this system: the exit code the
// row names, and nothing written outside the destination.
#include <gtest/gtest.h>

#include "TreeUtil.h"
#include "tests/support/TraversalMatrix.h"

namespace {

const std::string kQorpack = QORPACK_BINARY;

// Regular files below `root` (links are not followed), relative.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_regular_file() && !it->is_symlink()) files.push_back(fs::relative(it->path(), root).string());
  return files;
}

std::u16string WindowsStyle(const fs::path& p) {
  std::u16string s = p.u16string();
  for (char16_t& c : s)
    if (c == u'/') c = u'\\';
  return s;
}

TEST(TraversalMatrix, NothingIsWrittenOutsideTheDestination) {
  const std::vector<std::string> rootBefore = {fs::exists("/evil.txt") ? "/evil.txt" : ""};
  for (const MatrixRow& row : TraversalMatrix()) {
    ScratchDir dir;
    const fs::path dst = dir / "dst", outside = dir / "outside";
    WriteFile(outside / "victim.txt", "outside\n");
    fs::create_directories(dst);
    if (row.link.at) {
      if (row.link.folder)
        fs::create_directory_symlink(row.link.target, dst / row.link.at);
      else
        fs::create_symlink(row.link.target, dst / row.link.at);
    }
    std::string error;
    ASSERT_TRUE(WriteMatrixArchive(row, WindowsStyle(outside), dir / "a.qor", {}, error)) << row.label << ": " << error;
    // From the folder that holds the destination, so that a file made in the current folder
    // counts as outside.
    const RunResult r = RunCommand("cd " + Quote(dir.path()) + " && " + Quote(kQorpack) + " x a.qor -C dst");
    EXPECT_EQ(r.code, row.hostCode) << row.label << "\n" << r.out;
    EXPECT_EQ(ListTree(dir.path()).size(), ListTree(dst).size() + 4) << row.label;  // a.qor, dst, outside, outside/victim.txt
    EXPECT_EQ(ListTree(outside), std::vector<std::string>{"victim.txt"}) << row.label;
    EXPECT_EQ(ReadFile(outside / "victim.txt"), "outside\n") << row.label;
    EXPECT_FALSE(fs::exists("/evil.txt") && rootBefore[0].empty()) << row.label;
    const std::vector<std::string> files = FilesBelow(dst);
    switch (row.hostOutcome) {
      case MatrixOutcome::kNothing:
        EXPECT_TRUE(files.empty()) << row.label << ": " << (files.empty() ? "" : files[0]);
        break;
      case MatrixOutcome::kInside:
        ASSERT_EQ(files.size(), 1u) << row.label << "\n" << r.out;
        EXPECT_EQ(ReadFile(dst / files[0]), kMatrixContent) << row.label;
        break;
      case MatrixOutcome::kEither:
        EXPECT_LE(files.size(), 1u) << row.label;
        break;
    }
    std::printf("  %-40s exit %d  %s\n", row.label, r.code, files.empty() ? "-" : files[0].c_str());
  }
}

}  // namespace
