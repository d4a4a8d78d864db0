// qorpack as a new user runs it, with the names and command lines that broke it: nothing is
// dropped or destroyed without a word, and nothing aborts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "TreeUtil.h"
#include "archive/ArchiveReader.h"
#include "crypt/Crc32.h"
#include "extract/ExtractSettings.h"
#include "platform/Charset.h"
#include "report/ExitStatus.h"

namespace {

const std::string kQorpack = QORPACK_BINARY;

RunResult Qorpack(const std::string& args) { return RunCommand(Quote(kQorpack) + " " + args); }

bool Has(const RunResult& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

// A name that is not UTF-8 (Latin-1 here) is stored read as Latin-1, with a warning, and comes
// back as that character.
TEST(CarelessCreate, NameThatIsNotUtf8IsStoredWithAWarning) {
  ScratchDir dir;
  WriteFile(dir / "src/caf\xe9.txt", "latin-1 name\n");
  WriteFile(dir / "src/plain.txt", "plain\n");
  RunResult c = Qorpack("c " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .");
  EXPECT_EQ(c.code, 1) << c.out;
  EXPECT_TRUE(Has(c, "caf\\xe9.txt is not UTF-8; stored as caf\xc3\xa9.txt")) << c.out;
  RunResult l = Qorpack("l " + Quote(dir / "a.qor"));
  EXPECT_TRUE(Has(l, "caf\xc3\xa9.txt")) << l.out;
  ASSERT_EQ(Qorpack("x " + Quote(dir / "a.qor") + " -C " + Quote(dir / "out")).code, 0);
  EXPECT_EQ(ReadFile(dir / "out/caf\xc3\xa9.txt"), "latin-1 name\n");
  EXPECT_EQ(ReadFile(dir / "out/plain.txt"), "plain\n");
}

// Two sources under one stored name, or under names only case tells apart, would lose one of
// them on extraction: create refuses and writes nothing.
TEST(CarelessCreate, CollidingStoredNamesAreRefused) {
  const struct {
    std::vector<std::string> files;
    const char* message;
  } cases[] = {
      {{"a\\b", "a_b"}, "would both be stored as a_b"},
      {{"README", "readme"}, "differ only in case"},
      {{"sub/\xc3\x84rger.txt", "sub/\xc3\xa4rger.txt"}, "differ only in case"},
      {{"\xce\xb1.txt", "\xce\x91.txt"}, "differ only in case"},
      {{"Dir/x", "dir/y"}, "differ only in case"},  // the two folders' entries
      {{"caf\xe9", "caf\xc3\xa9"}, "would both be stored as caf\xc3\xa9"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    for (const auto& f : c.files) WriteFile(dir / ("src/" + f), f);
    RunResult r = Qorpack("c " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .");
    EXPECT_EQ(r.code, 2) << c.files[0] << "\n" << r.out;
    EXPECT_TRUE(Has(r, c.message)) << c.files[0] << "\n" << r.out;
    EXPECT_FALSE(fs::exists(dir / "a.qor")) << c.files[0];
  }
  // One file named twice is one entry, not a collision.
  ScratchDir dir;
  WriteFile(dir / "src/f.txt", "x");
  RunResult twice = Qorpack("c " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " f.txt ./f.txt .");
  EXPECT_EQ(twice.code, 0) << twice.out;
  EXPECT_TRUE(Has(Qorpack("l " + Quote(dir / "a.qor")), "1 files, 0 folders")) << twice.out;
}

// An archive named like one of its inputs would replace that input with an archive that lacks
// it.
TEST(CarelessCreate, ArchiveThatIsAlsoAnInputIsRefused) {
  ScratchDir dir;
  WriteFile(dir / "doc.txt", "the only copy\n");
  const std::string in = "cd " + Quote(dir.path()) + " && " + Quote(kQorpack);
  for (const char* command : {" c doc.txt doc.txt", " c ./doc.txt doc.txt other", " c doc.txt -C . ./doc.txt",
                              " c -v 10k --volume-naming numbered doc.part1.qor doc.part1.qor"}) {
    if (std::string(command).find("part1") != std::string::npos) WriteFile(dir / "doc.part1.qor", "old");
    RunResult r = RunCommand(in + command);
    EXPECT_EQ(r.code, 2) << command << "\n" << r.out;
    EXPECT_TRUE(Has(r, "is also an input")) << command << "\n" << r.out;
  }
  EXPECT_EQ(ReadFile(dir / "doc.txt"), "the only copy\n");
  EXPECT_EQ(ReadFile(dir / "doc.part1.qor"), "old");
}

// The salts in front of the encrypted headers of one volume, and the data salts of its entries,
// as the module's reader finds them.
struct VolumeSalts {
  std::set<std::string> header, data;
  size_t headers = 0, entries = 0;
};

VolumeSalts SaltsOf(const fs::path& volume, const char* password) {
  BuildCrc32Table();
  BuildLeadByteTable();
  gExitStatus.Reset();
  ExtractSettings settings;
  std::snprintf(settings.password, sizeof settings.password, "%s", password);
  ArchiveReader reader(settings.password);
  VolumeSalts r;
  if (!reader.openChecked(volume.c_str())) return r;
  const std::string bytes = ReadFile(volume);
  while (reader.readNextBlock()) {
    r.header.insert(bytes.substr(size_t(reader.blockPos), 8));
    r.headers++;
    if (reader.blockType == kBlockEnd) break;
    if (reader.blockType == kBlockFile && reader.fileEntry.hasFlag(kEntFlagSalt)) {
      r.data.insert(std::string(reinterpret_cast<const char*>(reader.fileEntry.salt), 8));
      r.entries++;
    }
    reader.seekToNextBlock();
  }
  return r;
}

// Every header of a volume shares the volume's salt, so that a reader derives one header key
// per volume; file data keeps a salt per entry, so equal files still encrypt differently.
TEST(CarelessCreate, EncryptedHeadersShareOneSaltPerVolume) {
  ScratchDir dir;
  for (int i = 0; i < 12; i++) WriteFile(dir / ("src/f" + std::to_string(i) + ".bin"), RandomBytes(4000, 3));
  RunResult c = Qorpack("c -m store -p pw --encrypt-headers -v 20k " + Quote(dir / "h.qor") + " -C " +
                        Quote(dir / "src") + " .");
  ASSERT_EQ(c.code, 0) << c.out;
  std::set<std::string> volumeSalts;
  size_t entries = 0;
  for (const char* v : {"h.qor", "h.q00", "h.q01"}) {
    const VolumeSalts s = SaltsOf(dir / v, "pw");
    EXPECT_GE(s.headers, 3u) << v;
    EXPECT_EQ(s.header.size(), 1u) << v;
    EXPECT_EQ(s.data.size(), s.entries) << v;
    volumeSalts.insert(s.header.begin(), s.header.end());
    entries += s.entries;
  }
  EXPECT_EQ(volumeSalts.size(), 3u);
  EXPECT_GE(entries, 12u);
  RunResult l = Qorpack("l -p pw " + Quote(dir / "h.qor"));
  EXPECT_EQ(l.code, 0) << l.out;
  EXPECT_TRUE(Has(l, "12 files, 0 folders")) << l.out;
  EXPECT_EQ(Qorpack("t -p pw " + Quote(dir / "h.qor")).code, 0);
}

// Started at a later volume, list, test and extract go back to the first one when they can
// find it, and otherwise fail naming it, instead of reporting success for part of the set.
TEST(CarelessVolumes, LaterVolumeStartsFromTheFirst) {
  const struct {
    const char* options;
    std::vector<const char*> names;
  } cases[] = {
      {"--volume-naming ext", {"s.qor", "s.q00", "s.q01"}},
      {"--volume-naming numbered", {"s.part1.qor", "s.part2.qor", "s.part3.qor"}},
      {"-p pw --encrypt-headers", {"s.qor", "s.q00", "s.q01"}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "src/a.txt", "first\n");
    WriteFile(dir / "src/big.bin", RandomBytes(250000, 4));
    WriteFile(dir / "src/z.txt", "last\n");
    const std::string pw = std::strstr(c.options, "-p pw") ? "-p pw " : "";
    ASSERT_EQ(Qorpack(std::string("c -m store -v 100k ") + c.options + " " + Quote(dir / "s.qor") + " -C " +
                      Quote(dir / "src") + " .").code, 0) << c.options;
    for (const char* later : {c.names[1], c.names[2]}) {
      RunResult l = Qorpack("l " + pw + Quote(dir / later));
      EXPECT_EQ(l.code, 0) << later << "\n" << l.out;
      EXPECT_TRUE(Has(l, "3 files")) << later << "\n" << l.out;
      EXPECT_TRUE(Has(l, "starting from " + (dir / c.names[0]).string())) << l.out;
      RunResult t = Qorpack("t " + pw + Quote(dir / later));
      EXPECT_EQ(t.code, 0) << later << "\n" << t.out;
      EXPECT_TRUE(Has(t, "Testing a.txt  OK")) << later << "\n" << t.out;
    }
    RunResult x = Qorpack("x " + pw + Quote(dir / c.names[2]) + " -C " + Quote(dir / "out"));
    EXPECT_EQ(x.code, 0) << x.out;
    EXPECT_EQ(CompareTrees(dir / "src", dir / "out"), "") << c.options;

    fs::rename(dir / c.names[0], dir / "elsewhere");
    for (const char* command : {"l ", "t ", "x "}) {
      RunResult r = Qorpack(command + pw + Quote(dir / c.names[1]) + " -C " + Quote(dir / "out2"));
      EXPECT_EQ(r.code, 6) << command << c.options << "\n" << r.out;
      EXPECT_TRUE(Has(r, "is not the first volume of its set; its first volume " + (dir / c.names[0]).string()))
          << r.out;
    }
    EXPECT_FALSE(fs::exists(dir / "out2"));
  }
}

// An archive cut right at an entry boundary reads like a complete one with fewer entries; only
// the missing end block tells, and list and test say so with a warning.
TEST(CarelessVolumes, MissingEndBlockIsAWarning) {
  const struct {
    const char* options;
    const char* last;  // the volume that loses its end block
    size_t endSize;
  } cases[] = {
      {"", "c.qor", 7},
      {"-v 100k", "c.q01", 9},
      {"-p pw --encrypt-headers", "c.qor", 8 + 16},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "src/a.txt", "first\n");
    WriteFile(dir / "src/big.bin", RandomBytes(250000, 4));
    const std::string pw = std::strstr(c.options, "-p pw") ? "-p pw " : "";
    ASSERT_EQ(Qorpack(std::string("c -m store ") + c.options + " " + Quote(dir / "c.qor") + " -C " +
                      Quote(dir / "src") + " .").code, 0) << c.options;
    for (const char* command : {"l ", "t "}) {
      RunResult whole = Qorpack(command + pw + Quote(dir / "c.qor"));
      EXPECT_EQ(whole.code, 0) << command << c.options << "\n" << whole.out;
      EXPECT_FALSE(Has(whole, "no end-of-archive block")) << whole.out;
    }
    fs::resize_file(dir / c.last, fs::file_size(dir / c.last) - c.endSize);
    for (const char* command : {"l ", "t "}) {
      RunResult cut = Qorpack(command + pw + Quote(dir / "c.qor"));
      EXPECT_EQ(cut.code, 1) << command << c.options << "\n" << cut.out;
      EXPECT_TRUE(Has(cut, "no end-of-archive block: the archive may be truncated")) << command << cut.out;
    }
  }
}

// Without a terminal there is nobody to ask for a password: one message and one code, whether
// the names or only the data are encrypted, and never "wrong password" for none at all.
TEST(CarelessExtract, MissingPasswordIsNamedAsSuch) {
  ScratchDir dir;
  WriteFile(dir / "src/a-empty.txt", "");
  WriteFile(dir / "src/s.txt", "secret\n");
  ASSERT_EQ(Qorpack("c -p pw " + Quote(dir / "d.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  ASSERT_EQ(Qorpack("c -p pw --encrypt-headers " + Quote(dir / "h.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  for (const char* command : {"x d.qor -C out", "t d.qor", "x h.qor -C out", "t h.qor", "l h.qor"}) {
    RunResult r = RunCommand("cd " + Quote(dir.path()) + " && " + Quote(kQorpack) + " " + command);
    EXPECT_EQ(r.code, 2) << command << "\n" << r.out;
    EXPECT_TRUE(Has(r, "a password is needed: use --password=PASSWORD or -p PASSWORD")) << command << "\n" << r.out;
    EXPECT_FALSE(Has(r, "rong password")) << command << "\n" << r.out;
    EXPECT_FALSE(fs::exists(dir / "out/s.txt")) << command;
  }
}

// -o and -k contradict each other; -k that only kept files did what it was asked; an empty
// archive says so.
TEST(CarelessExtract, SkipOverwriteAndEmptyArchive) {
  ScratchDir dir;
  WriteFile(dir / "src/f.txt", "archived");
  ASSERT_EQ(Qorpack("c " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " f.txt").code, 0);
  WriteFile(dir / "dst/f.txt", "local");
  const std::string x = "x " + Quote(dir / "a.qor") + " -C " + Quote(dir / "dst");
  for (const char* both : {" -o -k", " -k --overwrite", " --skip-existing -o"}) {
    RunResult r = Qorpack(x + both);
    EXPECT_EQ(r.code, 2) << both << "\n" << r.out;
    EXPECT_TRUE(Has(r, "contradict")) << r.out;
  }
  RunResult k = Qorpack(x + " -k");
  EXPECT_EQ(k.code, 0) << k.out;
  EXPECT_TRUE(Has(k, "Skipping " + (dir / "dst/f.txt").string())) << k.out;
  EXPECT_EQ(ReadFile(dir / "dst/f.txt"), "local");

  fs::create_directories(dir / "nothing");
  ASSERT_EQ(Qorpack("c " + Quote(dir / "e.qor") + " -C " + Quote(dir / "nothing") + " .").code, 0);
  EXPECT_TRUE(Has(Qorpack("l " + Quote(dir / "e.qor")), "The archive is empty."));
  for (const char* command : {"x ", "t "}) {
    RunResult r = Qorpack(command + Quote(dir / "e.qor") + " -C " + Quote(dir / "out"));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(Has(r, "the archive is empty")) << command << r.out;
  }
}

// The extension scheme names q00 to z99; beyond that create stops and points to the numbered
// scheme, leaving nothing behind.
// The name an archive is written under until it is whole may be a name the user has: that file
// is left as it was, and the archive still arrives under its own name.
TEST(CarelessCreate, PartialArchiveNameNeverClobbersAFile) {
  ScratchDir dir;
  WriteFile(dir / "src/a.txt", "payload\n");
  WriteFile(dir / "a.qor.qorpack-partial", "the user's own\n");
  const RunResult c = Qorpack("c -q " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .");
  EXPECT_EQ(c.code, 0) << c.out;
  EXPECT_EQ(ReadFile(dir / "a.qor.qorpack-partial"), "the user's own\n");
  EXPECT_EQ(Qorpack("t -q " + Quote(dir / "a.qor")).code, 0);
  EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"a.qor", "a.qor.qorpack-partial", "src", "src/a.txt"}));
}

// An input that changes between the scan and the read, or while it is read, is a warning that
// names it (exit 1); the rest of the archive is made, and the archive tests whole and says in
// its listing what it holds of the file.
TEST(CarelessCreate, InputsThatChangeWhileReadAreWarnings) {
#ifndef QORPACK_TEST_HOOKS
  GTEST_SKIP() << "this qorpack stages no races (only the host-asan build's does)";
#endif
  struct Case {
    const char* action;
    const char* warning;
    int64_t storedSize;  // -1: not stored
    std::string content;
  };
  const std::string original = std::string(3000, 'a') + std::string(3000, 'b');
  const Case cases[] = {
      {"grow", "changing.log: file changed while it was read; the archive holds its first 6000 bytes", 6000, original},
      {"shrink", "changing.log: file shrank while it was read; the archive holds its first 3000 bytes and zeros up to the 6000 it had",
       6000, std::string(3000, 'a') + std::string(3000, '\0')},
      {"remove", "changing.log: file removed before it was read; not stored", -1, ""},
  };
  for (const Case& c : cases) {
    for (const char* method : {"store", "lz"}) {
      ScratchDir dir;
      WriteFile(dir / "src/before.txt", "first\n");
      WriteFile(dir / "src/changing.log", original);
      WriteFile(dir / "src/zafter.txt", "last\n");
      const RunResult r = RunCommand("QORPACK_TEST_CHANGE=changing.log:" + std::string(c.action) + " " + Quote(kQorpack) +
                                     " c -q -j 1 -m " + method + " " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .");
      EXPECT_EQ(r.code, 1) << c.action << " " << method << ": " << r.out;
      EXPECT_NE(r.out.find(c.warning), std::string::npos) << c.action << " " << method << ": " << r.out;
      ASSERT_EQ(Qorpack("x -q " + Quote(dir / "a.qor") + " -C " + Quote(dir / "out")).code, 0) << c.action;
      EXPECT_EQ(ReadFile(dir / "out/before.txt"), "first\n");
      EXPECT_EQ(ReadFile(dir / "out/zafter.txt"), "last\n");
      if (c.storedSize < 0) {
        EXPECT_FALSE(fs::exists(dir / "out/changing.log")) << c.action;
      } else {
        EXPECT_EQ(ReadFile(dir / "out/changing.log"), c.content) << c.action << " " << method;
      }
    }
  }
}

TEST(CarelessCreate, ExtensionNamingEndsAtZ99) {
  ScratchDir dir;
  WriteFile(dir / "src/f.bin", RandomBytes(60000, 6));
  RunResult r = Qorpack("c -m store -v 100 " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_TRUE(Has(r, "the extension naming ends at a.z99")) << r.out;
  EXPECT_TRUE(Has(r, "--volume-naming numbered")) << r.out;
  EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"src", "src/f.bin"}));
}

// Control characters in names reach the terminal as escapes, in the listing and in the lines of
// an extraction alike; on a system that takes them in names, extract replaces them in what it
// creates, and says so.
TEST(CarelessExtract, ControlCharactersInNamesArePrintedEscaped) {
  ScratchDir dir;
  const std::string name = "esc\x1b[31mred\rback\x7f\xe2\x80\xae" "evil.txt";
  WriteFile(dir / ("src/" + name), "x");
  WriteFile(dir / "src/line\nfeed/f.txt", "in a folder");
  ASSERT_EQ(Qorpack("c " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  // The listing shows the wide name; an extraction's lines show the narrow one, which has no
  // room for the override character.
  const std::string shown = "esc\\x1b[31mred\\x0dback\\x7f";
  for (const std::string command : {std::string("l "), std::string("t "), "x -C " + Quote(dir / "out") + " "}) {
    RunResult r = Qorpack(command + Quote(dir / "a.qor"));
    const bool extract = command[0] == 'x';
    EXPECT_EQ(r.code, extract ? 1 : 0) << command << r.out;
    EXPECT_TRUE(Has(r, shown)) << command << r.out;
    if (extract) {
      EXPECT_TRUE(Has(r, "has control characters; created as ")) << r.out;
      EXPECT_EQ(ListTree(dir / "out"), (std::vector<std::string>{"esc_[31mred_back_\xe2\x80\xae" "evil.txt",
                                                                 "line_feed", "line_feed/f.txt"}));
    }
    if (command == "l ") EXPECT_TRUE(Has(r, shown + "\\u202eevil.txt")) << r.out;
    EXPECT_EQ(r.out.find_first_of("\x1b\r\x7f"), std::string::npos) << command << r.out;
    EXPECT_FALSE(Has(r, "\xe2\x80\xae")) << command << r.out;
  }
}

// A file that cannot be opened or created is named with the system's reason, so that the user
// knows what to change.
TEST(CarelessExtract, FailuresGiveTheSystemsReason) {
  ScratchDir dir;
  WriteFile(dir / "src/sub/g.txt", "g\n");
  ASSERT_EQ(Qorpack("c " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  WriteFile(dir / "file/sub", "a file where the archive has a folder");
  fs::create_directories(dir / "linked");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink("../elsewhere", dir / "linked/sub");
  const struct {
    std::string command;
    int code;
    std::vector<std::string> lines;
  } cases[] = {
      {"x " + Quote(dir / "missing.qor"), 6, {"Cannot open " + (dir / "missing.qor").string() + ": No such file or directory"}},
      {"l " + Quote(dir / "missing.qor"), 6, {"Cannot open " + (dir / "missing.qor").string() + ": No such file or directory"}},
      {"x " + Quote(dir / "a.qor") + " -C " + Quote(dir / "file"), 9,
       {"Cannot create " + (dir / "file").string() + "/sub/g.txt: Not a directory",
        "Cannot create folder " + (dir / "file").string() + "/sub: File exists"}},
      {"x " + Quote(dir / "a.qor") + " -C " + Quote(dir / "linked"), 9,
       {"Cannot create " + (dir / "linked").string() + "/sub/g.txt: Too many levels of symbolic links"}},
  };
  for (const auto& c : cases) {
    RunResult r = Qorpack(c.command);
    EXPECT_EQ(r.code, c.code) << c.command << "\n" << r.out;
    for (const auto& line : c.lines) EXPECT_TRUE(Has(r, "qorpack: " + line + "\n")) << line << "\n" << r.out;
  }
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// A destination the user may not write to: the reason is the folder creation's own, not the
// missing folder that the file's creation then meets. Run as an unprivileged user, for whom the
// folder's permissions count.
TEST(CarelessExtract, ReadOnlyDestinationGivesTheFoldersReason) {
  ScratchDir dir;
  WriteFile(dir / "src/sub/g.txt", "g\n");
  WriteFile(dir / "src/h.txt", "h\n");
  ASSERT_EQ(Qorpack("c " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " sub/g.txt h.txt").code, 0);
  fs::create_directories(dir / "ro");
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir / "a.qor", fs::perms::others_read, fs::perm_options::add);
  const std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  if (!as.empty() && RunCommand(as + "true").code != 0) GTEST_SKIP() << "cannot drop to an unprivileged user";
  RunResult r = RunCommand(as + Quote(kQorpack) + " x " + Quote(dir / "a.qor") + " -C " + Quote(dir / "ro"));
  EXPECT_EQ(r.code, 9) << r.out;
  const std::string ro = (dir / "ro").string();
  EXPECT_TRUE(Has(r, "qorpack: Cannot create " + ro + "/sub/g.txt: Permission denied\n")) << r.out;
  EXPECT_TRUE(Has(r, "qorpack: Cannot create " + ro + "/h.txt: Permission denied\n")) << r.out;
  EXPECT_FALSE(Has(r, "No such file")) << r.out;
  fs::permissions(dir / "ro", fs::perms::owner_all, fs::perm_options::add);
}

// Links already in the destination never lead the extraction out of it: a dangling link is not
// followed to create a file, -o replaces a link instead of writing through it, and a linked
// folder is never entered.
TEST(CarelessExtract, ExistingLinksInTheDestinationAreNotFollowed) {
  const struct {
    const char* link;    // below dst
    const char* target;  // relative to the link's folder
    const char* options;
    int code;
    bool linkReplaced;  // dst/<link> is afterwards a real file or folder from the archive
  } cases[] = {
      {"f.txt", "../outside/new.txt", "", 0, false},  // dangling: kept, as nobody can be asked
      {"f.txt", "../outside/new.txt", "-o", 0, true},
      {"f.txt", "../outside/victim.txt", "-o", 0, true},
      {"f.txt", "../outside/victim.txt", "-k", 0, false},
      {"sub", "../outside", "", 9, false},
      {"sub", "../outside", "-o", 9, true},  // sub/g.txt refused; the folder entry replaces the link
      {"sub", "../outside", "-k", 9, false},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "src/f.txt", "archived f\n");
    WriteFile(dir / "src/sub/g.txt", "archived g\n");
    ASSERT_EQ(Qorpack("c " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
    WriteFile(dir / "outside/victim.txt", "outside\n");
    fs::create_directories(dir / "dst");
    fs::create_symlink(c.target, dir / "dst" / c.link);
    const std::string what = std::string(c.link) + " -> " + c.target + " " + c.options;
    RunResult r = Qorpack(std::string("x ") + c.options + " " + Quote(dir / "a.qor") + " -C " + Quote(dir / "dst"));
    EXPECT_EQ(r.code, c.code) << what << "\n" << r.out;
    EXPECT_EQ(ListTree(dir / "outside"), std::vector<std::string>{"victim.txt"}) << what;
    EXPECT_EQ(ReadFile(dir / "outside/victim.txt"), "outside\n") << what;
    EXPECT_EQ(fs::is_symlink(dir / "dst" / c.link), !c.linkReplaced) << what;
    if (c.linkReplaced && std::string(c.link) == "f.txt") EXPECT_EQ(ReadFile(dir / "dst/f.txt"), "archived f\n");
  }
}

// qorpack started as a user's shell starts it: in a session of its own whose terminal is a
// pseudo-terminal, so that closing the terminal (the master side) hangs it up. With `terminal`
// clear it runs without one, its output in `log`.
struct Child {
  pid_t pid = -1;
  int master = -1;
};

Child StartQorpack(const std::vector<std::string>& args, bool terminal, const fs::path& log) {
  Child c;
  std::string slaveName;
  if (terminal) {
    c.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (c.master < 0 || grantpt(c.master) != 0 || unlockpt(c.master) != 0) return c;
    slaveName = ptsname(c.master);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kQorpack.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  c.pid = fork();
  if (c.pid == 0) {
    setsid();
    const int in = terminal ? open(slaveName.c_str(), O_RDWR) : open("/dev/null", O_RDONLY);
    const int out = terminal ? in : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (c.master >= 0) close(c.master);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return c;
}

// Reads the terminal until `text` shows up; false after 60 s.
bool ReadUntil(int master, const std::string& text, std::string& seen) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end && seen.find(text) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, size_t(n));
  }
  return seen.find(text) != std::string::npos;
}

// "exit N" or "signal N".
std::string Ended(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return "lost";
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

// A closed terminal ends a run as Ctrl-C does: create leaves no partial archive and extract no
// partial file. A killed extraction has only its temporary name to leave behind, never a file
// under its own name that looks complete (it was already set to its full size).
TEST(CarelessSignals, NoRunLeavesAFileThatLooksComplete) {
  {
    ScratchDir dir;
    // Enough work that the writer is busy when the terminal goes: the archive's temporary file
    // appears before any input is read.
    WriteFile(dir / "src/big.bin", RandomBytes(24u << 20, 8));
    Child c = StartQorpack({"c", "-m", "lz", (dir / "a.qor").string(), "-C", (dir / "src").string(), "."},
                           false, dir / "log");
    ASSERT_GT(c.pid, 0);
    bool started = false;
    for (int k = 0; k < 60000 && !started; k++) {
      for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename() != "src" && e.path().filename() != "log") started = true;
      if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(started);
    ASSERT_FALSE(fs::exists(dir / "a.qor")) << "create finished before it could be interrupted";
    kill(c.pid, SIGHUP);
    EXPECT_EQ(Ended(c.pid), "exit 255") << ReadFile(dir / "log");
    EXPECT_TRUE(ReadFile(dir / "log").find("interrupted; nothing was written") != std::string::npos)
        << ReadFile(dir / "log");
    EXPECT_EQ(ListTree(dir.path()), (std::vector<std::string>{"log", "src", "src/big.bin"}));
  }

  // The extraction waits at the next-volume question with part of big.bin written.
  for (const bool hangUp : {true, false}) {
    ScratchDir dir;
    WriteFile(dir / "src/a.txt", "first\n");
    WriteFile(dir / "src/big.bin", RandomBytes(250000, 4));
    ASSERT_EQ(Qorpack("c -m store -v 100k " + Quote(dir / "s.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
    fs::rename(dir / "s.q00", dir / "away.q00");
    Child c = StartQorpack({"x", (dir / "s.qor").string(), "-C", (dir / "out").string()}, true, {});
    ASSERT_GT(c.pid, 0);
    std::string seen;
    ASSERT_TRUE(ReadUntil(c.master, "Next volume", seen)) << seen;
    if (hangUp) {
      close(c.master);
      const std::string ended = Ended(c.pid);
      EXPECT_EQ(ended.rfind("exit ", 0), 0u) << ended;
      EXPECT_NE(ended, "exit 0");
      EXPECT_EQ(ListTree(dir / "out"), std::vector<std::string>{"a.txt"});
    } else {
      kill(c.pid, SIGKILL);
      EXPECT_EQ(Ended(c.pid), "signal 9");
      close(c.master);
      EXPECT_EQ(ReadFile(dir / "out/a.txt"), "first\n");
      EXPECT_FALSE(fs::exists(dir / "out/big.bin"));
      std::vector<std::string> left = ListTree(dir / "out");
      ASSERT_EQ(left.size(), 2u);
      EXPECT_EQ(left[1].rfind("big.bin.qorpack-", 0), 0u) << left[1];
    }
  }
}

}  // namespace
