#include <gtest/gtest.h>

#include <string>

#include "shell/CommandLine.h"
#include "report/ExitStatus.h"

namespace {

TEST(CommandLine, Table) {
  struct Case {
    std::string tail;
    bool silent;
    std::string switches;
  } cases[] = {
      {" -s", true, " -s"},
      {" /S", true, " /S"},
      {" a/s", true, " a/s"},
      {" -sx", false, " -sx"},
      {" x-s", false, " x-s"},
      {" -s2", false, " -s2"},
      {" \"-s\"", false, " \"-s\""},
      {" \"a b\" -s", true, " \"a b\" -s"},
      {"   ", false, ""},
      {"", false, ""},
      {" -a -S -b", true, " -a -S -b"},
  };
  for (const Case& c : cases) {
    CommandLineInfo info;
    ParseCommandLine(("\"C:\\dir with space\\setup.exe\"" + c.tail).c_str(), &info);
    EXPECT_EQ(info.silent, c.silent) << c.tail;
    EXPECT_EQ(std::string(info.setupSwitches), c.switches) << c.tail;
  }
}

// The module's own switches: read by the same scan, consumed (with the space before them) so that
// no setup program sees them, the password masked in what the log may show.
TEST(CommandLine, ConsumedSwitches) {
  struct Case {
    std::string tail;
    std::string switches;  // handed on
    std::string shown;     // for the log
    std::string destination, password, logFile;
    bool silent;
  } cases[] = {
      {" -s /D=\"C:\\My App\" lang=de", " -s lang=de", " -s /D=\"C:\\My App\" lang=de", "C:\\My App", "", "", true},
      {" -d\"C:\\My App\" -s", " -s", " -d\"C:\\My App\" -s", "C:\\My App", "", "", true},
      {" -dC:\\x -pse\"cr et\" -logC:\\l.txt", "", " -dC:\\x -p*** -logC:\\l.txt", "C:\\x", "secr et", "C:\\l.txt",
       false},
      {" /LOG=\"C:\\a b\\l.txt\" /d=C:\\y", "", " /LOG=\"C:\\a b\\l.txt\" /d=C:\\y", "C:\\y", "", "C:\\a b\\l.txt",
       false},
      {" -P123 x", " x", " -P*** x", "", "123", "", false},
      {" -p\"a b\" -s", " -s", " -p*** -s", "", "a b", "", true},
      // Only at the start of a word and outside quotes; "/D" needs its "=".
      {" x-dC:\\x", " x-dC:\\x", " x-dC:\\x", "", "", "", false},
      {" \"-dC:\\x\" -s", " \"-dC:\\x\" -s", " \"-dC:\\x\" -s", "", "", "", true},
      {" /D C:\\x -l", " /D C:\\x -l", " /D C:\\x -l", "", "", "", false},
      // A switch without a value is consumed and gives nothing.
      {" -d -s", " -s", " -d -s", "", "", "", true},
      // A quote that is never closed takes the rest of the line into the value.
      {" -d\"C:\\x -s", "", " -d\"C:\\x -s", "C:\\x -s", "", "", false},
      // The silent switch inside a consumed value is part of the value.
      {" -dC:/s", "", " -dC:/s", "C:/s", "", "", false},
      // The line is UTF-8 (read wide): characters outside any code page pass whole, in the
      // values and in the tail alike.
      {" -d\"C:\\t6 \u0416 dir\" -p\u03a9\u00e9 /\u0416 -s", " /\u0416 -s", " -d\"C:\\t6 \u0416 dir\" -p*** /\u0416 -s",
       "C:\\t6 \u0416 dir", "\u03a9\u00e9", "", true},
  };
  for (const Case& c : cases) {
    CommandLineInfo info;
    ParseCommandLine(("\"C:\\setup.exe\"" + c.tail).c_str(), &info);
    EXPECT_EQ(std::string(info.setupSwitches), c.switches) << c.tail;
    EXPECT_EQ(std::string(info.shownSwitches), c.shown) << c.tail;
    EXPECT_EQ(std::string(info.destination), c.destination) << c.tail;
    EXPECT_EQ(std::string(info.password), c.password) << c.tail;
    EXPECT_EQ(std::string(info.logFile), c.logFile) << c.tail;
    EXPECT_EQ(info.silent, c.silent) << c.tail;
    EXPECT_FALSE(info.help) << c.tail;
    EXPECT_FALSE(info.overlong) << c.tail;
  }
}

TEST(CommandLine, HelpAndOverlongValues) {
  struct Case {
    std::string tail;
    bool help;
  } cases[] = {
      {" -?", true}, {" /?", true}, {" -s -h", true}, {" -H", true},
      {" -help", false}, {" a/?", false}, {" \"-?\"", false}, {" /h", false},
  };
  for (const Case& c : cases) {
    CommandLineInfo info;
    ParseCommandLine(("setup.exe" + c.tail).c_str(), &info);
    EXPECT_EQ(info.help, c.help) << c.tail;
  }
  // A value too long for its buffer is left out, not cut.
  CommandLineInfo info;
  ParseCommandLine(("setup.exe -s -d" + std::string(2000, 'x') + " -p" + std::string(200, 'y')).c_str(), &info);
  EXPECT_TRUE(info.overlong);
  EXPECT_TRUE(info.silent);
  EXPECT_STREQ(info.destination, "");
  EXPECT_STREQ(info.password, "");
  EXPECT_STREQ(info.setupSwitches, " -s");
}

TEST(CommandLine, UnterminatedQuoteAndUnquotedName) {
  CommandLineInfo info;
  ParseCommandLine("\"C:\\setup.exe -s", &info);
  EXPECT_FALSE(info.silent);
  EXPECT_STREQ(info.setupSwitches, "");
  ParseCommandLine("setup.exe /s", &info);
  EXPECT_TRUE(info.silent);
  EXPECT_STREQ(info.setupSwitches, " /s");
  ParseCommandLine("setup.exe", &info);
  EXPECT_STREQ(info.setupSwitches, "");
}

TEST(CommandLine, LongTailIsCutButSearchedWhole) {
  CommandLineInfo info;
  const std::string line = "\"x.exe\" " + std::string(2000, 'a') + " -s";
  ParseCommandLine(line.c_str(), &info);
  EXPECT_TRUE(info.silent);
  EXPECT_EQ(std::string(info.setupSwitches).size(), 1023u);
}

TEST(ExitCode, CancellationWithoutACodeIsAUserBreak) {
  struct Case {
    int code, cancel, result;
  } cases[] = {{0, 0, 0}, {0, 1, 255}, {0, 2, 255}, {3, 2, 3}, {1, 1, 1}};
  for (const Case& c : cases) {
    ExitStatus s;
    s.Reset();
    if (c.code != 0) s.SetCode(c.code);
    EXPECT_EQ(FinalExitCode(s, c.cancel), c.result);
  }
}

}  // namespace
