/*
 * Checks folder creation, attributes, folder times and file searches against real files. Each test
 * works in its own ScratchFolder and uses std::filesystem as the independent witness of what the
 * platform layer did. Paths mix slashes and backslashes on purpose, as both must work as
 * separators. Names travel as a narrow and an optional wide form, and NtOverride switches which of
 * them counts.
 */
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "TestSupport.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/FindFile.h"
#include "platform/Paths.h"

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is written and closed by the end of the statement.
void Touch(const std::string& path, const std::string& content = "x") { std::ofstream(path) << content; }

// Makes the wide twin of a UTF-8 name through the program's own conversion, which must succeed.
std::u16string WideOf(const std::string& utf8) {
  WideChar w[kNameBufferSize];
  EXPECT_TRUE(AnsiToWide(utf8.c_str(), w, kNameBufferSize));
  return std::u16string(w);
}

// Overrides the platform version for one scope. The destructor ends the override with -1 instead
// of restoring an earlier one, so these must not be nested. Major version 0 selects the behaviour
// without NT, where the wide name is not used if a narrow one is given.
class NtOverride {
 public:
  explicit NtOverride(int major) { OverrideNtPlatform(major); }
  ~NtOverride() { OverrideNtPlatform(-1); }
};

// A missing parent has its own result, apart from the general failure that an existing folder
// gives.
TEST(Folders, CreateFolderResults) {
  test::ScratchFolder dir;
  const std::string a = dir / "a";
  EXPECT_EQ(CreateFolder(a.c_str(), nullptr, 0), kFolderCreated);
  EXPECT_EQ(CreateFolder(a.c_str(), nullptr, 0), kFolderFailed);  // existing
  EXPECT_EQ(CreateFolder((dir / "missing\\new").c_str(), nullptr, 0), kFolderParentMissing);
  EXPECT_TRUE(IsFolderAttribute(GetAttributes(a.c_str())));
  // This is what GetAttributes returns for a missing path, so it must not pass for a folder
  // whatever its bits are.
  EXPECT_FALSE(IsFolderAttribute(kInvalidAttributes));
}

// With skipLast the last name is taken as a file and not created. A path ending in a separator has
// no last name, so "a\b\" creates both folders even without it.
TEST(Folders, CreateFolderPathWithAndWithoutTheLast) {
  struct Case {
    const char* path;
    bool skipLast;
    std::set<std::string> created;
  } cases[] = {
      {"a\\b\\c", true, {"a", "a/b"}},
      {"a\\b\\c", false, {"a", "a/b", "a/b/c"}},
      {"a\\b\\", false, {"a", "a/b"}},
  };
  for (const Case& c : cases) {
    test::ScratchFolder dir;
    CreateFolderPath((dir.path().string() + "/" + c.path).c_str(), nullptr, c.skipLast);
    std::set<std::string> found;
    // Collects everything below the scratch folder, so a folder too many fails as well as one too
    // few.
    for (auto& e : fs::recursive_directory_iterator(dir.path())) found.insert(fs::relative(e.path(), dir.path()).string());
    EXPECT_EQ(found, c.created) << c.path;
  }
}

// The narrow name is empty, so both levels, including the non-ASCII one, can come from the wide
// name alone.
TEST(Folders, CreateFolderPathFollowsTheWideName) {
  test::ScratchFolder dir;
  const std::string path = dir / "\xC3\xA9t\xC3\xA9\\sub";
  const std::u16string wide = WideOf(path);
  CreateFolderPath("", wide.c_str(), false);
  EXPECT_TRUE(fs::is_directory(dir.path() / "\xC3\xA9t\xC3\xA9" / "sub"));
}

