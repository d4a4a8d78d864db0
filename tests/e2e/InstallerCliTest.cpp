// qorpack building installers: --sfx takes only the module (or "default", the installed one),
// and an installer without a level or method is packed small (solid, level 5, auto).
#include <gtest/gtest.h>

#include "TreeUtil.h"

namespace {

const std::string kQorpack = QORPACK_BINARY;

RunResult Qorpack(const std::string& args) { return RunCommand(Quote(kQorpack) + " " + args); }

std::string WithMachine(std::string module, unsigned machine) {
  module[0x44] = char(machine & 0xFF);
  module[0x45] = char(machine >> 8);
  return module;
}

struct ModuleCase {
  const char* name;
  std::string bytes;
  const char* said;  // empty: accepted
};

void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

class SfxModule : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(SfxModule, OnlyTheModuleIsTaken) {
  ScratchDir dir;
  WriteFile(dir / "src/a.txt", "a\n");
  WriteFile(dir / "module.exe", GetParam().bytes);
  RunResult c = Qorpack("c -q --sfx " + Quote(dir / "module.exe") + " " + Quote(dir / "setup.exe") + " -C " +
                        Quote(dir / "src") + " .");
  if (*GetParam().said == 0) {
    EXPECT_EQ(c.code, 0) << c.out;
    EXPECT_EQ(WithoutPeChecksum(ReadFile(dir / "setup.exe").substr(0, GetParam().bytes.size())),
              WithoutPeChecksum(GetParam().bytes));
    return;
  }
  EXPECT_EQ(c.code, 2) << c.out;
  EXPECT_NE(c.out.find((dir / "module.exe").string() + " "), std::string::npos) << c.out;
  EXPECT_NE(c.out.find(GetParam().said), std::string::npos) << c.out;
  EXPECT_FALSE(fs::exists(dir / "setup.exe"));
}

std::string Dll() {
  std::string m = FakeModule(4096);
  m[0x57] = char(0x21);  // characteristics: a DLL
  return m;
}

std::string TextsCut() {
  std::string m = FakeModule(4096);
  m.replace(0x100, 40, std::string(40, 'm'));
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Images, SfxModule,
    ::testing::Values(ModuleCase{"module", FakeModule(4096), ""},
                      ModuleCase{"text", "root:x:0:0:root:/root:/bin/bash\n", "is not a Windows program"},
                      ModuleCase{"empty", "", "is not a Windows program"},
                      ModuleCase{"dos_only", "MZ" + std::string(200, '\0'), "without a PE image"},
                      ModuleCase{"pe_offset_beyond", FakeModule(4096).replace(0x3C, 4, "\xff\xff\x00\x00", 4),
                                 "without a PE image"},
                      ModuleCase{"x64", WithMachine(FakeModule(4096), 0x8664), "is not a 32-bit x86 program"},
                      ModuleCase{"dll", Dll(), "is a library"},
                      ModuleCase{"other_program", TextsCut(), "not the installer module"}));

// The second entry tells whether the archive is solid; the method byte tells the level.
std::string ListJson(const fs::path& archive) { return RunCommand(Quote(kQorpack) + " l --json " + Quote(archive)).out; }

TEST(Installer, WithoutLevelOrMethodItIsSolidLevelFive) {
  ScratchDir dir;
  // Binary, so that auto packs it with LZ, and repeated, so that LZ does not store it.
  const std::string block = RandomBytes(1000, 1);
  WriteFile(dir / "src/a.bin", block + block + block);
  WriteFile(dir / "src/b.bin", block + block);
  WriteFile(dir / "module.exe", FakeModule(4096));
  struct {
    const char* options;
    bool solid;
    const char* method;
  } cases[] = {
      {"", true, "\"method\":\"m5\""},
      {"--no-solid", false, "\"method\":\"m5\""},
      {"-l 3", false, "\"method\":\"m3\""},
      {"-m lz", false, "\"method\":\"m3\""},
      {"-l 2 --solid", true, "\"method\":\"m2\""},
  };
  for (const auto& c : cases) {
    const fs::path setup = dir / "setup.exe";
    fs::remove(setup);
    RunResult r = Qorpack(std::string("c -q ") + c.options + " --sfx " + Quote(dir / "module.exe") + " " +
                          Quote(setup) + " -C " + Quote(dir / "src") + " .");
    ASSERT_EQ(r.code, 0) << c.options << "\n" << r.out;
    const std::string json = ListJson(setup);
    const size_t second = json.find("\"name\":\"b.bin\"");
    ASSERT_NE(second, std::string::npos) << json;
    EXPECT_NE(json.find(c.solid ? "\"solid\":true" : "\"solid\":false", second), std::string::npos)
        << c.options << "\n" << json;
    EXPECT_NE(json.find(c.method), std::string::npos) << c.options << "\n" << json;
  }
  // A plain archive keeps the plain defaults.
  ASSERT_EQ(Qorpack("c -q " + Quote(dir / "plain.qor") + " -C " + Quote(dir / "src") + " .").code, 0);
  EXPECT_NE(ListJson(dir / "plain.qor").find("\"solid\":false"), std::string::npos);
  EXPECT_EQ(Qorpack("c -q --solid --no-solid " + Quote(dir / "x.qor") + " -C " + Quote(dir / "src") + " .").code, 2);
}

TEST(Installer, SfxDefaultIsTheModuleBesideTheInstalledQorpack) {
  ScratchDir dir;
  WriteFile(dir / "src/a.txt", "a\n");
  fs::create_directories(dir / "prefix/bin");
  fs::copy_file(kQorpack, dir / "prefix/bin/qorpack");
  const std::string installed = Quote(dir / "prefix/bin/qorpack");
  RunResult r = RunCommand(installed + " c -q --sfx default " + Quote(dir / "setup.exe") + " -C " +
                           Quote(dir / "src") + " .");
  EXPECT_EQ(r.code, 6) << r.out;
  EXPECT_NE(r.out.find((dir / "prefix/share/qorsfx/qorsfx.exe").string()), std::string::npos) << r.out;

  const std::string module = FakeModule(2048, 'q');
  WriteFile(dir / "prefix/share/qorsfx/qorsfx.exe", module);
  r = RunCommand(installed + " c -q --sfx default " + Quote(dir / "setup.exe") + " -C " + Quote(dir / "src") + " .");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(WithoutPeChecksum(ReadFile(dir / "setup.exe").substr(0, module.size())), WithoutPeChecksum(module));
  // A file named "default" in the current folder is still taken for what it is.
  WriteFile(dir / "default", FakeModule(1024, 'd'));
  r = RunCommand("cd " + Quote(dir.path()) + " && " + installed + " c -q --sfx default b.exe -C src .");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(WithoutPeChecksum(ReadFile(dir / "b.exe").substr(0, 1024)), WithoutPeChecksum(FakeModule(1024, 'd')));
}

}  // namespace

