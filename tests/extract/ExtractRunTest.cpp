// Whole extraction runs over small stored archives, into a destination below the sandbox.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "tools/lib/archive/NameField.h"
#include "extract/Extraction.h"
#include "platform/FindFile.h"
#include "platform/OsFile.h"
#include "Support.h"

namespace {

using namespace fixture;
namespace fs = std::filesystem;
using Files = std::vector<std::string>;

class ExtractRunTest : public ::testing::Test {
protected:
  ExtractRunTest() {
    fs::create_directory("dest");
    fs::current_path("dest");
  }
  // Extracts `a` (saved beside the destination) and returns the exit code.
  int extract(const Archive& a, bool testOnly = false) {
    a.save(box.root / "t.qor");
    return RunExtraction((box.root / "t.qor").c_str(), nullptr, testOnly);
  }
  Files dest() const { return Sandbox::Files(box.root / "dest"); }

  Sandbox box;
  Harness harness;
};

TEST_F(ExtractRunTest, StoredFilesAndFolders) {
  Archive a;
  a.folder("docs");
  a.file("docs\\a.txt", "alpha");
  a.file("b.txt", "");
  a.file("c/d.txt", "delta");
  a.end();
  EXPECT_EQ(extract(a), 0);
  EXPECT_EQ(dest(), (Files{"b.txt", "c/", "c/d.txt", "docs/", "docs/a.txt"}));
  EXPECT_EQ(ReadText("docs/a.txt"), "alpha");
  EXPECT_EQ(ReadText("c/d.txt"), "delta");
  EXPECT_TRUE(harness.log.contains("Extracting docs\\a.txt"));
  EXPECT_EQ(harness.log.errorLines(), 0);

  // The entry's modification time reaches the file.
  FoundFile found;
  ASSERT_TRUE(FindSingle("b.txt", nullptr, found));
  EXPECT_EQ(found.modificationTime.year, 2026);
  EXPECT_EQ(found.modificationTime.minute, 30);
  EXPECT_EQ(found.modificationTime.second, 20);
}

TEST_F(ExtractRunTest, CrcFailureDeletesTheFileAndGoesOn) {
  Archive a;
  a.file("first.txt", "1");
  Entry bad;
  bad.name = "bad.txt";
  bad.data = ToBytes("damaged");
  bad.overrideCrc = true;
  bad.crc = 0x12345678;
  a.add(bad);
  a.file("last.txt", "3");
  a.end();
  EXPECT_EQ(extract(a), 3);
  EXPECT_EQ(dest(), (Files{"first.txt", "last.txt"}));
  EXPECT_TRUE(harness.log.contains("CRC failed in bad.txt"));
}

TEST_F(ExtractRunTest, TestModeWritesNothing) {
  Archive good;
  good.folder("f");
  good.file("f\\x", "abc");
  good.end();
  EXPECT_EQ(extract(good, true), 0);
  EXPECT_TRUE(dest().empty());

  Archive bad;
  Entry e;
  e.name = "x";
  e.data = ToBytes("abc");
  e.overrideCrc = true;
  e.crc = 1;
  bad.add(e);
  bad.end();
  EXPECT_EQ(extract(bad, true), 3);
  EXPECT_TRUE(dest().empty());
}

TEST_F(ExtractRunTest, EntriesThatCannotBeDecoded) {
  Archive a;
  Entry unknown;  // neither stored nor a version this module decodes
  unknown.name = "old.bin";
  unknown.version = 20;
  unknown.method = 0x33;
  unknown.data = ToBytes("xxxx");
  a.add(unknown);
  Entry garbage;  // compressed, but its data is not a valid stream
  garbage.name = "packed.bin";
  garbage.method = 0x33;
  garbage.data = Bytes(64, 0xA5);
  garbage.overrideUnpacked = true;
  garbage.unpacked = 1000;
  a.add(garbage);
  a.file("fine.txt", "ok");
  a.end();
  EXPECT_EQ(extract(a), 3);
  EXPECT_EQ(dest(), (Files{"fine.txt"}));
  EXPECT_TRUE(harness.log.contains("Unknown method in old.bin"));
  EXPECT_TRUE(harness.log.contains("CRC failed in packed.bin"));
}

TEST_F(ExtractRunTest, WhatEndsOrFailsARun) {
  // Nothing extracted at all is a warning.
  Archive empty;
  empty.end();
  EXPECT_EQ(extract(empty), 1);

  // An authenticity entry ends the walk before the next file.
  gExitStatus.Reset();
  Archive signedArc;
  signedArc.file("before.txt", "1");
  Entry av;
  av.type = kBlockService;
  av.name = kServiceAuthenticity;
  signedArc.add(av);
  signedArc.file("after.txt", "2");
  signedArc.end();
  EXPECT_EQ(extract(signedArc), 0);
  EXPECT_EQ(dest(), (Files{"before.txt"}));

  // A missing archive is an open error; a file that is no archive but named so, a warning.
  EXPECT_EQ(RunExtraction((box.root / "missing.qor").c_str(), nullptr, false), 6);
  EXPECT_TRUE(harness.log.contains("Cannot open"));
  std::ofstream(box.root / "junk.qor") << "not an archive at all";
  EXPECT_EQ(RunExtraction((box.root / "junk.qor").c_str(), nullptr, false), 1);
}

TEST_F(ExtractRunTest, VersionNumberedEntriesNeedTheirExactName) {
  Archive a;
  Entry old;
  old.name = "notes.txt;2";
  old.flags = kEntFlagVersionedName;
  old.data = ToBytes("older");
  a.add(old);
  a.file("notes.txt", "current");
  a.end();
  EXPECT_EQ(extract(a), 0);
  EXPECT_EQ(dest(), (Files{"notes.txt"}));
  EXPECT_EQ(ReadText("notes.txt"), "current");
}

TEST_F(ExtractRunTest, VolumeLabelDataIsNeverReadAsHeaders) {
  // A label whose packed data holds what looks like a whole entry.
  Archive inner;
  const size_t at = inner.file("smuggled.txt", "evil");
  Entry label;
  label.name = "LABEL";
  label.host = kHostMsDos;
  label.attributes = kEntAttrVolumeLabel;
  label.data.assign(inner.bytes.begin() + long(at), inner.bytes.end());
  Archive a;
  a.add(label);
  a.file("real.txt", "ok");
  a.end();
  EXPECT_EQ(extract(a), 0);
  EXPECT_EQ(dest(), (Files{"real.txt"}));
}

TEST_F(ExtractRunTest, FolderEntryMeetsExistingNames) {
  std::ofstream("taken") << "a file";
  fs::create_directory("present");
  harness.hooks.replies = {{kReplaceYes, ""}};
  Archive a;
  a.folder("taken");
  a.folder("present");
  a.file("present\\in.txt", "x");
  a.end();
  EXPECT_EQ(extract(a), 0);
  EXPECT_TRUE(fs::is_directory("taken"));
  EXPECT_EQ(harness.hooks.replaceAsked, (std::vector<std::string>{"taken"}));
  EXPECT_EQ(ReadText("present/in.txt"), "x");
}

TEST_F(ExtractRunTest, DestinationRootAndEntryFinishedNotices) {
  const fs::path root = box.root / "elsewhere";
  fs::create_directories(root);
  std::ofstream(root / "keep.txt") << "local";
  Archive a;
  a.folder("docs");
  a.file("docs\\a.txt", "alpha");
  a.file("keep.txt", "archived");
  Entry bad;
  bad.name = "bad.txt";
  bad.data = ToBytes("damaged");
  bad.overrideCrc = true;
  bad.crc = 1;
  a.add(bad);
  a.end();
  a.save(box.root / "t.qor");

  const std::string r = root.string();
  const struct {
    const char* root;  // the root as given: with and without a trailing separator
    bool testOnly;
    std::vector<std::string> notices;
  } cases[] = {
      {"", false, {r + "\\docs", r + "\\docs\\a.txt", r + "\\keep.txt (kept)"}},
      {"/", false, {r + "/docs", r + "/docs\\a.txt", r + "/keep.txt (kept)"}},
      {"", true, {}},
  };
  for (const auto& c : cases) {
    harness.hooks.finished.clear();
    fs::remove_all(root / "docs");
    ExtractSettings settings;
    settings.fileMasks.add("*");
    settings.addArchiveName((box.root / "t.qor").c_str());
    settings.testOnly = c.testOnly;
    ASSERT_TRUE(settings.setDestinationRoot((r + c.root).c_str()));
    EXPECT_EQ(RunExtraction(settings), 3) << c.root;
    EXPECT_EQ(harness.hooks.finished, c.notices) << c.root << c.testOnly;
    if (!c.testOnly) EXPECT_EQ(ReadText(root / "docs/a.txt"), "alpha");
  }
  // Nothing lands in the current folder; the kept file stays, the damaged one is removed.
  EXPECT_TRUE(dest().empty());
  EXPECT_FALSE(fs::exists(root / "docs"));  // removed before the test-only run
  EXPECT_EQ(ReadText((root / "keep.txt").string()), "local");
  EXPECT_FALSE(fs::exists(root / "bad.txt"));
  EXPECT_TRUE(harness.log.contains("CRC failed in bad.txt"));
}

TEST_F(ExtractRunTest, SplitEntryWithoutContinuationEndsCleanly) {
  Archive v1(kArcFlagVolume);
  Entry part;
  part.name = "split.bin";
  part.data = ToBytes("first half");
  part.flags = kEntFlagContinuesInNext;
  part.overrideCrc = true;
  part.crc = kNoPackedCrc;
  v1.add(part);
  v1.end(true);
  v1.save(box.root / "s.qor");
  Archive v2(kArcFlagVolume);  // the next volume holds no continuation at all
  v2.end();
  v2.save(box.root / "s.q00");
  EXPECT_EQ(RunExtraction((box.root / "s.qor").c_str(), nullptr, false), 3);
  EXPECT_TRUE(harness.log.contains("CRC failed in split.bin"));
  EXPECT_FALSE(harness.log.contains("The required volume is absent"));
  EXPECT_TRUE(harness.hooks.asked.empty());
  EXPECT_TRUE(dest().empty());
}

// Runs the extraction of `a` in a child process whose root is the sandbox, so that a name that
// escapes the destination lands inside the sandbox (where the test sees it) and never in the
// real file system. Returns false when the system does not allow the confinement.
bool ExtractConfined(const Archive& a, const fs::path& root) {
  a.save(root / "t.qor");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chroot(root.c_str()) != 0 || chdir("/dest") != 0) _exit(77);
    RunExtraction("/t.qor", nullptr, false);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ExtractRunTest, HostileNamesStayInsideTheDestination) {
  const struct {
    std::string field;
    bool wide;
    const char* lands;  // null: nothing is created
  } cases[] = {
      {"..\\..\\evil1.txt", false, "evil1.txt"},
      {"../evil2.txt", false, "evil2.txt"},
      {"/etc/evil3.txt", false, "etc/evil3.txt"},
      {"\\\\srv\\share\\evil4.txt", false, "evil4.txt"},
      {"C:\\win\\evil5.txt", false, "win/evil5.txt"},
      {"C:evil6.txt", false, "evil6.txt"},
      {"a\\..\\..\\evil7.txt", false, "evil7.txt"},
      {"./evil8.txt", false, "evil8.txt"},
      {"a/b/../../../evil9.txt", false, "evil9.txt"},
      {".\\..\\.\\..\\evil10.txt", false, "evil10.txt"},
      {"\\\\?\\C:\\evil11.txt", false, "evil11.txt"},
      {"..", false, nullptr},
      {"../../wide\xC3\xA9.txt", true, "wide\xC3\xA9.txt"},  // UTF-8 form of the wide name
  };
  Archive a;
  for (const auto& c : cases) {
    Entry e;
    e.name = c.field;
    if (c.wide) e.flags = kEntFlagWideName;
    e.data = ToBytes("x");
    a.add(e);
  }
  // A harmless narrow name whose wide form climbs out.
  Entry compact;
  const std::string narrow = "safe.txt";
  const Bytes enc = EncodeCompactWideName(u"..\\..\\compact.txt", narrow);
  compact.name = narrow + std::string(1, '\0') + std::string(enc.begin(), enc.end());
  compact.flags = kEntFlagWideName;
  compact.data = ToBytes("x");
  a.add(compact);
  a.end();
  if (!ExtractConfined(a, box.root)) GTEST_SKIP() << "needs the right to change the root folder";

  std::set<std::string> expected = {"compact.txt"};
  for (const auto& c : cases)
    if (c.lands) {
      expected.insert(c.lands);
      for (fs::path p = fs::path(c.lands).parent_path(); !p.empty(); p = p.parent_path())
        expected.insert(p.generic_string() + "/");
    }
  const Files got = dest();
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
  // Nothing beside the destination but the archive itself.
  EXPECT_EQ(Sandbox::Files(box.root).size(), got.size() + 2);
}

}  // namespace