// Follows one file through its life: plain, read-only, cleared, deleted. Clearing comes before the
// deletion, which therefore does not depend on how read-only files are treated.
TEST(Attributes, ReadOnlyAndBack) {
  test::ScratchFolder dir;
  const std::string f = dir / "f.txt";
  Touch(f);
  EXPECT_EQ(GetAttributes(f.c_str()), kAttrNormal);
  ASSERT_TRUE(SetAttributes(f.c_str(), nullptr, kAttrReadOnly));
  EXPECT_EQ(GetAttributes(f.c_str()) & kAttrReadOnly, kAttrReadOnly);
  ASSERT_TRUE(ClearAttributes(f.c_str()));
  EXPECT_EQ(GetAttributes(f.c_str()) & kAttrReadOnly, 0u);
  EXPECT_TRUE(PathExists(f.c_str()));
  EXPECT_TRUE(DeletePath(f.c_str()));
  EXPECT_FALSE(PathExists(f.c_str()));
  EXPECT_EQ(GetAttributes(f.c_str()), kInvalidAttributes);
  EXPECT_FALSE(DeletePath(dir.path().c_str()));  // folders are not files
}

// The wide name points to a file that does not exist, so a success proves that the narrow name was
// used.
TEST(NamePairs, NarrowNameWinsWithoutWideCalls) {
  test::ScratchFolder dir;
  const std::string narrow = dir / "narrow.txt";
  const std::string other = dir / "other.txt";
  Touch(narrow);
  const std::u16string wide = WideOf(other);
  {
    NtOverride legacy(0);
    EXPECT_TRUE(PathExists(narrow.c_str(), wide.c_str()));
    EXPECT_TRUE(DeletePath(narrow.c_str(), wide.c_str()));
  }
  // The deletion above removed the file; it must exist again for the next refusal to be due to the
  // wide name.
  Touch(narrow);
  EXPECT_FALSE(PathExists(narrow.c_str(), wide.c_str()));  // the wide name is used and absent
  const std::u16string empty;
  EXPECT_TRUE(PathExists(narrow.c_str(), empty.c_str()));  // an empty wide name does not count
}

TEST(FolderTimes, SetWithoutChangingPermissions) {
  test::ScratchFolder dir;
  const std::string sub = dir / "sub";
  ASSERT_EQ(CreateFolder(sub.c_str(), nullptr, kAttrReadOnly | kAttrDirectory), kFolderCreated);
  // A folder's read-only flag must not lock files out of it, as on Windows.
  EXPECT_EQ(GetAttributes(sub.c_str()), kAttrDirectory);
  std::ofstream(sub + "/inside") << "x";
  EXPECT_TRUE(fs::exists(sub + "/inside"));
  // The times must be set although the folder is not writable, and the permission must be the same
  // afterwards.
  fs::permissions(sub, fs::perms::owner_write, fs::perm_options::remove);
  TimeFields mod;
  mod.year = 2001, mod.month = 2, mod.day = 3, mod.hour = 4, mod.minute = 5, mod.second = 6;
  SetFolderTimes(sub.c_str(), &mod, nullptr, nullptr);
  EXPECT_EQ(fs::status(sub).permissions() & fs::perms::owner_write, fs::perms::none);
  FoundFile found;
  ASSERT_TRUE(FindSingle(sub.c_str(), nullptr, found));
  EXPECT_TRUE(found.isFolder);
  EXPECT_TRUE(TimeFieldsEqual(found.modificationTime, mod));
  {
    NtOverride legacy(0);  // nothing happens there
    // Differs in the year alone; reading 2001 below shows that the call changed nothing.
    TimeFields other = mod;
    other.year = 2002;
    SetFolderTimes(sub.c_str(), &other, nullptr, nullptr);
  }
  ASSERT_TRUE(FindSingle(sub.c_str(), nullptr, found));
  EXPECT_EQ(found.modificationTime.year, 2001);
}