namespace {

TEST(InstallerScript, ProblemsAreWarningsOrWithStrictErrors) {
  ScratchDir dir;
  WriteFile(dir / "src/a.txt", "a\n");
  WriteFile(dir / "script.txt", "Title=${APP} setup\r\nPath =C:\\${APP}\r\nSetup=%TEMP%\\run.exe\r\n");
  WriteFile(dir / "module.exe", FakeModule(1024));
  const std::string tail = " --sfx " + Quote(dir / "module.exe") + " --script " + Quote(dir / "script.txt") + " " +
                           Quote(dir / "a.qor") + " -C " + Quote(dir / "src") + " .";
  RunResult r = Qorpack("c -q -D APP=Tool" + tail);
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find((dir / "script.txt").string() + ":2: warning: a space before '='"), std::string::npos) << r.out;
  // Stored with the build-time value; the run-time %TEMP% is the module's to expand.
  EXPECT_NE(Qorpack("l " + Quote(dir / "a.qor")).out.find("Title=Tool setup\r\nPath =C:\\Tool\r\nSetup=%TEMP%\\run.exe"),
            std::string::npos);

  fs::remove(dir / "a.qor");
  r = Qorpack("c -q --strict -D APP=Tool" + tail);
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find(":2: error: a space before '='"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "a.qor"));

  r = Qorpack("c -q" + tail);
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find((dir / "script.txt").string() + ":1: error: ${APP} is not defined"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "a.qor"));
  EXPECT_EQ(Qorpack("c -q -D 9=x" + tail).code, 2);
  // A plain archive's comment is not a script: stored as it is, values replaced all the same.
  r = Qorpack("c -q -D APP=Tool --script " + Quote(dir / "script.txt") + " " + Quote(dir / "plain.qor") + " -C " +
              Quote(dir / "src") + " .");
  EXPECT_EQ(r.code, 0) << r.out;
}

}  // namespace

namespace {

// The installer defaults pack a script and a solid stream with method auto, which switches
// between its two coders: a solid entry must never continue from what the comment left in
// either of them, since the reader unpacks the comment on its own.
TEST(InstallerDefaults, SolidAutoAfterAScriptComesBack) {
  const std::string text = [] {
    std::string t;
    for (int i = 0; i < 400; i++) t += "Text=line " + std::to_string(i) + " of the script\r\n";
    return t;
  }();
  const std::string binary = RandomBytes(20000, 3);
  struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // in name order
  } cases[] = {
      {"binary first, then text", {{"a.bin", binary}, {"b.txt", text + "more\r\n"}}},
      // The binary repeats the script, which the LZ coder must not copy from.
      {"text first, then the script inside a binary", {{"a.txt", "plain words\r\n"}, {"b.bin", binary + text + binary}}},
      {"binary, text, binary", {{"a.bin", binary}, {"b.txt", text}, {"c.bin", text + binary}}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    for (const auto& [name, content] : c.files) WriteFile(dir / ("src/" + name), content);
    WriteFile(dir / "script.txt", text);
    WriteFile(dir / "module.exe", FakeModule(1024));
    RunResult r = Qorpack("c -q --sfx " + Quote(dir / "module.exe") + " --script " + Quote(dir / "script.txt") + " " +
                          Quote(dir / "setup.exe") + " -C " + Quote(dir / "src") + " .");
    ASSERT_EQ(r.code, 0) << c.name << "\n" << r.out;
    r = Qorpack("t -q " + Quote(dir / "setup.exe"));
    EXPECT_EQ(r.code, 0) << c.name << "\n" << r.out;
    ASSERT_EQ(Qorpack("x -q " + Quote(dir / "setup.exe") + " -C " + Quote(dir / "out")).code, 0) << c.name;
    for (const auto& [name, content] : c.files) EXPECT_EQ(ReadFile(dir / ("out/" + name)), content) << c.name;
  }
}

}  // namespace
