/*
 * Tables of inputs and expected results for the string rules behind the setup actions: cutting a
 * program command, splitting a shortcut's target, composing link paths, screening delete values
 * and building file names. The results land in local buffers or come back as return values, so the
 * tests share no state and can run in any order. Nothing here touches the disk; where a rule has
 * to know whether a file exists, it is handed ExistsInTable, which answers from a fixed list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Types.h"
#include "shell/ActionRules.h"

namespace {

// A quote keeps spaces from ending the name until the next quote, even when it opens mid-word, as
// in a"b c"d e. A cut at a quote leaves the following space in the parameters (" /S"), while a cut
// at a plain space drops it ("/S -x"). Without a space, the end of ".exe" is the cut, and a quote
// that never closes takes the whole rest as the name.
TEST(ProgramCommand, CutIntoFileParametersAndVerb) {
  struct Case {
    const char* command;
    const char* file;
    const char* parameters;
    // The name before its leading quote is stripped; the closing quote is already gone, since the
    // cut falls there.
    const char* rawFile;
    // True when the cut name ends in ".inf" in either case; "readme.inf.txt" does not count.
    bool install;
  } cases[] = {
      {"setup.exe", "setup.exe", "", "setup.exe", false},
      {"setup.exe /S -x", "setup.exe", "/S -x", "setup.exe", false},
      // The closing quote is where the command is cut, so the spaces inside stay in the name.
      {"\"C:\\My Dir\\setup.exe\" /S", "C:\\My Dir\\setup.exe", " /S", "\"C:\\My Dir\\setup.exe", false},
      {"\"C:\\My Dir\\setup.exe\"/S", "C:\\My Dir\\setup.exe", "/S", "\"C:\\My Dir\\setup.exe", false},
      {"setup.exe/S", "setup.exe", "/S", "setup.exe", false},
      {"\"C:\\open dir\\setup.exe /S", "C:\\open dir\\setup.exe /S", "", "\"C:\\open dir\\setup.exe /S", false},
      {"a\"b c\"d e", "a\"b c", "d e", "a\"b c", false},
      {"driver.INF", "driver.INF", "", "driver.INF", true},
      {"\"drv dir\\x.inf\" -q", "drv dir\\x.inf", " -q", "\"drv dir\\x.inf", true},
      {"readme.inf.txt", "readme.inf.txt", "", "readme.inf.txt", false},
      {"", "", "", "", false},
  };
  for (const Case& c : cases) {
    ProgramCommand cut;
    CutProgramCommand(c.command, &cut);
    EXPECT_STREQ(cut.file, c.file) << c.command;
    EXPECT_STREQ(cut.parameters, c.parameters) << c.command;
    EXPECT_STREQ(cut.rawFile, c.rawFile) << c.command;
    EXPECT_EQ(cut.installVerb, c.install) << c.command;
  }
}

// A separating space is added when the switches do not begin with one, so " -s" does not end up
// with two; empty switches leave the command as it was.
TEST(ProgramCommand, ModuleSwitchesFollowTheScriptsParameters) {
  struct Case {
    const char* command;
    const char* switches;
    const char* joined;
  } cases[] = {
      {"setup.exe", " -s", "setup.exe -s"},
      {"setup.exe", "/s lang=de", "setup.exe /s lang=de"},
      {"setup.exe /q", "", "setup.exe /q"},
  };
  for (const Case& c : cases) {
    char command[kCommandSize];
    std::strcpy(command, c.command);
    AppendSetupSwitches(command, kCommandSize, c.switches);
    EXPECT_STREQ(command, c.joined);
  }
  // Quoted program, script switches, then the module's: one parameter string in that order.
  char command[kCommandSize] = "\"C:\\a b\\s.exe\" /q";
  // The closing quote is still the cut afterwards, so the parameters become " /q -s" with the
  // script's leading space kept.
  AppendSetupSwitches(command, kCommandSize, " -s");
  ProgramCommand cut;
  CutProgramCommand(command, &cut);
  EXPECT_STREQ(cut.file, "C:\\a b\\s.exe");
  EXPECT_STREQ(cut.parameters, " /q -s");
}

// The end of the whole path decides, ignoring case, so ".exe" in a folder name does not count.
TEST(ProgramCommand, OnlyExeFilesAreExecutables) {
  EXPECT_TRUE(IsExecutableName("C:\\x\\Setup.EXE"));
  EXPECT_FALSE(IsExecutableName("setup"));
  EXPECT_FALSE(IsExecutableName("readme.txt"));
  EXPECT_FALSE(IsExecutableName("x.exe\\run"));
}

// Compares exactly, case included, so table rows must spell these paths the same way.
bool ExistsInTable(const char* path) {
  static const char* const kExisting[] = {"C:\\My Tools\\run.exe", "C:\\My", "tool.exe"};
  for (const char* e : kExisting)
    if (std::strcmp(e, path) == 0) return true;
  return false;
}

// Quoted text is split at the closing quote without asking whether the file exists: "C:\a b\x.exe"
// is not in the table. Unquoted text with no existing prefix stays whole as the target, as
// "missing.exe -a" does.
TEST(ShortcutTarget, SplitFromArguments) {
  struct Case {
    const char* text;
    const char* target;
    const char* arguments;
  } cases[] = {
      {"\"C:\\a b\\x.exe\" -v", "C:\\a b\\x.exe", " -v"},
      {"\"C:\\a b\\x.exe", "C:\\a b\\x.exe", ""},
      {"tool.exe", "tool.exe", ""},
      // The longest existing prefix wins over the shorter "C:\My"; spaces after it are skipped.
      {"C:\\My Tools\\run.exe   /x  y", "C:\\My Tools\\run.exe", "/x  y"},
      {"tool.exe/q -a", "tool.exe", "/q -a"},
      {"missing.exe -a", "missing.exe -a", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    char target[kCommandSize];
    char arguments[kCommandSize];
    SplitShortcutTarget(c.text, ExistsInTable, target, arguments);
    EXPECT_STREQ(target, c.target) << c.text;
    EXPECT_STREQ(arguments, c.arguments) << c.text;
  }
}

// An empty or unknown kind gets the same id as "D", 16.
TEST(ShortcutLink, FolderKindAndLinkName) {
  EXPECT_EQ(ShortcutFolderId("p"), 2);
  EXPECT_EQ(ShortcutFolderId("Start"), 11);
  EXPECT_EQ(ShortcutFolderId("t"), 7);
  EXPECT_EQ(ShortcutFolderId("D"), 16);
  EXPECT_EQ(ShortcutFolderId(""), 16);
  EXPECT_EQ(ShortcutFolderId("x"), 16);

  // Parts are joined with a single backslash whether or not they already end in one. A name that
  // already ends in ".lnk", in either case, gets no second extension, and the folder result keeps
  // its trailing backslash.
  struct Case {
    const char* special;
    const char* sub;
    const char* name;
    const char* target;
    const char* link;
    const char* folder;
  } cases[] = {
      // Named after the program with ".lnk" after its own extension.
      {"C:\\Desk", "", "", "bin\\tool.exe", "C:\\Desk\\tool.exe.lnk", "C:\\Desk\\"},
      {"C:\\Progs\\", "Acme\\Sub", "Run Me", "x.exe", "C:\\Progs\\Acme\\Sub\\Run Me.lnk", "C:\\Progs\\Acme\\Sub\\"},
      {"C:\\Progs", "Acme\\", "App.LNK", "x.exe", "C:\\Progs\\Acme\\App.LNK", "C:\\Progs\\Acme\\"},
      {"", "", "", "x.exe", "\\x.exe.lnk", "\\"},
  };
  for (const Case& c : cases) {
    char link[kNameBufferSize];
    char folder[kNameBufferSize];
    ComposeLinkPath(c.special, c.sub, c.name, c.target, link, folder);
    EXPECT_STREQ(link, c.link);
    EXPECT_STREQ(folder, c.folder);
  }
}

// A forward slash does not count as the ending, so "C:\x/" still gains a backslash, and an empty
// path becomes the root "\".
TEST(ShortcutLink, TrailingBackslash) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", "\\"}, {"C:\\", "C:\\"}, {"C:\\x", "C:\\x\\"}, {"C:\\x/", "C:\\x/\\"}};
  for (const Case& c : cases) {
    char path[kNameBufferSize];
    std::strcpy(path, c.in);
    EnsureTrailingBackslash(path);
    EXPECT_STREQ(path, c.out) << c.in;
  }
}

// A component of dots and spaces such as "..", "... " or ".. " is refused, as Windows drops
// trailing dots and spaces from names; a single "." may stay. "sub\.." is refused although it
// climbs no higher than the destination itself. Drive prefixes and leading slashes of either kind
// are refused too, because they leave the destination without any "..".
TEST(DeleteValue, OnlyInsideTheDestination) {
  struct Case {
    const char* value;
    bool inside;
  } cases[] = {
      {"*.tmp", true},
      {"sub\\*.log", true},
      {"old", true},
      {"a\\.\\b", true},
      {"..x", true},
      {"x..", true},
      {"..\\x", false},
      {"sub\\..\\..\\x", false},
      {"sub\\..", false},
      {"sub/../x", false},
      {"... ", false},
      {".. \\x", false},
      {"C:\\x", false},
      {"c:x", false},
      {"\\x", false},
      {"/x", false},
      {"\\\\server\\share\\x", false},
      {"\\\\?\\C:\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInsideDestination(c.value), c.inside) << c.value;
}

// The colon and both kinds of slash each become "%", which turns a path into one flat name; "C:\"
// therefore gives "C%%".
TEST(ActionNames, SavedValueAndInUseNames) {
  char out[kNameBufferSize];
  SavedDestinationName("C:\\Program Files/App", out);
  EXPECT_STREQ(out, "C%%Program Files%App");
  InUseName("C:\\d\\f.dll", 3, out);
  EXPECT_STREQ(out, "C:\\d\\f.dll.3.tmp");
}

}  // namespace