// A search covers one level: "*" finds sub but not sub/inner.txt. Letter case does not matter, so
// "*.txt" finds B.TXT too.
TEST(Scanner, ListsEachEntryOnceWithFullNames) {
  test::ScratchFolder dir;
  Touch(dir / "a.txt", "12345");
  Touch(dir / "B.TXT");
  Touch(dir / "c.bin");
  fs::create_directory(dir.path() / "sub");
  Touch(dir / "sub/inner.txt");
  struct Case {
    const char* mask;
    std::set<std::string> names;
  } cases[] = {
      {"*", {"a.txt", "B.TXT", "c.bin", "sub"}},
      {"*.txt", {"a.txt", "B.TXT"}},
      {"?.bin", {"c.bin"}},
      {"none*", {}},
  };
  for (const Case& c : cases) {
    FolderScanner scanner;
    const std::string mask = dir.path().string() + "\\" + c.mask;
    scanner.SetMask(mask.c_str());
    std::set<std::string> seen;
    FoundFile found;
    while (scanner.Next(found)) {
      const std::string name = found.name;
      ASSERT_EQ(name.rfind(dir.path().string() + "\\", 0), 0u) << name;  // the mask's folder part, as given
      // insert reports false for a name already seen, which catches duplicates. The + 1 skips the
      // backslash after the folder.
      EXPECT_TRUE(seen.insert(name.substr(dir.path().string().size() + 1)).second);
      EXPECT_EQ(found.isFolder, name.ends_with("sub"));
      if (name.ends_with("a.txt")) EXPECT_EQ(found.size, 5u);
      EXPECT_EQ(found.wideName[0], 0);  // plain ASCII
    }
    EXPECT_EQ(seen, c.names) << c.mask;
    EXPECT_FALSE(scanner.Next(found));  // stays at the end
  }
  // A scanner without a mask has nothing to search and ends at once.
  FolderScanner empty;
  FoundFile found;
  EXPECT_FALSE(empty.Next(found));
}

// The first search is left unfinished. SetMask must drop it, or the next call would go on in the
// old folder.
TEST(Scanner, ReusedWithANewMaskSearchesTheNewPlace) {
  test::ScratchFolder one, two;
  Touch(one / "x1");
  Touch(two / "x2");
  FolderScanner scanner;
  FoundFile found;
  scanner.SetMask((one.path().string() + "/*").c_str());
  ASSERT_TRUE(scanner.Next(found));
  EXPECT_STREQ(NamePartOf(found.name), "x1");
  scanner.SetMask((two.path().string() + "/*").c_str());
  ASSERT_TRUE(scanner.Next(found));
  EXPECT_STREQ(NamePartOf(found.name), "x2");
}

// A single lookup fills the same FoundFile as a scan, but takes the name literally.
TEST(Lookup, SingleNames) {
  test::ScratchFolder dir;
  const std::string f = dir / "caf\xC3\xA9.txt";
  Touch(f, "abc");
  FoundFile found;
  ASSERT_TRUE(FindSingle(f.c_str(), nullptr, found));
  EXPECT_EQ(found.size, 3u);
  EXPECT_STREQ(found.name, f.c_str());
  EXPECT_EQ(std::u16string(found.wideName), WideOf(f));  // non-ASCII: both names
  EXPECT_FALSE(found.isFolder);
  // The packed time must agree with the separate fields.
  EXPECT_EQ(found.dosTime, TimeFieldsToDos(found.modificationTime));
  EXPECT_NE(found.rawLastWriteTime, 0u);

  EXPECT_FALSE(FindSingle((dir / "missing").c_str(), nullptr, found));
  // The question mark is not expanded, although the file would fit it as a mask.
  EXPECT_FALSE(FindSingle((dir / "caf?.txt").c_str(), nullptr, found));
  const std::u16string wide = WideOf(f);
  // With an empty narrow name the wide one is enough.
  EXPECT_TRUE(FindSingle("", wide.c_str(), found));
  {
    // Even without NT calls a non-ASCII name gets its wide form filled in.
    NtOverride legacy(0);
    EXPECT_TRUE(FindSingle(f.c_str(), nullptr, found));
    EXPECT_EQ(std::u16string(found.wideName), WideOf(f));
  }
}

}  // namespace
