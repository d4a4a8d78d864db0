// The installer script as text: how lines, values, arguments and blocks are read, and what each
// pass does with them. The host records what the passes ask of the world outside the text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Memory.h"
#include "shell/Script.h"
#include "report/RunState.h"
#include "shell/ShellState.h"

namespace {

// The records the passes work on, the host's own: no test touches the process's.
struct OwnRecords {
  ShellState ownShell{};
  RunState ownRun{};
};

struct RecordingHost : OwnRecords, ScriptHost {
  RecordingHost() : ScriptHost(ownShell, ownRun) {}
  std::string programFiles = "C:\\Program Files";
  std::string saved;  // a destination saved for the script's Path, or empty
  bool answerYes = true;
  std::vector<std::string> calls;

  void expand(const char* in, char* out, int capacity) override {
    // %NAME% stands for "<NAME>", so tests can see that values are expanded and blocks are not.
    std::string s = in;
    for (size_t a; (a = s.find('%')) != std::string::npos;) {
      const size_t b = s.find('%', a + 1);
      if (b == std::string::npos) break;
      s = s.substr(0, a) + "<" + s.substr(a + 1, b - a - 1) + ">" + s.substr(b + 1);
    }
    std::snprintf(out, static_cast<size_t>(capacity), "%s", s.c_str());
  }
  void setTitle(const char* title) override { calls.push_back(std::string("title:") + title); }
  bool readProgramFilesDir(char* out, int capacity) override {
    if (programFiles.empty()) return false;
    std::snprintf(out, static_cast<size_t>(capacity), "%s", programFiles.c_str());
    return true;
  }
  bool loadSavedDestination(const char* scriptPath, char* out, int capacity) override {
    if (saved.empty()) return false;
    std::snprintf(out, static_cast<size_t>(capacity), "%s", saved.c_str());
    return true;
  }
  void showDestination(const char* destination, const char* scriptPath) override {
    calls.push_back(std::string("dest:") + destination + "|" + (scriptPath ? scriptPath : "-"));
  }
  void setLicenseTitle(const char* title) override { calls.push_back(std::string("license:") + title); }
  void runProgram(const char* command, bool presetup) override {
    calls.push_back(std::string(presetup ? "presetup:" : "run:") + command);
  }
  void deleteMatching(const char* value) override { calls.push_back(std::string("delete:") + value); }
  void createShortcut(const ScriptLine& line) override {
    std::string s = "shortcut";
    for (const char* a : line.args) s += std::string("|") + a;
    calls.push_back(s);
  }
  bool createTempFolder(char* out, int capacity) override {
    std::snprintf(out, static_cast<size_t>(capacity), "%s", "T:\\QorSFX0");
    return true;
  }
  bool askYesNo(const char* text, const char* title) override {
    calls.push_back(std::string("ask:") + text + "|" + title);
    return answerYes;
  }
  void endDialog() override { calls.push_back("end"); }
};

class ScriptTest : public ::testing::Test {
 protected:
  void TearDown() override { Release(); }
  void Release() {
    MemFree(host.shell.scriptText);
    MemFree(host.shell.textHtml);
    MemFree(host.shell.licenseText);
    host.shell.scriptText = host.shell.textHtml = host.shell.licenseText = nullptr;
  }
  void Load(const std::string& text) {
    Release();
    host.shell.scriptText = static_cast<char*>(MemAlloc(text.size() + 1));
    std::memcpy(host.shell.scriptText, text.c_str(), text.size() + 1);
    host.shell.scriptLength = static_cast<int>(text.size());
  }
  // The calls one pass makes over `text`.
  std::vector<std::string> Run(const std::string& text, ScriptPass pass) {
    Load(text);
    host.calls.clear();
    RunScript(host, pass);
    return host.calls;
  }
  RecordingHost host;
};

using Calls = std::vector<std::string>;

TEST(ScriptLineTest, KeywordValueAndLineEnds) {
  struct Case {
    const char* text;
    const char* keyword;
    const char* value;
    bool hasEquals;
    const char* rest;  // what the next read starts at
  } cases[] = {
      {"Path=C:\\Dest\r\nNext", "Path", "C:\\Dest", true, "Next"},
      {"Path =C:\\Dest\n", "Path ", "C:\\Dest", true, ""},
      {"Silent\rNext", "Silent", "", false, "ext"},  // the character after a carriage return goes too
      {"Silent\r", "Silent", "", false, ""},         // unless the text ends there
      {"Text=a=b\n\nx", "Text", "a=b", true, "\nx"},  // later "=" belong to the value
      {"Path=%TEMP%\\x", "Path", "<TEMP>\\x", true, ""},
  };
  RecordingHost host;
  for (const Case& c : cases) {
    static char keyword[kScriptFieldSize], value[kScriptFieldSize];
    bool hasEquals = false;
    const char* next = ReadScriptLine(host, c.text, keyword, value, &hasEquals);
    ASSERT_NE(next, nullptr) << c.text;
    EXPECT_STREQ(keyword, c.keyword) << c.text;
    EXPECT_STREQ(value, c.value) << c.text;
    EXPECT_EQ(hasEquals, c.hasEquals) << c.text;
    EXPECT_STREQ(next, c.rest) << c.text;
  }
  static char keyword[kScriptFieldSize];
  EXPECT_EQ(ReadScriptLine(host, "", keyword, nullptr, nullptr), nullptr);
  EXPECT_EQ(ReadScriptLine(host, nullptr, keyword, nullptr, nullptr), nullptr);
  // Without a value buffer "=" is an ordinary character and nothing is expanded.
  ReadScriptLine(host, "a=%TEMP%", keyword, nullptr, nullptr);
  EXPECT_STREQ(keyword, "a=%TEMP%");
}

TEST(ScriptLineTest, OverlongLinesAreCutAndConsumedWhole) {
  RecordingHost host;
  const std::string text = std::string(10000, 'k') + "=" + std::string(10000, 'v') + "\nSilent";
  static char keyword[kScriptFieldSize], value[kScriptFieldSize];
  bool hasEquals = false;
  const char* next = ReadScriptLine(host, text.c_str(), keyword, value, &hasEquals);
  EXPECT_EQ(std::strlen(keyword), size_t(kScriptFieldSize - 1));
  EXPECT_EQ(std::strlen(value), size_t(kScriptFieldSize - 1));
  EXPECT_TRUE(hasEquals);
  EXPECT_STREQ(next, "Silent");
}

TEST(SplitArgumentTest, CommasAndQuotes) {
  struct Case {
    const char* value;
    std::vector<std::string> args;
  } cases[] = {
      {"a,\"b,c\",d", {"a", "b,c", "d"}},
      {"\"\",x", {"", "x"}},
      {"ab\"\"cd", {"ab\"cd"}},
      {"a,b\"c", {"a", "b\"c"}},  // a lone quote is ordinary
      {"a,   \tb", {"a", "b"}},   // blanks after a comma are skipped
      {"a b ,c", {"a b ", "c"}},
      {"\"x\"\"y\"", {"x\"y"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    static char arg[kScriptFieldSize];
    const char* p = c.value;
    for (int i = 0; i < kScriptArgs; i++) {
      p = SplitArgument(p, arg);
      if (p == nullptr) break;
      got.push_back(arg);
    }
    EXPECT_EQ(got, c.args) << c.value;
  }
}

TEST_F(ScriptTest, TextCommandsJoinWithLineBreaksAndBlocksAreNotExpanded) {
  Run("Text=One\nText=%X%\n", LayoutPass);
  EXPECT_STREQ(host.shell.textHtml, "One<br><X>");

  Run("Text\n{\nfirst  \n%X%\n}\nText=end", LayoutPass);
  EXPECT_STREQ(host.shell.textHtml, "first\r\n%X%\r\n<br>end");

  // An empty line before the brace is text, and then so is the brace line.
  Run("Text\n\n{\nbody\n}\n", LayoutPass);
  EXPECT_STREQ(host.shell.textHtml, "\r\n{\r\nbody\r\n");

  // An empty value still replaces the default text.
  Run("Text=", LayoutPass);
  ASSERT_NE(host.shell.textHtml, nullptr);
  EXPECT_STREQ(host.shell.textHtml, "");

  // A block without its closing brace runs to the end of the text.
  Run("Text\n{\nopen", LayoutPass);
  EXPECT_STREQ(host.shell.textHtml, "open\r\n");
}

// A script of many Text lines (a long list spelt out line by line) joins them all; the start
// text is grown at its end, not copied whole for every line.
TEST_F(ScriptTest, ManyTextLinesJoinInFull) {
  constexpr int kLines = 100000;
  std::string script, expected;
  for (int i = 0; i < kLines; i++) {
    const std::string line = "item " + std::to_string(i);
    script += "Text=" + line + "\n";
    expected += (i != 0 ? "<br>" : "") + line;
  }
  Run(script, LayoutPass);
  ASSERT_NE(host.shell.textHtml, nullptr);
  EXPECT_EQ(std::string(host.shell.textHtml), expected);
  // A text released and begun anew starts from nothing.
  Release();
  Run("Text=again\n", LayoutPass);
  EXPECT_STREQ(host.shell.textHtml, "again");
}

TEST_F(ScriptTest, BlocksAreBoundedAndTheirLinesAreCommandsToo) {
  std::string big = "Text\n{\n";
  for (int i = 0; i < 2000; i++) big += std::string(100, 'x') + "\n";
  Run(big, LayoutPass);
  EXPECT_EQ(std::strlen(host.shell.textHtml), size_t(kScriptBlockSize - 1));

  // A block line that reads as a command takes effect in its pass.
  Run("Text\n{\nSilent\n}\n", LayoutPass);
  EXPECT_EQ(host.shell.silentLevel, 2);
}

TEST_F(ScriptTest, PathDestinations) {
  struct Case {
    const char* line;
    const char* programFiles;
    const char* expected;  // "dest:<destination>|<scriptPath>"
  } cases[] = {
      {"path=C:\\Dest", "C:\\Program Files", "dest:C:\\Dest|C:\\Dest"},
      {"Path=Tools", "C:\\Program Files", "dest:C:\\Program Files\\Tools|C:\\Program Files\\Tools"},
      {"Path=Tools", "C:\\PF\\", "dest:C:\\PF\\Tools|C:\\PF\\Tools"},
      {"Path=Tools", "", "dest:Tools|Tools"},  // the registry could not be read
      {"Path=.\\Tools", "C:\\PF", "dest:Tools|Tools"},
      {"Path=D:\\Tools", "C:\\PF", "dest:D:\\Tools|D:\\Tools"},
      {"Path=\\Tools", "C:\\PF", "dest:\\Tools|\\Tools"},
      {"Path=", "C:\\PF", "dest:C:\\PF\\|C:\\PF\\"},
      {"Path=%TEMP%\\x", "C:\\PF", "dest:C:\\PF\\<TEMP>\\x|C:\\PF\\<TEMP>\\x"},
      {"Path=\"C:\\My Dest\"", "C:\\PF", "dest:C:\\My Dest|C:\\My Dest"},
  };
  for (const Case& c : cases) {
    host.programFiles = c.programFiles;
    EXPECT_EQ(Run(c.line, LayoutPass), Calls{c.expected}) << c.line;
  }
  EXPECT_EQ(Run("Path =C:\\Dest", LayoutPass), Calls{});

  // A saved destination replaces the script's, which stays the first drop-down entry.
  host.saved = "E:\\Mine";
  host.shell.savePathEnabled = false;
  EXPECT_EQ(Run("Path=C:\\Dest", LayoutPass), Calls{"dest:C:\\Dest|C:\\Dest"});
  EXPECT_EQ(Run("SavePath\nPath=C:\\Dest", OptionsPass), Calls{});
  EXPECT_TRUE(host.shell.savePathEnabled);
  EXPECT_EQ(Run("SavePath\nPath=C:\\Dest", LayoutPass), Calls{"dest:E:\\Mine|C:\\Dest"});
  EXPECT_STREQ(host.shell.scriptPath, "C:\\Dest");

  // A destination from the command line is shown over both; the script's stays in the list.
  std::strcpy(host.shell.commandDestination, "F:\\Given");
  EXPECT_EQ(Run("SavePath\nPath=C:\\Dest", LayoutPass), Calls{"dest:F:\\Given|C:\\Dest"});
}

TEST_F(ScriptTest, SilentAndOverwriteActInEveryPass) {
  struct Case {
    const char* text;
    int silentBefore;
    int silentAfter;
  } silent[] = {
      {"Silent=1", 0, 1}, {"Silent", 0, 2}, {"Silent=0", 2, 0}, {"Silent=x", 0, 2}, {"Silent=0", 1, 1},
  };
  for (const Case& c : silent) {
    host.shell.silentLevel = c.silentBefore;
    Run(c.text, ShortcutPass);
    EXPECT_EQ(host.shell.silentLevel, c.silentAfter) << c.text;
  }

  struct OverwriteCase {
    const char* text;
    bool overwriteAll;
    bool skipExisting;
  } overwrite[] = {
      {"Overwrite", true, false}, {"Overwrite=1", true, false}, {"Overwrite=2", false, true},
      {"Overwrite=0", false, false}, {"Overwrite=7", false, true},  // 7: no change from the line before
  };
  host.run.skipExisting = true;
  for (const OverwriteCase& c : overwrite) {
    if (std::strcmp(c.text, "Overwrite=7") == 0) {
      host.run.overwriteAll = false;
      host.run.skipExisting = true;
    }
    Run(c.text, SetupPass);
    EXPECT_EQ(host.run.overwriteAll, c.overwriteAll) << c.text;
    EXPECT_EQ(host.run.skipExisting, c.skipExisting) << c.text;
  }
}

TEST_F(ScriptTest, EachCommandActsInItsPassOnly) {
  const std::string script =
      "Title=My setup\n"
      "Setup=setup.exe /q\n"
      "Presetup=pre.bat\n"
      "Delete=*.tmp\n"
      "Shortcut=D,app.exe,,Desc,App\n"
      "ExtSign=whatever\n"
      "Unknown=1\n"
      "setup=second.exe\n";
  EXPECT_EQ(Run(script, LayoutPass), Calls{"title:My setup"});
  EXPECT_EQ(Run(script, SetupPass), (Calls{"run:setup.exe /q", "run:second.exe"}));
  EXPECT_EQ(Run(script, PresetupPass), Calls{"presetup:pre.bat"});
  EXPECT_EQ(Run(script, DeletePass), Calls{"delete:*.tmp"});
  EXPECT_EQ(Run(script, ShortcutPass), Calls{"shortcut|D|app.exe||Desc|App|"});
  EXPECT_EQ(Run(script, OptionsPass), Calls{});
  EXPECT_EQ(Run(script, TempFolderPass), Calls{});
  // Temporary mode does not make a setup program a presetup one (its wait is the starter's).
  host.shell.tempMode = true;
  EXPECT_EQ(Run("Setup=x.exe", SetupPass), Calls{"run:x.exe"});
}

TEST_F(ScriptTest, LicenseBlockAndTitle) {
  EXPECT_EQ(Run("License=Terms\n{\nAgree?\n}\n", LicensePass), Calls{"license:Terms"});
  EXPECT_STREQ(host.shell.licenseText, "Agree?\r\n");
  MemFree(host.shell.licenseText);
  host.shell.licenseText = nullptr;
  EXPECT_EQ(Run("License\n{\nx\n}\n", LicensePass), Calls{});
  EXPECT_STREQ(host.shell.licenseText, "x\r\n");
  MemFree(host.shell.licenseText);
  host.shell.licenseText = nullptr;
  Run("License=T\n{\nx\n}\n", LayoutPass);
  EXPECT_EQ(host.shell.licenseText, nullptr);
}

TEST_F(ScriptTest, TempModeSetsItsLevelAndAsks) {
  Run("TempMode", OptionsPass);
  EXPECT_TRUE(host.shell.tempMode);
  EXPECT_EQ(host.shell.silentLevel, 2);
  // "Silent=0" anywhere undoes that level from the next pass on.
  host.shell.silentLevel = 0;
  Run("Silent=0\nTempMode", OptionsPass);
  EXPECT_EQ(host.shell.silentLevel, 2);
  Run("Silent=0\nTempMode", LayoutPass);
  EXPECT_EQ(host.shell.silentLevel, 0);

  struct Case {
    const char* line;
    const char* question;  // "" when no question is asked
  } cases[] = {
      {"TempMode=Extract now?@Setup", "ask:Extract now?|Setup"},
      {"TempMode=Extract now?,Setup", "ask:Extract now?|Setup"},
      {"TempMode=a@b,c", "ask:a@b|c"},   // a comma wins over "@"
      {"TempMode=Only@", "ask:Only@|"},  // no title after "@": the arguments
      {"TempMode=Line\\none \\\\ two@T", "ask:Line\none \\ two|T"},
      {"TempMode", ""},
  };
  for (const Case& c : cases) {
    Calls expected{"dest:T:\\QorSFX0|-"};
    if (c.question[0] != 0) expected.push_back(c.question);
    EXPECT_EQ(Run(c.line, TempFolderPass), expected) << c.line;
  }

  // A silent switch on the command line suppresses the question, not the folder.
  host.shell.silentFromCommandLine = true;
  EXPECT_EQ(Run("TempMode=Go?@T", TempFolderPass), Calls{"dest:T:\\QorSFX0|-"});
  host.shell.silentFromCommandLine = false;
  // So does the script's own Silent=1.
  host.shell.silentLevel = 1;
  EXPECT_EQ(Run("TempMode=Go?@T", TempFolderPass), Calls{"dest:T:\\QorSFX0|-"});
  host.shell.silentLevel = 0;

  // Declined: nothing is extracted and the dialog ends.
  host.answerYes = false;
  EXPECT_EQ(Run("TempMode=Go?@T", TempFolderPass), (Calls{"dest:T:\\QorSFX0|-", "ask:Go?|T", "end"}));
  EXPECT_EQ(host.run.cancelState, kCancelRequested);
  EXPECT_TRUE(host.shell.keepTempFolder);
}

TEST_F(ScriptTest, ZeroByteEndsTheScriptAndEmptyScriptsDoNothing) {
  Load(std::string("Title=a\0Title=b", 15));
  host.calls.clear();
  RunScript(host, LayoutPass);
  EXPECT_EQ(host.calls, Calls{"title:a"});
  Release();
  host.calls.clear();
  RunScript(host, LayoutPass);
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
