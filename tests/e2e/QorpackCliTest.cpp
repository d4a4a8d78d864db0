// qorpack as a user runs it: trees packed with "create" come back through "extract" bit for bit;
// damaged archives are reported with the module's exit codes and leave nothing half-written.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "TreeUtil.h"
#include "archive/ArchiveReader.h"
#include "extract/Comment.h"
#include "crypt/Crc32.h"
#include "extract/ExtractSettings.h"
#include "platform/Charset.h"
#include "report/ExitStatus.h"

namespace {

// QORPACK_BINARY comes from the build as a string literal, so the tests run exactly the binary
// that was built with them.
const std::string kQorpack = QORPACK_BINARY;

// Joins the quoted program path and args into one command line. The args go in as they are, so
// callers must Quote every path themselves; the result carries the exit code and the printed text
// that the tests check.
RunResult Qorpack(const std::string& args) { return RunCommand(Quote(kQorpack) + " " + args); }

// A tree with the cases that break archivers: empty files and folders, deep nesting, names
// beyond ASCII, a read-only file, odd seconds and sub-second times, many small files and one
// file of some MB.
void MakeSampleTree(const fs::path& root) {
  WriteFile(root / "empty.txt", "");
  WriteFile(root / "a/b/c/d/deep.txt", "deep\n");
  // No file lies in this folder, so it has to be made explicitly. The other folders appear as
  // parents of the files written into them.
  fs::create_directories(root / "empty-folder");
  WriteFile(root / fs::u8path("ünïcødé/Ελληνικά.txt"), "greek\n");
  WriteFile(root / fs::u8path("ünïcødé/日本語のファイル名.bin"), RandomBytes(1000, 1));
  WriteFile(root / fs::u8path("ünïcødé/emoji-😀.txt"), "smile\n");
  WriteFile(root / "readonly.txt", "do not touch\n");
  // Sizes grow by 7 bytes a file: f0.dat is empty and f149.dat has 1043 bytes. The index is also
  // the seed, so the contents differ but repeat from run to run.
  for (int i = 0; i < 150; i++)
    WriteFile(root / "many" / ("f" + std::to_string(i) + ".dat"), RandomBytes(size_t(i * 7), uint32_t(i)));
  // Part noise, part text: the packer meets both kinds of data in one entry.
  std::string large = RandomBytes(2 << 20, 99);
  while (large.size() < (5u << 20)) large += "line " + std::to_string(large.size() % 977) + " of a log\n";
  // The loop above stops somewhere past 5 MiB, in the middle of no particular line. Cutting to
  // exactly 5242880 bytes gives the listing check in the round trip test a fixed size to look for.
  large.resize(5u << 20);
  WriteFile(root / "large.bin", large);

  // Times last, deepest first, so that creating entries does not move a folder's time again.
  std::vector<fs::path> all;
  // The paths are collected before any time is set, so the walk is over when the tree's metadata
  // starts to change.
  for (const auto& e : fs::recursive_directory_iterator(root)) all.push_back(e.path());
  // Depth is the number of path components. Sorting by it in descending order puts a folder after
  // everything inside it.
  std::sort(all.begin(), all.end(), [](const fs::path& x, const fs::path& y) {
    return std::distance(x.begin(), x.end()) > std::distance(y.begin(), y.end());
  });
  // Neighbouring entries are one second apart, so odd and even seconds both occur in the tree.
  int64_t t = 1600000001;  // an odd second
  for (const auto& p : all) SetTime(p, t++, uint32_t((t * 7919) % 10000000) * 100);
  // Must follow the loop, which also visits empty.txt and would replace this time. It adds the
  // case of a time with no sub-second part.
  SetTime(root / "empty.txt", 1234567891, 0);
  // Comes last because the file's content and time have to be in place before it is locked.
  MakeReadOnly(root / "readonly.txt");
}

// Help counts as success, while an unknown command, a level outside the accepted range and a size
// with an unknown suffix all end with code 2.
TEST(QorpackCli, HelpAndBadCommandLine) {
  RunResult help = Qorpack("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("create"), std::string::npos);
  EXPECT_EQ(Qorpack("frobnicate x").code, 2);
  EXPECT_EQ(Qorpack("create --level 9 a.qor x").code, 2);
  EXPECT_EQ(Qorpack("create --volume-size 12q a.qor x").code, 2);
}

struct RoundTripCase {
  const char* options;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the options in a failing
// case's name line instead of the raw bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.options; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Each parameter set goes through create, list, test and extract on one archive. Packing "." below
// -C src stores names relative to src, so dst can be compared with src directly.
TEST_P(RoundTrip, TreeComesBackBitForBit) {
  ScratchDir dir;
  MakeSampleTree(dir / "src");
  const fs::path archive = dir / "tree.qor";
  RunResult c = Qorpack(std::string("create ") + GetParam().options + " " + Quote(archive) +
                        " -C " + Quote(dir / "src") + " .");
  // A fatal check, since every later step needs the archive.
  ASSERT_EQ(c.code, 0) << c.out;

  RunResult l = Qorpack("list " + Quote(archive));
  EXPECT_EQ(l.code, 0) << l.out;
  // The name must be listed the same way whichever --wide-names form stored it.
  EXPECT_NE(l.out.find("日本語のファイル名.bin"), std::string::npos) << l.out;
  // The size of large.bin, 5 << 20 bytes, as MakeSampleTree cut it.
  EXPECT_NE(l.out.find("5242880"), std::string::npos) << l.out;

  RunResult t = Qorpack("test " + Quote(archive));
  EXPECT_EQ(t.code, 0) << t.out;

  RunResult x = Qorpack("extract " + Quote(archive) + " -C " + Quote(dir / "dst"));
  ASSERT_EQ(x.code, 0) << x.out;
  // CompareTrees describes the differences, so an empty string means the trees match.
  EXPECT_EQ(CompareTrees(dir / "src", dir / "dst"), "");
}

INSTANTIATE_TEST_SUITE_P(
    WideNamesAndMethods, RoundTrip,
    ::testing::Values(RoundTripCase{"--wide-names=utf8 --method store"},
                      RoundTripCase{"--wide-names=compact --method lz --level 1"},
                      RoundTripCase{"--wide-names=compact --method lz --solid"}));

TEST(QorpackCli, NamesRelativeToCurrentFolderAndToDirectoryOption) {
  ScratchDir dir;
  WriteFile(dir / "top/sub/f.txt", "x");
  // The cd affects only the shell of this one command; the test process keeps its own current
  // folder. Both the archive and top/sub are therefore resolved inside the scratch folder.
  ASSERT_EQ(RunCommand("cd " + Quote(dir.path()) + " && " + Quote(kQorpack) + " c a.qor top/sub").code, 0);
  ASSERT_EQ(Qorpack("x " + Quote(dir / "a.qor") + " -C " + Quote(dir / "out1")).code, 0);
  EXPECT_EQ(ListTree(dir / "out1"), (std::vector<std::string>{"top", "top/sub", "top/sub/f.txt"}));

  // Here -C makes top the base, so top itself is not part of the stored name. The first archive
  // had no -C and kept it.
  ASSERT_EQ(Qorpack("c " + Quote(dir / "b.qor") + " -C " + Quote(dir / "top") + " sub/f.txt").code, 0);
  ASSERT_EQ(Qorpack("x " + Quote(dir / "b.qor") + " -C " + Quote(dir / "out2")).code, 0);
  EXPECT_EQ(ListTree(dir / "out2"), (std::vector<std::string>{"sub", "sub/f.txt"}));
}

struct VolumeCase {
  const char* options;
  // The order matters: the test opens names[0] as the first volume and deletes names[1] as the
  // middle one.
  std::vector<const char*> names;  // the volumes expected, in order
};

void PrintTo(const VolumeCase& c, std::ostream* os) { *os << c.options; }

class Volumes : public ::testing::TestWithParam<VolumeCase> {};

// 100k means 102400 bytes a volume. The 250000 random bytes of big.bin do not shrink, and 250000 /
// 102400 is about 2.4, so the set needs three volumes and big.bin has to cross volume borders.
TEST_P(Volumes, EntrySplitOverThreeVolumes) {
  ScratchDir dir;
  const std::string big = RandomBytes(250000, 7);
  WriteFile(dir / "src/small.txt", "before\n");
  WriteFile(dir / "src/big.bin", big);
  WriteFile(dir / "src/z-after.txt", "after\n");
  RunResult c = Qorpack(std::string("create --volume-size 100k ") + GetParam().options + " " +
                        Quote(dir / "set.qor") + " -C " + Quote(dir / "src") + " .");
  ASSERT_EQ(c.code, 0) << c.out;
  std::vector<std::string> made;
  // Only regular files count, which leaves out the src folder beside the volumes. This has to run
  // before anything is extracted into the same scratch folder.
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (e.is_regular_file()) made.push_back(e.path().filename().string());
  std::sort(made.begin(), made.end());
  std::vector<std::string> expected(GetParam().names.begin(), GetParam().names.end());
  // Directory order is unspecified, so both lists are sorted. Volume order would not do for the
  // expected names: "set.q00" sorts before "set.qor" because '0' comes before 'o'.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(made, expected);
  // The limit is an upper bound on the whole file, headers included; the last volume may be
  // smaller.
  for (const auto& v : made) EXPECT_LE(fs::file_size(dir / v), 100u * 1024) << v;

  const fs::path first = dir / GetParam().names[0];
  RunResult l = Qorpack("list " + Quote(first));
  EXPECT_EQ(l.code, 0) << l.out;
  // The split entry must be counted once, not once for each volume that holds a part of it.
  EXPECT_NE(l.out.find("3 files"), std::string::npos) << l.out;
  RunResult x = Qorpack("extract " + Quote(first) + " -C " + Quote(dir / "dst"));
  ASSERT_EQ(x.code, 0) << x.out;
  EXPECT_EQ(CompareTrees(dir / "src", dir / "dst"), "");

  // Without its middle volume the split entry cannot be completed: no part of it stays behind.
  fs::remove(dir / GetParam().names[1]);
  // A new target folder is used, so the big.bin from the successful extraction cannot be mistaken
  // for a leftover of this one.
  RunResult m = Qorpack("extract " + Quote(first) + " -C " + Quote(dir / "dst2"));
  EXPECT_EQ(m.code, 3) << m.out;
  EXPECT_NE(m.out.find("The required volume is absent"), std::string::npos) << m.out;
  EXPECT_FALSE(fs::exists(dir / "dst2/big.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    Naming, Volumes,
    ::testing::Values(
        VolumeCase{"--volume-naming ext --method store", {"set.qor", "set.q00", "set.q01"}},
        VolumeCase{"--volume-naming numbered", {"set.part1.qor", "set.part2.qor", "set.part3.qor"}},
        // A packed entry of a solid stream split across volumes.
        VolumeCase{"--solid --method lz", {"set.qor", "set.q00", "set.q01"}}));

// Byte offset of `needle` in the file.
size_t FindInFile(const fs::path& p, const std::string& needle) {
  // Returns the first match, or npos if there is none. Callers do arithmetic on the result, so the
  // needle has to be in the file. The search is case-sensitive: "VICTIM" finds the entry's data
  // and not the name victim.bin in its header.
  return ReadFile(p).find(needle);
}

// XOR with the nonzero 0x55 changes the byte whatever its value, and a second call restores it.
// The file keeps its length, so all other offsets stay valid. The offset must lie inside the file.
void FlipByte(const fs::path& p, size_t offset) {
  std::string s = ReadFile(p);
  s[offset] = char(s[offset] ^ 0x55);
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

// Gives each test its own intact archive of three entries, which the test then damages. The victim
// lies in the middle, so a test can tell what happens to the entries before and after it.
class Damaged : public ::testing::Test {
protected:
  void SetUp() override {
    WriteFile(dir / "src/first.txt", "the first file, intact\n");
    WriteFile(dir / "src/victim.bin", "VICTIM" + RandomBytes(300000, 3));
    WriteFile(dir / "src/last.txt", "the last file, intact\n");
    // The files are named one by one to fix their order in the archive. A fatal failure here makes
    // GoogleTest skip the test body.
    ASSERT_EQ(Qorpack("create " + Quote(archive) + " -C " + Quote(dir / "src") +
                      " first.txt victim.bin last.txt").code, 0);
  }
  RunResult extract() { return Qorpack("extract " + Quote(archive) + " -C " + Quote(dir / "dst")); }

  ScratchDir dir;
  // Initialised from dir, so it must stay declared after it: members are initialised in
  // declaration order.
  fs::path archive = dir / "d.qor";
};

TEST_F(Damaged, DataCrcMismatchRemovesTheFileAndKeepsTheOthers) {
  // 1000 bytes past the marker is well inside the 300000 random bytes, so only the data is hit and
  // every header stays valid.
  FlipByte(archive, FindInFile(archive, "VICTIM") + 1000);
  RunResult r = extract();
  EXPECT_EQ(r.code, 3) << r.out;
  EXPECT_NE(r.out.find("CRC failed in victim.bin"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "dst/victim.bin"));
  EXPECT_TRUE(fs::exists(dir / "dst/first.txt"));
  EXPECT_TRUE(fs::exists(dir / "dst/last.txt"));
  // The test command must find the same damage without writing any files.
  EXPECT_EQ(Qorpack("test " + Quote(archive)).code, 3);
}

TEST_F(Damaged, HeaderCrcMismatchIsReported) {
  // The entry's modification time field: the header no longer matches its CRC.
  const size_t name = FindInFile(archive, "last.txt");
  // The fixed part of the header takes the 32 bytes before the name, and the field starts 20 bytes
  // into it. With the name at offset 500, the header starts at 468 and the byte changed is 488.
  FlipByte(archive, name - 32 + 20);
  RunResult r = extract();
  // A damaged entry header is a warning: its data still has its own CRC to pass.
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("The file \"last.txt\" header is corrupt"), std::string::npos) << r.out;
}

TEST_F(Damaged, TruncatedArchiveLeavesNoPartialFile) {
  // The victim has 300006 bytes of data, so the cut falls about halfway through it, and last.txt
  // is lost altogether. Only first.txt lies wholly before the cut.
  fs::resize_file(archive, FindInFile(archive, "VICTIM") + 150000);
  RunResult r = extract();
  EXPECT_EQ(r.code, 3) << r.out;
  EXPECT_FALSE(fs::exists(dir / "dst/victim.bin"));
  EXPECT_TRUE(fs::exists(dir / "dst/first.txt"));
}

TEST_F(Damaged, NotAnArchiveAtAll) {
  // Replaces the archive that SetUp made with noise that has no archive structure.
  WriteFile(archive, RandomBytes(5000, 11));
  RunResult r = extract();
  EXPECT_EQ(r.code, 2) << r.out;
  // An unrecognised file must be refused before the target folder is created.
  EXPECT_FALSE(fs::exists(dir / "dst"));
  EXPECT_EQ(Qorpack("list " + Quote(archive)).code, 2);
  // A file that cannot be found has its own code, 6, apart from the 2 for one that is no archive.
  EXPECT_EQ(Qorpack("extract " + Quote(dir / "missing.qor")).code, 6);
}

TEST(QorpackCli, ExistingFilesAreKeptUnlessOverwriteIsAsked) {
  ScratchDir dir;
  WriteFile(dir / "src/f.txt", "archived");
  ASSERT_EQ(Qorpack("c " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " f.txt").code, 0);
  WriteFile(dir / "dst/f.txt", "local");
  // The three runs share this command and differ only in the option added. The overwriting run has
  // to come last, because it replaces the local text the other two check for.
  const std::string x = "x " + Quote(dir / "a.qor") + " -C " + Quote(dir / "dst");
  Qorpack(x);  // nobody at a terminal to ask: the local file stays
  EXPECT_EQ(ReadFile(dir / "dst/f.txt"), "local");
  Qorpack(x + " --skip-existing");
  EXPECT_EQ(ReadFile(dir / "dst/f.txt"), "local");
  EXPECT_EQ(Qorpack(x + " --overwrite").code, 0);
  EXPECT_EQ(ReadFile(dir / "dst/f.txt"), "archived");
}

TEST(QorpackCli, FailedCreateWritesNothing) {
  ScratchDir dir;
  WriteFile(dir / "src/f.txt", "x");
  const fs::path a = dir / "out.qor";
  // One good name does not save the run: the missing file makes it fail with code 6, and the last
  // check shows that no archive was left.
  EXPECT_EQ(Qorpack("c " + Quote(a) + " -C " + Quote(dir / "src") + " f.txt missing.txt").code, 6);
  // A volume size of 30 is refused as a bad command line.
  EXPECT_EQ(Qorpack("c --volume-size 30 " + Quote(a) + " -C " + Quote(dir / "src") + " f.txt").code, 2);
  // A module that holds the archive marker would have its own bytes taken for the archive.
  WriteFile(dir / "module.bin", FakeModule(1000) + std::string("Qor!\x1a\x07\x00", 7) + "rest");
  EXPECT_EQ(Qorpack("c --sfx " + Quote(dir / "module.bin") + " " + Quote(a) + " -C " +
                    Quote(dir / "src") + " f.txt").code, 2);
  // Covers all three refused runs at once: neither out.qor nor any temporary file may appear
  // beside the inputs.
  EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"module.bin", "src", "src/f.txt"}));
}

TEST(QorpackCli, ArchiveBehindAModuleIsFound) {
  ScratchDir dir;
  WriteFile(dir / "src/readme.txt", "inside the installer\n");
  WriteFile(dir / "module.exe", FakeModule(70002));
  // The é is given as its two UTF-8 bytes and the lines end in CR LF, so a change of encoding or
  // of line ends would show in the listing.
  WriteFile(dir / "script.txt", "Title=Caf\xc3\xa9\r\nPath=.\\x\r\n");
  ASSERT_EQ(Qorpack("c --sfx " + Quote(dir / "module.exe") + " --script " + Quote(dir / "script.txt") +
                    " " + Quote(dir / "setup.exe") + " -C " + Quote(dir / "src") + " .").code, 0);
  // The script comes back as it was written (the host's code page is UTF-8).
  EXPECT_NE(Qorpack("l " + Quote(dir / "setup.exe")).out.find("Comment:\nTitle=Caf\xc3\xa9\r\nPath=.\\x\r\n"),
            std::string::npos);
  // The module fills the first 70002 bytes of the result. Its PE checksum is masked on both sides
  // because that field may differ once an archive follows the module.
  EXPECT_EQ(WithoutPeChecksum(ReadFile(dir / "setup.exe").substr(0, 70002)), WithoutPeChecksum(ReadFile(dir / "module.exe")));
  ASSERT_EQ(Qorpack("x " + Quote(dir / "setup.exe") + " -C " + Quote(dir / "dst")).code, 0);
  EXPECT_EQ(ReadFile(dir / "dst/readme.txt"), "inside the installer\n");
}

}  // namespace

namespace {

TEST(QorpackCli, EncryptedArchiveNeedsItsPassword) {
  ScratchDir dir;
  // Noise does not shrink: 70000 bytes at 30720 a volume force at least three volumes, so
  // encrypted data continues from one file to the next.
  WriteFile(dir / "src/noise.bin", RandomBytes(70000, 5));
  std::string text;
  for (int i = 0; i < 3000; i++) text += "line " + std::to_string(i) + "\n";
  WriteFile(dir / "src/text.txt", text);
  // Small volumes put encrypted parts into several files.
  ASSERT_EQ(Qorpack("c -p 'pass word' -v 30k " + Quote(dir / "e.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  // Kept apart from src, which is compared as a whole below; it is used for the last archive of
  // this test.
  WriteFile(dir / "src2/only.txt", "plain");
  EXPECT_EQ(ReadFile(dir / "e.qor").find(text.substr(0, 40)), std::string::npos);

  RunResult good = Qorpack("x -p 'pass word' " + Quote(dir / "e.qor") + " -C " + Quote(dir / "good"));
  ASSERT_EQ(good.code, 0) << good.out;
  EXPECT_EQ(CompareTrees(dir / "src", dir / "good"), "");

  // Each entry has a salt of its own (right after its name), so equal files do not encrypt alike.
  const std::string same = RandomBytes(5000, 8);
  WriteFile(dir / "twins/one.bin", same);
  WriteFile(dir / "twins/two.bin", same);
  ASSERT_EQ(Qorpack("c -p pw " + Quote(dir / "t.qor") + " -C " + Quote(dir / "twins") + " .").code, 0);
  const std::string twins = ReadFile(dir / "t.qor");
  // Both names are 7 bytes long, so adding 7 moves from the start of the name to the first byte
  // after it, where the 8 compared bytes begin.
  const size_t one = twins.find("one.bin") + 7, two = twins.find("two.bin") + 7;
  EXPECT_NE(twins.substr(one, 8), twins.substr(two, 8));
  EXPECT_EQ(Qorpack("t -p pw " + Quote(dir / "t.qor")).code, 0);

  RunResult wrong = Qorpack("x -p other " + Quote(dir / "e.qor") + " -C " + Quote(dir / "wrong"));
  EXPECT_EQ(wrong.code, 3) << wrong.out;
  EXPECT_NE(wrong.out.find("wrong password"), std::string::npos) << wrong.out;
  // Nothing may remain, neither a partly decrypted file nor an empty one.
  EXPECT_EQ(ListTree(dir / "wrong"), std::vector<std::string>{});

  // Nobody to ask: the run stops with the fatal code rather than reporting success.
  RunResult none = Qorpack("x " + Quote(dir / "e.qor") + " -C " + Quote(dir / "none"));
  EXPECT_NE(none.code, 0) << none.out;
  EXPECT_EQ(ListTree(dir / "none"), std::vector<std::string>{});
  // Also when the archive holds files that were extracted before the question came up.
  WriteFile(dir / "src2/a-empty.txt", "");
  ASSERT_EQ(Qorpack("c -p pw " + Quote(dir / "e3.qor") + " -C " + Quote(dir / "src2") + " .").code, 0);
  RunResult partly = Qorpack("x " + Quote(dir / "e3.qor") + " -C " + Quote(dir / "partly"));
  EXPECT_EQ(partly.code, 2) << partly.out;
  // The file with data needs the password and must not appear. Nothing is asserted about
  // a-empty.txt, which has no data to decrypt.
  EXPECT_FALSE(fs::exists(dir / "partly/only.txt"));
}

}  // namespace

namespace {

TEST(QorpackCli, EveryMethodAndLevelRoundTrips) {
  ScratchDir dir;
  std::string text;
  // 37 and 1000 share no factor, so the numbers run through all of 0 to 999 before repeating. The
  // 4000 lines are thus the same 1000 lines four times over, which gives the packers something to
  // find.
  for (int i = 0; i < 4000; i++) text += "entry " + std::to_string(i * 37 % 1000) + " of the text\n";
  WriteFile(dir / "src/text.txt", text);
  WriteFile(dir / "src/noise.bin", RandomBytes(40000, 21));
  // A slice of text.txt, so there is also repetition between entries, which a solid stream can
  // use.
  WriteFile(dir / "src/sub/again.txt", text.substr(1000, 20000));
  // Each string is pasted after "-m ", so it may carry further options: "lz -l 1" becomes "-m lz
  // -l 1".
  const char* methods[] = {"store", "lz -l 1", "lz -l 5", "lz --solid", "ppm", "ppm:4:8 --solid", "ppm -l 5"};
  int n = 0;
  for (const char* m : methods) {
    const fs::path a = dir / ("m" + std::to_string(n) + ".qor"), out = dir / ("out" + std::to_string(n));
    n++;
    ASSERT_EQ(Qorpack(std::string("c -m ") + m + " " + Quote(a) + " -C " + Quote(dir / "src") + " .").code, 0) << m;
    RunResult x = Qorpack("x " + Quote(a) + " -C " + Quote(out));
    ASSERT_EQ(x.code, 0) << m << "\n" << x.out;
    EXPECT_EQ(CompareTrees(dir / "src", out), "") << m;
    // The limit is the size of text.txt alone, 87560 bytes, while the input totals 147560. With
    // 40000 bytes of noise that cannot shrink, the two texts have to pack well below their size.
    if (std::string(m) != "store") EXPECT_LT(fs::file_size(a), text.size()) << m;
    // Noise does not shrink and is stored instead, except in a solid stream, which must not
    // skip any entry's bytes.
    const std::string listing = Qorpack("l " + Quote(a)).out;
    // Finds the line break before the name. On the first line there is none, and npos + 1 wraps to
    // 0, which is still the right start. With breaks at 100 and 160, the line is the 59 characters
    // from 101.
    const size_t line = listing.rfind('\n', listing.find("noise.bin"));
    const std::string noiseLine = listing.substr(line + 1, listing.find('\n', line + 1) - line - 1);
    const bool solid = std::string(m).find("solid") != std::string::npos;
    // Compares two truth values, so it checks both directions: "store" must be listed without
    // --solid and must not be listed with it.
    EXPECT_EQ(noiseLine.find(" store ") != std::string::npos, !solid) << m << ": " << noiseLine;
  }
  EXPECT_EQ(Qorpack("c -m zip " + Quote(dir / "z.qor") + " " + Quote(dir / "src")).code, 2);
  EXPECT_EQ(Qorpack("c -m ppm:1 " + Quote(dir / "z.qor") + " " + Quote(dir / "src")).code, 2);
  // Covers both refused method names above, the unknown one and the one with an unaccepted
  // parameter.
  EXPECT_FALSE(fs::exists(dir / "z.qor"));
}

}  // namespace

namespace {

TEST(QorpackCli, EncryptedHeadersHideNamesAndNeedThePassword) {
  ScratchDir dir;
  WriteFile(dir / "src/sub/secret-name.txt", "hidden\n");
  WriteFile(dir / "src/noise.bin", RandomBytes(60000, 9));
  // The same file serves as script and as entry, so one file tests the hiding of both names and
  // comment. The trailing space lets more options be appended, as the -v call does.
  const std::string create = "c -p pw --encrypt-headers --script " + Quote(dir / "src/sub/secret-name.txt") + " ";
  ASSERT_EQ(Qorpack(create + Quote(dir / "h.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  // 60000 bytes of noise at 25600 a volume need at least three volumes, so encrypted headers are
  // also read at the start of later volumes.
  ASSERT_EQ(Qorpack(create + "-v 25k " + Quote(dir / "hv.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  EXPECT_EQ(ReadFile(dir / "h.qor").find("secret-name"), std::string::npos);

  for (const char* archive : {"h.qor", "hv.qor"}) {
    RunResult l = Qorpack("l -p pw " + Quote(dir / archive));
    EXPECT_EQ(l.code, 0) << l.out;
    EXPECT_NE(l.out.find("secret-name.txt"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("Comment:\nhidden\n"), std::string::npos) << l.out;
    const fs::path out = dir / (std::string("out-") + archive);
    RunResult x = Qorpack("x -p pw " + Quote(dir / archive) + " -C " + Quote(out));
    ASSERT_EQ(x.code, 0) << x.out;
    EXPECT_EQ(CompareTrees(dir / "src", out), "");
  }
  RunResult wrong = Qorpack("x -p nope " + Quote(dir / "h.qor") + " -C " + Quote(dir / "wrong"));
  EXPECT_EQ(wrong.code, 3) << wrong.out;
  EXPECT_NE(wrong.out.find("wrong password"), std::string::npos) << wrong.out;
  EXPECT_FALSE(fs::exists(dir / "wrong/noise.bin"));
  // Encrypted headers need a password to encrypt with, so the option without -p is a command line
  // error.
  EXPECT_EQ(Qorpack("c --encrypt-headers " + Quote(dir / "n.qor") + " " + Quote(dir / "src")).code, 2);
}

}  // namespace

namespace {

// The installer script as the module reads it from what qorpack wrote, with the comment's
// header for its method and flags.
struct ModuleComment {
  // Stays false when the archive cannot be opened as well as when its comment cannot be read.
  bool read = false;
  std::string text;
  uint8_t method = 0;
  bool utf16 = false;
  bool encrypted = false;
};

// Runs the reading code inside the test process, not through the qorpack binary. It reads the
// comment's text first, then goes back and finds the same entry again to copy its method and
// flags.
ModuleComment ReadComment(const fs::path& archive) {
  BuildCrc32Table();
  BuildLeadByteTable();
  // The exit status is global to the process, so an error left from an earlier call must not carry
  // over into this one.
  gExitStatus.Reset();
  ExtractSettings settings;
  // The password is left at its default, so a comment that needed one could not be read here.
  ArchiveReader reader(settings.password);
  ModuleComment r;
  if (!reader.openChecked(archive.c_str())) return r;
  GrowArray<uint8_t> text;
  r.read = ReadArchiveComment(reader, text);
  r.text.assign(reinterpret_cast<const char*>(text.data()), text.size());
  // Reading the text has moved the position past the comment, so the search must restart right
  // behind the archive header. Adding archiveOffset keeps this correct when something precedes the
  // archive.
  reader.seek(int64_t(reader.archiveOffset) + int64_t(kArchiveMarkerSize) + reader.archiveHeader.headerSize,
              SeekOrigin::Begin);
  if (reader.findServiceEntry(kServiceComment)) {
    r.method = reader.serviceEntry.method;
    r.utf16 = (reader.serviceEntry.attributes & kServiceFlagUnicodeComment) != 0;
    r.encrypted = reader.serviceEntry.hasFlag(kEntFlagEncrypted);
  }
  return r;
}

// The é puts the text beyond ASCII, and the 40 lines repeat five tool names, so the script is
// worth packing.
std::string LongScript() {
  std::string s = "Title=Caf\xc3\xa9 tools\r\n";
  for (int i = 0; i < 40; i++) s += "Shortcut=D, \"tool" + std::to_string(i % 5) + ".exe\", , , \"Tools\"\r\n";
  return s;
}

// Every way of storing the script reaches the module and `list` as the same text; with
// encrypted file data the script still needs no password, and the files still need theirs.
TEST(QorpackCli, ScriptsReachTheModuleAndTheListing) {
  ScratchDir dir;
  WriteFile(dir / "src/f.txt", "payload\n");
  std::string ascii;
  for (int i = 0; i < 40; i++) ascii += "Shortcut=D, \"tool" + std::to_string(i % 5) + ".exe\"\r\n";
  const std::string utf8 = LongScript();
  const struct {
    const char* options;
    // A reference, not a copy: the loop below tells the scripts apart by address, and both strings
    // outlive the table.
    const std::string& script;
    bool packed;
    bool utf16;
  } cases[] = {
      {"-m store", ascii, false, false},
      {"-m store --script-utf16", ascii, false, true},
      {"-m lz", ascii, true, false},
      {"-m lz --script-utf16", ascii, true, true},
      {"-m ppm", utf8, true, true},  // beyond ASCII: UTF-16 without being asked
      {"-m lz --solid -p pw", ascii, true, false},
  };
  WriteFile(dir / "script-ascii.txt", ascii);
  WriteFile(dir / "script-utf8.txt", utf8);
  for (const auto& c : cases) {
    const fs::path archive = dir / "s.qor";
    // Picks the file on disk that holds the case's script by comparing addresses, so every entry
    // in the table must refer to ascii or utf8 itself.
    const std::string script = &c.script == &ascii ? "script-ascii.txt" : "script-utf8.txt";
    RunResult made = Qorpack(std::string("c ") + c.options + " --script " + Quote(dir / script) + " " +
                             Quote(archive) + " -C " + Quote(dir / "src") + " .");
    ASSERT_EQ(made.code, 0) << c.options << "\n" << made.out;
    const ModuleComment m = ReadComment(archive);
    EXPECT_TRUE(m.read) << c.options;
    // The text must equal the original even where it was stored as UTF-16; how it was stored shows
    // only in the fields checked next.
    EXPECT_EQ(m.text, c.script) << c.options;
    // 0x30 is the method value of a comment stored without packing.
    EXPECT_EQ(m.method != 0x30, c.packed) << c.options;
    EXPECT_EQ(m.utf16, c.utf16) << c.options;
    EXPECT_FALSE(m.encrypted) << c.options;
    // Given no password even for the encrypted case, since neither the names nor the script need
    // one there.
    RunResult l = Qorpack("l " + Quote(archive));
    EXPECT_EQ(l.code, 0) << c.options << "\n" << l.out;
    EXPECT_NE(l.out.find("Comment:\n" + c.script + "\n"), std::string::npos) << c.options << "\n" << l.out;
    const bool encrypted = std::strstr(c.options, "-p ") != nullptr;
    const fs::path out = dir / "out";
    // All cases extract to the same folder. Without this, the f.txt of the previous case would
    // already exist and could satisfy the check.
    fs::remove_all(out);
    RunResult x = Qorpack("x " + std::string(encrypted ? "--password=pw " : "") + Quote(archive) + " -C " + Quote(out));
    ASSERT_EQ(x.code, 0) << c.options << "\n" << x.out;
    EXPECT_EQ(ReadFile(out / "f.txt"), "payload\n") << c.options;
    if (encrypted) EXPECT_NE(Qorpack("x " + Quote(archive) + " -C " + Quote(dir / "nopw")).code, 0);
  }
  // Text that is not UTF-8 has no UTF-16 form; --script-utf16 without a script means nothing.
  WriteFile(dir / "latin1.txt", "Caf\xe9");
  EXPECT_EQ(Qorpack("c --script-utf16 --script " + Quote(dir / "latin1.txt") + " " + Quote(dir / "l.qor") +
                    " -C " + Quote(dir / "src") + " .").code, 2);
  EXPECT_EQ(Qorpack("c --script-utf16 " + Quote(dir / "l.qor") + " -C " + Quote(dir / "src") + " .").code, 2);
  // A script larger than the module reads would be taken for damage by every installer.
  WriteFile(dir / "huge.txt", std::string((16u << 20) + 1, 'x'));
  EXPECT_EQ(Qorpack("c --script " + Quote(dir / "huge.txt") + " " + Quote(dir / "l.qor") + " -C " +
                    Quote(dir / "src") + " .").code, 2);
  // Holds for all three refused scripts, which share this archive name.
  EXPECT_FALSE(fs::exists(dir / "l.qor"));
}

// --password alone asks on the terminal; with none (standard input is /dev/null here) every
// command stops at once with the fatal code, writes nothing and reads no password from anywhere.
TEST(QorpackCli, PasswordPromptNeedsATerminal) {
  ScratchDir dir;
  WriteFile(dir / "src/f.txt", "x");
  ASSERT_EQ(Qorpack("c -p secret " + Quote(dir / "e.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  const struct {
    // Run from inside the scratch folder, so the names are relative. A bare --password must not
    // take the next word as its value, be it an archive name or an option.
    const char* command;
    const char* expect;  // a part of the message
  } cases[] = {
      {"c --password new.qor -C src .", "there is none"},
      {"c new.qor --password -C src .", "there is none"},
      {"c --password= new.qor -C src .", "the password is empty"},
      {"x --password e.qor -C out", "there is none"},
      {"t --password e.qor", "there is none"},
      {"l --password e.qor", "there is none"},
      {"x --password= e.qor -C out", "the password is empty"},
  };
  for (const auto& c : cases) {
    // The variable holds the right password for e.qor, so a program that consulted it would
    // succeed and fail the code check.
    RunResult r = RunCommand("cd " + Quote(dir.path()) + " && QORPACK_PASSWORD=secret " + Quote(kQorpack) +
                             " " + c.command);
    EXPECT_EQ(r.code, 2) << c.command << "\n" << r.out;
    EXPECT_NE(r.out.find(c.expect), std::string::npos) << c.command << "\n" << r.out;
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << c.command;
    // The same tree is expected after every case: no new.qor, no out folder and an e.qor still in
    // place.
    EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"e.qor", "src", "src/f.txt"})) << c.command;
  }
  // The value forms take the password as given.
  for (const char* form : {"-psecret", "-p secret", "--password=secret"})
    EXPECT_EQ(Qorpack("t " + std::string(form) + " " + Quote(dir / "e.qor")).code, 0) << form;
  EXPECT_NE(Qorpack("--help").out.find("--password=PASSWORD"), std::string::npos);
}

// Files packed on several threads give the archive a single thread gives, byte for byte, and it
// comes back intact, encrypted too.
TEST(QorpackCli, JobsDoNotChangeTheArchive) {
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 3000; i++) text += "entry " + std::to_string(i * 37 % 1000) + " of the text\n";
  // Each file starts 900 bytes further into the text, from 65670 bytes for f0 down to 30570 for
  // f39. The unequal sizes let jobs finish out of order, which must not show in the archive.
  for (int i = 0; i < 40; i++)
    WriteFile(dir / ("src/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt"), text.substr(size_t(i) * 900));
  WriteFile(dir / "src/noise.bin", RandomBytes(200000, 3));
  WriteFile(dir / "src/empty.txt", "");
  for (const char* options : {"-l 3", "-l 1 -p secret"}) {
    std::string first;
    // The single-thread run comes first, because its bytes are what the other run is measured
    // against.
    for (const char* jobs : {"1", "4"}) {
      const fs::path a = dir / (std::string("j") + jobs + ".qor");
      // Both option sets use the names j1.qor and j4.qor, so the archive of the previous set has
      // to go.
      fs::remove(a);
      RunResult c = Qorpack(std::string("c -q ") + options + " -j " + jobs + " " + Quote(a) + " -C " + Quote(dir / "src") + " .");
      ASSERT_EQ(c.code, 0) << options << " -j " << jobs << "\n" << c.out;
      std::string bytes = ReadFile(a);
      // Encrypted entries carry random salts: compare only without a password.
      if (std::string(options).find("-p") == std::string::npos) {
        if (first.empty()) first = bytes;
        // The comparison sits inside EXPECT_TRUE so that a mismatch does not print two binary
        // archives.
        EXPECT_TRUE(bytes == first) << options << " -j " << jobs;
      }
      RunResult t = Qorpack(std::string("t -q ") + (std::string(options).find("-p") != std::string::npos ? "-p secret " : "") + Quote(a));
      EXPECT_EQ(t.code, 0) << options << " -j " << jobs << "\n" << t.out;
    }
  }
  // Zero jobs is refused, not taken as a request for the default.
  EXPECT_EQ(Qorpack("c -j 0 " + Quote(dir / "z.qor") + " " + Quote(dir / "src")).code, 2);
}

}  // namespace
