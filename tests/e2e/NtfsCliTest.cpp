// qorpack on a system without NTFS data: create refuses to store it, list shows what an archive
// made elsewhere holds, extract writes the files and says once what it left out.
#include <gtest/gtest.h>

#include "TreeUtil.h"
#include "archive/BlockFormat.h"
#include "tools/lib/archive/ArchiveWriter.h"

namespace {

const std::string kQorpack = QORPACK_BINARY;

RunResult Qorpack(const std::string& args) { return RunCommand(Quote(kQorpack) + " " + args); }

std::vector<uint8_t> Utf16(const std::u16string& s) {
  std::vector<uint8_t> out;
  for (char16_t c : s) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

// Two files with streams and descriptors, as qorpack.exe stores them on Windows.
void WriteArchive(const fs::path& archive) {
  WriterSettings s;
  s.archive = archive;
  ArchiveWriter w(s, nullptr);
  ASSERT_TRUE(w.begin());
  // An ASSERT here or in the lambda leaves only the function it stands in, so a failed add stops
  // neither WriteArchive nor the test that called it.
  auto add = [&](const std::u16string& name, const std::string& data) {
    EntryInfo e;
    e.name = name;
    e.size = data.size();
    e.attributes = kEntAttrArchive;
    MemorySource source(data.data(), data.size());
    ASSERT_TRUE(w.addEntry(e, &source));
  };
  const std::vector<uint8_t> descriptor(60, 1);
  add(u"a.txt", "alpha");
  // Service entries follow the file they belong to: the two streams and the descriptor written
  // here are listed under a.txt because b.txt is added after them.
  ASSERT_TRUE(w.addServiceEntry(kServiceStream, Utf16(u":Zone.Identifier:$DATA"), std::vector<uint8_t>(26, 'z')));
  // A stream without data still counts: it is the second of the "2 streams" of a.txt and is listed
  // with 0 bytes.
  ASSERT_TRUE(w.addServiceEntry(kServiceStream, Utf16(u":n\u00e4me:$DATA"), {}));
  ASSERT_TRUE(w.addServiceEntry(kServiceAcl, {}, descriptor));
  add(u"b.txt", "beta");
  ASSERT_TRUE(w.addServiceEntry(kServiceAcl, {}, descriptor));
  add(u"c.txt", "gamma");
  ASSERT_TRUE(w.finish());
}

TEST(NtfsCli, CreateRefusesWithoutWindows) {
  ScratchDir dir;
  WriteFile(dir / "src/f.txt", "x");
  for (const char* option : {"--ntfs-security", "--ntfs-streams"}) {
    const fs::path archive = dir / "out.qor";
    RunResult r = Qorpack(std::string("create ") + option + " " + Quote(archive) + " -C " +
                          Quote(dir / "src") + " f.txt");
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find(std::string(option) + " needs Windows"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(archive));
  }
}

TEST(NtfsCli, ListShowsMarksAndWithVerboseNamesAndSizes) {
  ScratchDir dir;
  WriteArchive(dir / "t.qor");
  RunResult plain = Qorpack("list " + Quote(dir / "t.qor"));
  EXPECT_EQ(plain.code, 0) << plain.out;
  EXPECT_NE(plain.out.find("a.txt  [security, 2 streams]\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("b.txt  [security]\n"), std::string::npos) << plain.out;
  // The newline straight after the name shows that a file without service entries gets no
  // brackets.
  EXPECT_NE(plain.out.find("c.txt\n"), std::string::npos) << plain.out;
  // Only the files' own data counts: 5 + 4 + 5 = 14 bytes, without the 26 of the stream or the 60
  // of each descriptor.
  EXPECT_NE(plain.out.find("3 files, 0 folders, 14 bytes"), std::string::npos) << plain.out;

  RunResult verbose = Qorpack("list --verbose " + Quote(dir / "t.qor"));
  EXPECT_EQ(verbose.code, 0) << verbose.out;
  EXPECT_NE(verbose.out.find("a.txt\n    stream :Zone.Identifier:$DATA, 26 bytes\n"
                             "    stream :n\u00e4me:$DATA, 0 bytes\n"
                             "    security descriptor, 60 bytes\n"),
            std::string::npos)
      << verbose.out;
}

TEST(NtfsCli, ExtractWritesTheFilesAndCountsWhatItSkipped) {
  ScratchDir dir;
  WriteArchive(dir / "t.qor");
  RunResult r = Qorpack("extract -C " + Quote(dir / "out") + " " + Quote(dir / "t.qor"));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ListTree(dir / "out"), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(ReadFile(dir / "out/a.txt"), "alpha");
  // Two streams and a descriptor from a.txt plus the descriptor from b.txt make 4. Leaving them
  // out is no failure: the exit code stays 0.
  const std::string note =
      "qorpack: 4 security descriptors and streams were not restored: this system has neither\n";
  EXPECT_NE(r.out.find(note), std::string::npos) << r.out;
  // First and last match are the same place only if the text occurs once; the check above rules
  // out that both are npos.
  EXPECT_EQ(r.out.find("not restored"), r.out.rfind("not restored")) << r.out;

  // Testing restores nothing, so it has nothing to say about them.
  RunResult t = Qorpack("test " + Quote(dir / "t.qor"));
  EXPECT_EQ(t.code, 0) << t.out;
  EXPECT_EQ(t.out.find("not restored"), std::string::npos) << t.out;
}

}  // namespace
