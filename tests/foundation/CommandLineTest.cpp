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
