// What qorpack prints: names with '/' on POSIX, "Testing ... OK" per entry, one line for a wrong
// password however many entries it spoils, the name of a missing volume, and list --json.
#include <gtest/gtest.h>

#include <sstream>

#include "TreeUtil.h"
#include "crypt/Crc32.h"
#include "tests/support/SharedData.h"

namespace {

const std::string kQorpack = QORPACK_BINARY;
const std::string kVectors = QOR_VECTORS_DIR;

RunResult Qorpack(const std::string& args) { return RunCommand(Quote(kQorpack) + " " + args); }

// Moves on by one character after each match, so overlapping matches count too: "aa" occurs twice
// in "aaa". An empty what would match at every position and give text.size() + 1.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

void MakeTree(const fs::path& root) {
  WriteFile(root / "top.txt", "top\n");
  WriteFile(root / "a/b/deep.txt", "deep\n");
  WriteFile(root / "a/other.txt", "other\n");
}

TEST(Printing, TestSaysTestingAndOkPerEntryWithSlashes) {
  ScratchDir dir;
  MakeTree(dir / "src");
  ASSERT_EQ(Qorpack("create " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  RunResult t = Qorpack("test " + Quote(dir / "a.qor"));
  EXPECT_EQ(t.code, 0) << t.out;
  // a/b is a folder: it is stored as an entry of its own and gets a Testing line as the files do.
  for (const char* line : {"Testing a/b/deep.txt  OK\n", "Testing a/other.txt  OK\n", "Testing top.txt  OK\n",
                           "Testing a/b  OK\n", "All OK\n"})
    EXPECT_NE(t.out.find(line), std::string::npos) << line << "\n" << t.out;
  EXPECT_EQ(t.out.find("Extracting"), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find('\\'), std::string::npos) << t.out;

  RunResult x = Qorpack("x " + Quote(dir / "a.qor") + " -C " + Quote(dir / "out"));
  EXPECT_EQ(x.code, 0) << x.out;
  EXPECT_NE(x.out.find("Extracting a/b/deep.txt\n"), std::string::npos) << x.out;
  EXPECT_EQ(x.out.find('\\'), std::string::npos) << x.out;
}

TEST(Printing, DamagedEntryIsNamedInTheTestLineAndTheError) {
  ScratchDir dir;
  // One letter repeated 5000 times and packed with -m store stands in the archive as it is, so the
  // data can be found by searching the archive's bytes.
  WriteFile(dir / "src/first.txt", std::string(5000, 'a'));
  WriteFile(dir / "src/sub/second.txt", std::string(5000, 'b'));
  ASSERT_EQ(Qorpack("create -m store " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  // Flip a byte inside the stored data of sub/second.txt, which comes last in the file.
  std::string bytes = ReadFile(dir / "a.qor");
  // rfind gives the last place where 100 b's start, which is 100 bytes before the end of the run
  // and so still inside the data. Changing one byte there keeps the size, so the CRC is what tells
  // the damage.
  const size_t at = bytes.rfind(std::string(100, 'b'));
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'c';
  WriteFile(dir / "a.qor", bytes);
  RunResult t = Qorpack("test " + Quote(dir / "a.qor"));
  EXPECT_EQ(t.code, 3) << t.out;
  EXPECT_NE(t.out.find("Testing first.txt  OK"), std::string::npos) << t.out;
  // The newline right after the name means that the line ended without an OK.
  EXPECT_NE(t.out.find("Testing sub/second.txt\n"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("CRC failed in sub/second.txt"), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("sub/second.txt  OK"), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("All OK"), std::string::npos) << t.out;
}

// One row of the table below: createOptions go into the create call, command is run on the result
// with the wrong password, and said must occur in its output.
struct PasswordCase {
  const char* name;
  const char* createOptions;
  const char* command;
  const char* said;  // the one line about the password
};

// GoogleTest finds this by argument-dependent lookup and shows the name when a case fails, not the
// raw bytes of the struct.
void PrintTo(const PasswordCase& c, std::ostream* os) { *os << c.name; }

class WrongPassword : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(WrongPassword, IsSaidOnceWithTheCountOfEntries) {
  ScratchDir dir;
  // With twelve entries, a message per entry would push the count below above 1, and the total in
  // the summary is a number that can be checked.
  for (int i = 0; i < 12; i++) WriteFile(dir / "src" / ("f" + std::to_string(i) + ".txt"), "data " + std::to_string(i));
  ASSERT_EQ(Qorpack(std::string("create -p right ") + GetParam().createOptions + " " + Quote(dir / "a.qor") + " -C " +
                    Quote(dir / "src") + " .")
                .code,
            0);
  RunResult r = Qorpack(std::string(GetParam().command) + " -p wrong " + Quote(dir / "a.qor") + " -C " +
                        Quote(dir / "out"));
  EXPECT_EQ(r.code, 3) << r.out;
  EXPECT_EQ(Count(r.out, "wrong password or damaged data"), 1u) << r.out;
  EXPECT_NE(r.out.find(GetParam().said), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("CRC failed"), std::string::npos) << r.out;
  // Headers that cannot be read must not pass for an archive without entries.
  EXPECT_EQ(r.out.find("The archive is empty"), std::string::npos) << r.out;
}

// The solid row leaves the number open, while the two with --encrypt-headers expect another text:
// without readable headers there are no entries to count.
INSTANTIATE_TEST_SUITE_P(
    Commands, WrongPassword,
    ::testing::Values(PasswordCase{"test", "", "test", "12 entries failed the check"},
                      PasswordCase{"extract", "", "x", "12 entries failed the check"},
                      PasswordCase{"test_solid", "--solid", "test", "entries failed the check"},
                      PasswordCase{"list_headers", "--encrypt-headers", "list", "the archive's headers cannot be read"},
                      PasswordCase{"test_headers", "--encrypt-headers", "test", "the archive's headers cannot be read"}));

TEST(Printing, MissingMiddleVolumeIsNamed) {
  ScratchDir dir;
  // Stored random bytes keep their full size, and 300000 of them at 100k a volume need at least
  // three volumes, whether k is 1000 or 1024. That makes set.q00 a middle one, with volumes before
  // and after it.
  WriteFile(dir / "src/big.bin", RandomBytes(300000, 5));
  ASSERT_EQ(Qorpack("create -m store -v 100k " + Quote(dir / "set.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  ASSERT_TRUE(fs::exists(dir / "set.q00"));
  fs::remove(dir / "set.q00");
  RunResult t = Qorpack("test " + Quote(dir / "set.qor"));
  EXPECT_NE(t.code, 0) << t.out;
  EXPECT_NE(t.out.find("The required volume is absent: " + (dir / "set.q00").string()), std::string::npos) << t.out;
}

// Fields a script reads, on an archive another writer made (three solid PPM entries).
TEST(Printing, ListJsonHasOneObjectPerEntry) {
  QOR_NEED_SHARED_DATA(std::filesystem::is_regular_file(kVectors + "/ppm/order6-solid.qor"), kVectors);
  RunResult l = Qorpack("list --json " + Quote(kVectors + "/ppm/order6-solid.qor"));
  ASSERT_EQ(l.code, 0) << l.out;
  std::istringstream lines(l.out);
  std::vector<std::string> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(line);
  ASSERT_EQ(objects.size(), 3u) << l.out;
  for (const char* field : {"\"size\":40000", "\"method\":\"m3\"", "\"modified\":\"2009-07-14T13:45:22\"",
                            "\"attributes\":32", "\"type\":\"file\""})
    for (const auto& o : objects) EXPECT_NE(o.find(field), std::string::npos) << field << "\n" << o;
  EXPECT_NE(objects[0].find("{\"name\":\"part1.txt\""), std::string::npos) << objects[0];
  // The first entry has nothing before it to continue from, so it is not solid; the last one
  // builds on the entries before it.
  EXPECT_NE(objects[0].find("\"solid\":false"), std::string::npos) << objects[0];
  EXPECT_NE(objects[2].find("\"solid\":true"), std::string::npos) << objects[2];

  // The CRC is the one of the data that comes out.
  ScratchDir dir;
  ASSERT_EQ(Qorpack("x " + Quote(kVectors + "/ppm/order6-solid.qor") + " -C " + Quote(dir.path())).code, 0);
  BuildCrc32Table();
  const std::string data = ReadFile(dir / "part3.c");
  char crc[16];
  // The CRC starts from all ones and is inverted at the end, as CRC-32 requires; %08x keeps
  // leading zeros, so the value has eight digits. The table has to be built before this call.
  std::snprintf(crc, sizeof crc, "\"crc\":\"%08x\"", unsigned(~Crc32Update(~0u, data.data(), data.size())));
  EXPECT_NE(objects[2].find(crc), std::string::npos) << crc << "\n" << objects[2];
}

TEST(Printing, ListJsonEscapesNames) {
  ScratchDir dir;
  WriteFile(dir / "src" / "quote\"back\\slash\x1b.txt", "x");
  WriteFile(dir / "src" / fs::u8path("ünï.txt"), "y");
  ASSERT_EQ(Qorpack("create " + Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  RunResult l = Qorpack("list --json " + Quote(dir / "a.qor"));
  ASSERT_EQ(l.code, 0) << l.out;
  EXPECT_NE(l.out.find(R"("name":"quote\"back_slash\u001b.txt")"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("\"name\":\"ünï.txt\""), std::string::npos) << l.out;
}

}  // namespace
