// Choosing what qorpack works on: --exclude and --exclude-from for create, the case clashes of a
// real tree reported all at once, member names and patterns for list, test and extract, and
// symbolic links skipped or followed.
#include <gtest/gtest.h>

#include "TreeUtil.h"

namespace {

const std::string kQorpack = QORPACK_BINARY;

RunResult Qorpack(const std::string& args) { return RunCommand(Quote(kQorpack) + " " + args); }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// A small tree with names that patterns tell apart by folder, extension and case.
void MakeTree(const fs::path& root) {
  WriteFile(root / "README", "r\n");
  WriteFile(root / "docs/guide.txt", "g\n");
  WriteFile(root / "docs/api/index.html", "i\n");
  WriteFile(root / "src/main.c", "m\n");
  WriteFile(root / "src/main.o", "o\n");
  WriteFile(root / "src/lib/util.o", "u\n");
}

struct ExcludeCase {
  const char* name;
  std::string options;  // with {LIST} for the --exclude-from file
  std::vector<std::string> stored;
};

void PrintTo(const ExcludeCase& c, std::ostream* os) { *os << c.name; }

class Exclude : public ::testing::TestWithParam<ExcludeCase> {};

TEST_P(Exclude, LeavesOutWhatThePatternsMatch) {
  ScratchDir dir;
  MakeTree(dir / "src");
  // Comments, blank lines and CRLF line ends, as a list edited anywhere has them.
  WriteFile(dir / "list.txt", "# build output\r\n*.o\r\n\r\ndocs/api/\r\n");
  std::string options = GetParam().options;
  if (const size_t at = options.find("{LIST}"); at != std::string::npos)
    options.replace(at, 6, Quote(dir / "list.txt"));
  RunResult c = Qorpack("create " + options + " " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .");
  ASSERT_EQ(c.code, 0) << c.out;
  RunResult x = Qorpack("x " + Quote(dir / "a.qor") + " -C " + Quote(dir / "out"));
  ASSERT_EQ(x.code, 0) << x.out;
  EXPECT_EQ(ListTree(dir / "out"), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, Exclude,
    ::testing::Values(
        // Matched against each component: an object file at any depth.
        ExcludeCase{"extension", "--exclude '*.o'",
                    {"README", "docs", "docs/api", "docs/api/index.html", "docs/guide.txt", "src", "src/lib",
                     "src/main.c"}},
        // A folder takes its contents along; '/' separates as it does on the command line.
        ExcludeCase{"folder path", "--exclude docs/api --exclude ./src/lib/",
                    {"README", "docs", "docs/guide.txt", "src", "src/main.c", "src/main.o"}},
        // The whole stored path, with a wildcard over the folder part.
        ExcludeCase{"wildcard path", "--exclude 'src/*'", {"README", "docs", "docs/api", "docs/api/index.html",
                                                            "docs/guide.txt", "src"}},
        // Case is kept on POSIX: leaving out one name of a case pair must keep the other.
        ExcludeCase{"case kept", "--exclude readme --exclude DOCS",
                    {"README", "docs", "docs/api", "docs/api/index.html", "docs/guide.txt", "src", "src/lib",
                     "src/lib/util.o", "src/main.c", "src/main.o"}},
        ExcludeCase{"from a file", "--exclude-from {LIST} --exclude README",
                    {"docs", "docs/guide.txt", "src", "src/lib", "src/main.c"}}));

TEST(Selection, EveryCaseClashIsNamedThenExcludeResolvesThem) {
  ScratchDir dir;
  WriteFile(dir / "src/html/Index.html", "upper\n");
  WriteFile(dir / "src/html/index.html", "lower\n");
  WriteFile(dir / "src/Makefile", "a\n");
  WriteFile(dir / "src/makefile", "b\n");
  WriteFile(dir / "src/other.txt", "c\n");
  RunResult c = Qorpack("create " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .");
  EXPECT_EQ(c.code, 2) << c.out;
  // Both pairs in one run, each with both names, and the way out.
  EXPECT_NE(c.out.find("html/Index.html and html/index.html"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("Makefile and makefile"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("2 clashes"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("--exclude PATTERN"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("--exclude-from FILE"), std::string::npos) << c.out;
  EXPECT_FALSE(fs::exists(dir / "a.qor"));

  c = Qorpack("create --exclude html/Index.html --exclude makefile " + Quote(dir / "a.qor") + " -C " +
              Quote(dir / "src") + " .");
  ASSERT_EQ(c.code, 0) << c.out;
  ASSERT_EQ(Qorpack("x " + Quote(dir / "a.qor") + " -C " + Quote(dir / "out")).code, 0);
  EXPECT_EQ(ListTree(dir / "out"), (std::vector<std::string>{"Makefile", "html", "html/index.html", "other.txt"}));
  EXPECT_EQ(ReadFile(dir / "out/html/index.html"), "lower\n");
}

TEST(Selection, ExcludeFromAMissingFileIsAnOpenError) {
  ScratchDir dir;
  MakeTree(dir / "src");
  RunResult c = Qorpack("create --exclude-from " + Quote(dir / "none.txt") + " " + Quote(dir / "a.qor") + " -C " +
                        Quote(dir / "src") + " .");
  EXPECT_EQ(c.code, 6) << c.out;
  EXPECT_NE(c.out.find("none.txt"), std::string::npos) << c.out;
  EXPECT_FALSE(fs::exists(dir / "a.qor"));
}

struct MemberCase {
  const char* command;
  std::string members;
  int code;
  std::vector<std::string> shown;     // names the output must hold
  std::vector<std::string> notShown;  // and must not
  std::vector<std::string> written;   // extract: the tree it leaves
};

void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.command << " " << c.members; }

class Members : public ::testing::TestWithParam<MemberCase> {};

TEST_P(Members, SelectNamedEntriesAndNameWhatIsMissing) {
  ScratchDir dir;
  MakeTree(dir / "src");
  // Solid, so that test and extract have to decode entries they do not select.
  ASSERT_EQ(Qorpack("create --solid " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  const MemberCase& m = GetParam();
  RunResult r = Qorpack(std::string(m.command) + " " + Quote(dir / "a.qor") + " -C " + Quote(dir / "out") + " " +
                        m.members);
  EXPECT_EQ(r.code, m.code) << r.out;
  for (const auto& s : m.shown) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  for (const auto& s : m.notShown) EXPECT_EQ(r.out.find(s), std::string::npos) << s << "\n" << r.out;
  if (std::string(m.command) == "x") {
    std::vector<std::string> tree;
    if (fs::exists(dir / "out")) tree = ListTree(dir / "out");
    EXPECT_EQ(tree, m.written);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Members,
    ::testing::Values(
        MemberCase{"list", "'docs/*' README", 0, {"docs/guide.txt", "docs/api/index.html", "README", "3 files"},
                   {"main.c"}},
        MemberCase{"list", "src/lib", 0, {"src/lib/util.o", "src/lib"}, {"main.c", "README"}},
        MemberCase{"list", "README nothing/here", 2, {"README", "nothing/here: not found in the archive"}, {"main.c"}},
        MemberCase{"test", "'*.c' docs", 0, {"Testing src/main.c  OK", "Testing docs/guide.txt  OK", "All OK"},
                   {"util.o", "README"}},
        MemberCase{"test", "'*.none'", 2, {"*.none: not found in the archive"}, {"All OK"}},
        MemberCase{"x", "src/main.c docs/api", 0, {}, {}, {"docs", "docs/api", "docs/api/index.html", "src", "src/main.c"}},
        // What matches is still extracted; each name that matched nothing is named, once.
        MemberCase{"x", "README gone.txt 'also/*'", 2, {"gone.txt: not found", "also/*: not found"}, {}, {"README"}}));

TEST(Selection, SymbolicLinksAreSkippedWithAWarningOrFollowed) {
  ScratchDir dir;
  WriteFile(dir / "src/data/file.txt", "payload\n");
  fs::create_symlink("data/file.txt", dir / "src/file-link");
  fs::create_directory_symlink("data", dir / "src/folder-link");
  fs::create_symlink("missing", dir / "src/dangling");
  fs::create_directory_symlink("..", dir / "src/data/up");  // a loop once followed

  RunResult c = Qorpack("create " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .");
  EXPECT_EQ(c.code, 1) << c.out;
  EXPECT_EQ(Count(c.out, "skipping symbolic link"), 4u) << c.out;
  ASSERT_EQ(Qorpack("x " + Quote(dir / "a.qor") + " -C " + Quote(dir / "plain")).code, 0);
  EXPECT_EQ(ListTree(dir / "plain"), (std::vector<std::string>{"data", "data/file.txt"}));

  c = Qorpack("create --dereference " + Quote(dir / "b.qor") + " -C " + Quote(dir / "src") + " .");
  // The dangling link and the loop are still left out, each with a warning.
  EXPECT_EQ(c.code, 1) << c.out;
  EXPECT_NE(c.out.find("dangling"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("a link back into a folder that holds it"), std::string::npos) << c.out;
  ASSERT_EQ(Qorpack("x " + Quote(dir / "b.qor") + " -C " + Quote(dir / "deref")).code, 0);
  EXPECT_EQ(ListTree(dir / "deref"), (std::vector<std::string>{"data", "data/file.txt", "file-link", "folder-link",
                                                              "folder-link/file.txt"}));
  EXPECT_EQ(ReadFile(dir / "deref/file-link"), "payload\n");
  EXPECT_FALSE(fs::is_symlink(dir / "deref/folder-link"));
}

}  // namespace