namespace {

// A size in the header is a claim the data must meet: short data is damage, however the file is
// written, and no space is reserved for what the archive cannot hold.
TEST_F(ExtractRunTest, DeclaredSizeBeyondTheDataIsDamage) {
  const struct {
    size_t data;
    uint64_t claimed;
  } cases[] = {
      {1u << 20, uint64_t(1) << 30},  // 1 MiB stored, 1 GiB claimed
      {6, uint64_t(64) << 30},        // 6 bytes, 64 GiB
      {100, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.claimed);
    Archive a;
    Entry e;
    e.name = "big.bin";
    e.data = Bytes(c.data, 0x5A);
    e.overrideUnpacked = true;
    e.unpacked = c.claimed;
    a.add(e);
    a.file("after.txt", "ok");
    a.end();
    for (bool beside : {false, true}) {
      for (bool testOnly : {true, false}) {
        gExitStatus.Reset();
        harness.log.clear();
        a.save(box.root / "t.qor");
        ExtractSettings settings;
        settings.fileMasks.add("*");
        settings.addArchiveName((box.root / "t.qor").c_str());
        settings.testOnly = testOnly;
        settings.writeBesideTemporary = beside;
        EXPECT_EQ(RunExtraction(settings), 3);
        EXPECT_TRUE(harness.log.contains("CRC failed in big.bin"));
        EXPECT_EQ(dest(), testOnly ? Files{} : Files{"after.txt"});
        for (const auto& f : fs::directory_iterator(box.root / "dest")) fs::remove_all(f);
      }
    }
  }
}

// An entry with no name to create is damage, found by test as by extract; the entries beside it
// are not disturbed.
TEST_F(ExtractRunTest, EntryWithoutANameIsDamage) {
  const struct {
    std::string name;
    const char* shown;
  } cases[] = {{"", "???"}, {"..", ".."}, {"\\", "\\"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Archive a;
    a.file(c.name, "nameless");
    a.file("kept.txt", "ok");
    a.end();
    for (bool testOnly : {true, false}) {
      gExitStatus.Reset();
      harness.log.clear();
      for (const auto& f : fs::directory_iterator(box.root / "dest")) fs::remove_all(f);
      EXPECT_EQ(extract(a, testOnly), 3);
      EXPECT_TRUE(harness.log.contains(("The file \"" + std::string(c.shown) + "\" header is corrupt").c_str()));
      EXPECT_FALSE(harness.log.contains("Cannot create"));
      EXPECT_EQ(dest(), testOnly ? Files{} : Files{"kept.txt"});
    }
  }
}

// Another run writing into the same folder takes a temporary name between our look and our
// create: its file must survive, and ours goes under another name.
const char* const kTheirs = "another run's data";
int gRaces = 0;
OsHandle TakeFirstTemporary(const char* name, const WideChar* wide, OsHandle (*create)(const char*, const WideChar*)) {
  if (std::strstr(name, ".qorpack-") && gRaces++ == 0) std::ofstream(name) << kTheirs;
  return create(name, wide);
}
OsHandle RacedCreateAlways(const char* name, const WideChar* wide) {
  return TakeFirstTemporary(name, wide, DefaultOsFileOps().createAlways);
}
OsHandle RacedCreateNew(const char* name, const WideChar* wide) {
  return TakeFirstTemporary(name, wide, DefaultOsFileOps().createNew);
}

TEST_F(ExtractRunTest, TemporaryNamesTakenMeanwhileAreLeftAlone) {
  Archive a;
  a.file("f.txt", "ours");
  a.end();
  a.save(box.root / "t.qor");
  OsFileOps ops = DefaultOsFileOps();
  ops.createAlways = RacedCreateAlways;
  ops.createNew = RacedCreateNew;
  const OsFileOps* previous = SetOsFileOps(&ops);
  gRaces = 0;
  ExtractSettings settings;
  settings.fileMasks.add("*");
  settings.addArchiveName((box.root / "t.qor").c_str());
  settings.writeBesideTemporary = true;
  const int code = RunExtraction(settings);
  SetOsFileOps(previous);

  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadText("f.txt"), "ours");
  const Files left = dest();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(ReadText(left[0] == "f.txt" ? left[1] : left[0]), kTheirs);
  // The name carries the process, so that runs elsewhere do not even meet.
  EXPECT_NE(left[1].find(".qorpack-" + std::to_string(getpid()) + "-"), std::string::npos) << left[1];
}

// Files an archive cannot give whole are named, and the run ends with a warning, not success.
TEST_F(ExtractRunTest, DamageThatLosesAFileIsNotASuccess) {
  // No archive header at all: the block after the marker is the first file, which is kept.
  Archive headless;
  headless.file("first.txt", "1");
  headless.file("second.txt", "2");
  headless.end();
  headless.bytes.erase(headless.bytes.begin() + long(kArchiveMarkerSize),
                       headless.bytes.begin() + long(kArchiveMarkerSize + kArchiveHeaderSize));
  EXPECT_EQ(extract(headless), 1);
  EXPECT_TRUE(harness.log.contains("The archive header is corrupt"));
  EXPECT_EQ(dest(), (Files{"first.txt", "second.txt"}));

  // Started on a later volume: the part continued from the one before cannot be extracted.
  gExitStatus.Reset();
  harness.log.clear();
  for (const auto& f : fs::directory_iterator(box.root / "dest")) fs::remove_all(f);
  Archive later(kArcFlagVolume);
  Entry part;
  part.name = "split.bin";
  part.data = ToBytes("second half");
  part.flags = kEntFlagContinuedFromPrev;
  later.add(part);
  later.file("after.txt", "3");
  later.end();
  EXPECT_EQ(extract(later), 1);
  EXPECT_TRUE(harness.log.contains("split.bin begins in a previous volume and was not extracted"));
  EXPECT_EQ(dest(), (Files{"after.txt"}));
}

}  // namespace
