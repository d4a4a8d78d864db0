// The build-time reading of an installer script: what the module would pass over in silence is
// said with its line; -D values replace ${NAME} and leave the module's %NAME% alone.
#include <gtest/gtest.h>

#include "ScriptCheck.h"
#include "ScriptDefines.h"
#include "TreeUtil.h"

namespace {

// One script with the problems it must give, in the order CheckScript reports them. An empty list
// means that the script must pass without a word.
struct CheckCase {
  const char* name;
  std::string script;
  std::vector<std::pair<int, std::string>> problems;  // line, part of the message
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class ScriptCheck : public ::testing::TestWithParam<CheckCase> {};

// Joins all problems found into one text for the failure messages, then compares line and message
// pair by pair. The count is checked fatally first, so the index is valid in both lists.
TEST_P(ScriptCheck, FindsWhatTheModuleWouldIgnore) {
  const auto found = CheckScript(GetParam().script);
  std::string all;
  for (const auto& p : found) all += std::to_string(p.line) + ": " + p.message + "\n";
  ASSERT_EQ(found.size(), GetParam().problems.size()) << all;
  for (size_t i = 0; i < found.size(); i++) {
    EXPECT_EQ(found[i].line, GetParam().problems[i].first) << all;
    EXPECT_NE(found[i].message.find(GetParam().problems[i].second), std::string::npos) << all;
  }
}

// Must give no problem at all. It mixes flags with no value, a comment, an empty line, two kinds
// of block, a Text with a value after a Text block, and a command name in lower case.
const std::string kSound =
    "Title=My app\r\nPath=MyApp\r\nSavePath\r\nSilent\r\nOverwrite=2\r\n; a comment\r\n\r\n"
    "Text\r\n{\r\n<b>Hello</b>\r\n}\r\nText=more\r\nLicense=Terms\r\n{\r\nbe nice\r\n}\r\n"
    "Setup=app.exe /quiet\r\nPresetup=%TEMP%\\prep.cmd\r\nDelete=*.log\r\n"
    "Shortcut=D,app.exe,,My app,My app\r\nTempMode=Run it?@Question\r\ntitle=case is ignored\r\n";

// Lines count from 1, and an unclosed block is reported at its command, not at the end of the
// script. The 70000-byte line gives only one problem: cut at 4095 bytes, it no longer exceeds the
// limit for the block.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptCheck,
    ::testing::Values(
        CheckCase{"sound", kSound, {}},
        CheckCase{"lf_line_ends", "Title=x\nSilent=1\nText\n{\nhi\n}\n", {}},
        CheckCase{"misspelt", "Titel=My app\r\nSilnt=1\r\nFoo=bar\r\n",
                  {{1, "unknown command 'Titel' (did you mean 'Title'?)"},
                   {2, "(did you mean 'Silent'?)"},
                   {3, "unknown command 'Foo'; the module ignores"}}},
        CheckCase{"spaces", "Path =C:\\MyApp\r\n Title=x\r\n",
                  {{1, "a space before '='"}, {2, "a space before 'Title'"}}},
        CheckCase{"values", "Silent=3\r\nOverwrite=yes\r\nTitle=\r\nSavePath=1\r\nShortcut=D\r\n"
                            "Shortcut=D,a,b,c,d,e,f\r\nOverwrite=0\r\n",
                  {{1, "Silent=3 is out of range"}, {2, "Overwrite=yes is out of range"}, {3, "Title needs a value"},
                   {4, "SavePath takes no value"}, {5, "Shortcut needs at least KIND,TARGET"},
                   {6, "ignores the 1 after them"}}},
        CheckCase{"unterminated", "Title=x\r\nText\r\n{\r\nhello\r\n", {{2, "the Text block is not closed"}}},
        CheckCase{"no_brace", "License\r\nterms\r\n}\r\n", {{1, "a line starting with '{' is expected"}}},
        CheckCase{"stray_brace", "}\r\n", {{1, "without a Text or License command"}}},
        // The module runs every line as a command, block lines too.
        CheckCase{"command_in_block", "License=L\r\n{\r\nSetup=format.exe\r\n}\r\n",
                  {{3, "reads as the command 'Setup' too"}}},
        CheckCase{"long_block", "Text\r\n{\r\n" + std::string(70000, 'x') + "\r\n}\r\n",
                  {{3, "longer than 4095 bytes; the module cuts it there"}}},
        CheckCase{"block_over_limit", [] {
                    std::string s = "Text\r\n{\r\n";
                    // Each line has 4000 bytes and a CR LF, so 20 of them make 20 * 4002 = 80040,
                    // the number in the expected message. At 4000 bytes they stay below the
                    // 4095-byte line limit, which leaves the block size as the only problem.
                    for (int i = 0; i < 20; i++) s += std::string(4000, 'y') + "\r\n";
                    return s + "}\r\n";
                  }(),
                  {{1, "the Text block holds 80040 bytes; the module keeps the first 65535"}}}));

struct DefineCase {
  const char* name;
  std::string script;
  std::vector<std::string> defines;
  std::string stored;  // empty: an error
  // Read only when stored is empty; the other cases put 0 here.
  int errorLine;
};

void PrintTo(const DefineCase& c, std::ostream* os) { *os << c.name; }

class Defines : public ::testing::TestWithParam<DefineCase> {};

// Adds the definitions in the order given, so a later one can replace an earlier one, then
// rewrites the script's bytes in place. The case's stored text decides whether success or failure
// is expected.
TEST_P(Defines, ReplaceBuildTimeNamesOnly) {
  ScriptDefines defines;
  std::string error;
  for (const auto& d : GetParam().defines) ASSERT_TRUE(AddScriptDefine(d, defines, error)) << error;
  std::vector<uint8_t> file(GetParam().script.begin(), GetParam().script.end());
  // No script line has this number, so a failure that did not set the line would be noticed.
  int line = -1;
  const bool ok = ApplyScriptDefines(file, defines, error, line);
  if (GetParam().stored.empty()) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(line, GetParam().errorLine);
    EXPECT_NE(error.find("is not defined"), std::string::npos) << error;
    return;
  }
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(std::string(file.begin(), file.end()), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Defines,
    ::testing::Values(
        DefineCase{"replaced", "Title=${APP} ${VERSION}\r\nPath=%ProgramFiles%\\${APP}\r\n",
                   {"APP=Tool", "VERSION=1.2"}, "Title=Tool 1.2\r\nPath=%ProgramFiles%\\Tool\r\n", 0},
        DefineCase{"value_with_equals", "Setup=${CMD}\r\n", {"CMD=a.exe /x=1"}, "Setup=a.exe /x=1\r\n", 0},
        DefineCase{"last_wins", "Title=${A}\r\n", {"A=1", "A=2"}, "Title=2\r\n", 0},
        DefineCase{"not_names", "Title=${} ${1x} $APP {APP} ${open\r\n", {}, "Title=${} ${1x} $APP {APP} ${open\r\n", 0},
        DefineCase{"undefined", "Title=x\r\n\r\nText=${MISSING}\r\n", {"OTHER=1"}, "", 3}));

TEST(Defines, BadDefinitionsAndUtf16Scripts) {
  ScriptDefines defines;
  std::string error;
  // In turn: no equals sign, an empty name, a name starting with a digit, and a name with a
  // hyphen.
  for (const char* bad : {"NOEQUALS", "=x", "1A=x", "A-B=x"}) EXPECT_FALSE(AddScriptDefine(bad, defines, error)) << bad;
  ASSERT_TRUE(AddScriptDefine("APP=Café", defines, error));
  // A UTF-16 script stays UTF-16, with the value in it.
  std::vector<uint8_t> file = {0xFF, 0xFE};
  // After the byte order mark FF FE, each ASCII character becomes its own byte followed by zero,
  // which is UTF-16 little-endian.
  for (char c : std::string("T=${APP}")) file.insert(file.end(), {uint8_t(c), 0});
  int line = 0;
  ASSERT_TRUE(ApplyScriptDefines(file, defines, error, line)) << error;
  std::vector<uint8_t> expected = {0xFF, 0xFE};
  for (char c : std::string("T=Caf")) expected.insert(expected.end(), {uint8_t(c), 0});
  // The é of the UTF-8 definition is U+00E9, so it must arrive as E9 00 and not as its two UTF-8
  // bytes. The 18 bytes of input become 14.
  expected.insert(expected.end(), {0xE9, 0});
  EXPECT_EQ(file, expected);
}

}  // namespace
