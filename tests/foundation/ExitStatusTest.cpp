/*
 * Checks how the program records exit codes, logs errors, asks its questions and ends. The fixture
 * tests drive the global gExitStatus and gRun and read the results from log.lines, hooks and
 * test::ExitCodes(), where an exit is recorded instead of ending the process. Since that state is
 * shared, a test sets the cancel state or calls Reset before the step that depends on it. The last
 * test removes the exit hook to see a real process end.
 */
#include <cstring>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "file/DiskFile.h"
#include "report/Texts.h"

namespace {

namespace fs = std::filesystem;

// The last code is not simply kept. Codes 1 and 2 give way to later, more specific ones but do not
// replace them, and 255 yields to 9 but not to 1 or 2. For {3, 9, 5}, 9 replaces 3 and then 5
// replaces 9.
TEST(SetCode, Sequences) {
  struct Case {
    std::vector<int> codes;
    int code;
  } cases[] = {
      {{1, 3}, 3}, {{3, 1}, 3},     {{255, 1}, 255}, {{1, 2}, 2},   {{3, 2}, 3},
      {{255, 9}, 9}, {{0}, 0},      {{2, 1}, 2},     {{1, 255}, 1}, {{9, 255}, 9},
      {{2, 255}, 2}, {{3, 9, 5}, 5}, {{255, 2}, 255},
  };
  for (const Case& c : cases) {
    ExitStatus s;
    s.Reset();
    for (int v : c.codes) s.SetCode(v);
    EXPECT_EQ(s.code, c.code);
    // Each call counts, even when its code is 0 or is not taken: {3, 1} keeps 3 but counts 2.
    EXPECT_EQ(s.count, static_cast<int>(c.codes.size()));
  }
  // A status that was not Reset does not yet let a user break end the process.
  ExitStatus fresh;
  EXPECT_FALSE(fresh.userBreakExits);
  fresh.Reset();
  EXPECT_TRUE(fresh.userBreakExits);
}

// A size of 0 gives 0 instead of a division by zero, a position past the end is held at 100, and
// fractions are dropped, so 999999 of 1000000 is 99. In the last case the low 32 bits are 5 and 0,
// so 32-bit arithmetic would lose the expected 10.
TEST(Progress, Percentages) {
  struct Case {
    uint64_t pos, size;
    int percent;
  } cases[] = {
      {0, 0, 0},           {5, 0, 0},       {2000000, 4000000, 50}, {5, 4, 100},
      {1000000, 1000000, 100}, {1, 3, 33},  {999999, 1000000, 99},
      {5ull << 32, 10ull << 32, 50},  // beyond 4 GB the ratio still holds
      {(1ull << 32) + 5, 10ull << 32, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressPercent(c.pos, c.size), c.percent) << c.pos << "/" << c.size;
}

class ExitStatusTest : public test::ShellFixture {};

// A null format counts an error without writing a line, while an empty one neither counts nor
// writes. That is why the two later calls leave exactly two lines.
TEST_F(ExitStatusTest, LogErrorCountsAndReportErrorRespectsCancel) {
  LogError(nullptr);
  EXPECT_EQ(gRun.errorCount, 1);
  EXPECT_TRUE(log.lines.empty());
  LogError("");
  EXPECT_EQ(gRun.errorCount, 1);
  LogError("bad %d", 7);
  LogLine("fine %s", "line");
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].text, "bad 7");
  EXPECT_TRUE(log.lines[0].error);
  EXPECT_FALSE(log.lines[1].error);

  // After a cancel ReportError neither writes nor counts: the 2 comes from the null call and "bad
  // 7". LogLine is not held back.
  gRun.cancelState = kCancelRequested;
  ReportError(nullptr, "Cannot open %s", "x");
  EXPECT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(gRun.errorCount, 2);
  LogLine("still logged");
  EXPECT_EQ(log.lines.size(), 3u);
}

// The formatted text would be 5004 characters; 1023 remain. errno is set beforehand so that any
// change made while reporting shows up.
TEST_F(ExitStatusTest, LinesAreCutAndLastErrorIsKept) {
  const std::string huge(5000, 'z');
  errno = 1234;
  ReportError("archive", "%s%s", huge.c_str(), "tail");
  EXPECT_EQ(errno, 1234);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].text.size(), 1023u);
  LogLine("%s", huge.c_str());
  EXPECT_EQ(log.lines[1].text.size(), 1023u);
}

// The file is still open when Fatal runs, so its removal is Fatal's work and not that of a close.
// extracting starts as true so that clearing it can be seen.
TEST_F(ExitStatusTest, FatalSweepsFilesSetsFlagsAndExitsWithItsCode) {
  test::ScratchFolder dir;
  DiskFile out;
  ASSERT_TRUE(out.create((dir / "partial").c_str()));
  gExitStatus.Reset();
  gExitStatus.SetCode(kExitCreate);
  gRun.extracting = true;
  gExitStatus.Fatal(kExitFatal);
  // Comparing the whole list also proves that the exit happened once.
  EXPECT_EQ(test::ExitCodes(), std::vector<int>{kExitFatal});
  EXPECT_EQ(gExitStatus.code, kExitCreate);  // 2 does not replace 9; the process still ends with 2
  EXPECT_FALSE(fs::exists(dir.path() / "partial"));
  EXPECT_TRUE(gRun.finished);
  EXPECT_FALSE(gRun.extracting);
  EXPECT_TRUE(gRun.fatalReported);
  EXPECT_EQ(hooks.fatalCodes, std::vector<int>{kExitFatal});
}

// This needs gExitStatus as it is before any Reset. Until then a user break neither exits nor
// counts; Reset turns it on, and the same call then exits.
TEST_F(ExitStatusTest, UserBreakIsIgnoredUntilReset) {
  gExitStatus.Fatal(kExitUserBreak);
  EXPECT_TRUE(test::ExitCodes().empty());
  EXPECT_EQ(gExitStatus.count, 0);
  gExitStatus.Reset();
  gExitStatus.Fatal(kExitUserBreak);
  EXPECT_EQ(test::ExitCodes(), std::vector<int>{kExitUserBreak});
}

// Unlike ReportError, this report gets through after a cancel. The array below must end in the
// same report, which makes the second line.
TEST_F(ExitStatusTest, OutOfMemoryIsLoggedEvenAfterCancel) {
  gRun.cancelState = kCancelRequested;
  ReportOutOfMemory();
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].text, "Not enough memory");
  EXPECT_EQ(test::ExitCodes(), std::vector<int>{kExitMemory});
  GrowArray<uint32_t> huge;  // a size whose byte count overflows is refused before allocating
  // That many 4-byte elements need about twice what size_t can hold, so an unchecked product would
  // wrap. The recorded exit returns here, so the failure must also show in the result.
  EXPECT_FALSE(huge.reserve(static_cast<size_t>(-1) / 2));
  EXPECT_EQ(test::ExitCodes().back(), kExitMemory);
  // Through the reporter the reporting layer registered, not the platform's plain exit.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[1].text, "Not enough memory");
}

// Clock set by hand, so that the wait tests do not depend on real time.
uint32_t gTicks = 0;
uint32_t FakeTicks() { return gTicks; }

// The first call marks the start at 5000. At 5100 exactly 100 ms have passed and the hook still
// does nothing; at 5101 it pumps and acts on the cancel.
TEST_F(ExitStatusTest, WaitHookIsQuietForTheFirst100ms) {
  SetTickSource(FakeTicks);
  ResetWaitHook();
  // Without this the user break would be ignored and no exit recorded.
  gExitStatus.Reset();
  gTicks = 5000;
  gRun.cancelState = kCancelRequested;
  WaitHook();
  gTicks = 5100;
  WaitHook();
  EXPECT_EQ(hooks.pumps, 0);
  EXPECT_TRUE(test::ExitCodes().empty());
  gTicks = 5101;
  WaitHook();
  EXPECT_EQ(test::ExitCodes(), std::vector<int>{kExitUserBreak});
  EXPECT_EQ(hooks.pumps, 1);
  gRun.cancelState = kCancelNone;
  // The elapsed 3999995000 ms is above the signed 32-bit range; read as signed it would be
  // negative and the hook would stay quiet.
  gTicks = 4000000000u;
  WaitHook();  // the first call's time is never moved forward
  EXPECT_EQ(hooks.pumps, 2);
  // Later tests must not run on the fake clock.
  SetTickSource(nullptr);
}

// The flag selects the skipping text. A cancel shows in the result, yet the third entry is still
// logged and pumped.
TEST_F(ExitStatusTest, NotifyEntryAndProgressPump) {
  EXPECT_TRUE(NotifyEntry("dir\\a.txt", false));
  EXPECT_TRUE(NotifyEntry("b.txt", true));
  gRun.cancelState = kCancelRequested;
  EXPECT_FALSE(NotifyEntry("c.txt", false));
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0].text, "Extracting dir\\a.txt");
  EXPECT_EQ(log.lines[1].text, "Skipping b.txt");
  EXPECT_EQ(hooks.pumps, 3);
  // Totals come before positions, the reverse of ProgressPercent: 2000000 of 4000000 is 50, while
  // swapped arguments would give 100.
  ShowProgress(4000000, 2000000, 10, 5);
  EXPECT_EQ(hooks.lastPercent, 50);
  EXPECT_EQ(hooks.pumps, 4);
}

// An accepted password stays in gRun.password and answers the second call without a question.
TEST_F(ExitStatusTest, PasswordIsAskedOnceAndCancelStops) {
  hooks.password = "secret";
  char out[kPasswordBufferSize];
  EXPECT_TRUE(AskPassword("a", out));
  EXPECT_STREQ(out, "secret");
  EXPECT_TRUE(AskPassword("b", out));
  EXPECT_EQ(hooks.passwordQuestions, 1);

  // Forgetting the stored password forces the next call to ask.
  gRun.password[0] = 0;
  hooks.password = "";
  EXPECT_FALSE(AskPassword("c", out));  // empty OK: asked again next time
  EXPECT_EQ(gRun.cancelState, kCancelNone);
  // Refusing the question requests a cancel, unlike an empty answer that was confirmed.
  hooks.passwordOk = false;
  EXPECT_FALSE(AskPassword("d", out));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(gRun.cancelState, kCancelRequested);
  EXPECT_EQ(hooks.passwordQuestions, 3);
}

TEST_F(ExitStatusTest, ReplaceAnswersAndToAll) {
  test::ScratchFolder dir;
  const std::string existing = dir / "e";
  { std::ofstream(existing) << "e"; }
  // Takes away write permission so that the yes below has to restore it.
  fs::permissions(existing, fs::perms::owner_write, fs::perm_options::remove);
  char name[kNameBufferSize];
  std::strcpy(name, existing.c_str());
  char answer = '?';
  AskReplace(&answer, name, 1, 0);  // no answer: left as it was
  EXPECT_EQ(answer, '?');
  hooks.replaceAnswers = {kReplaceYesToAll};
  AskReplace(&answer, name, 1, 0);
  EXPECT_EQ(answer, kReplaceYes);
  EXPECT_TRUE(gRun.overwriteAll);
  EXPECT_NE(fs::status(existing).permissions() & fs::perms::owner_write, fs::perms::none);  // writable again
  answer = '?';
  AskReplace(&answer, name, 1, 0);
  EXPECT_EQ(answer, kReplaceYes);
  EXPECT_EQ(hooks.replaceQuestions, 2);  // no question once "to all"

  // Left set, it would answer yes before the new reply is asked for.
  gRun.overwriteAll = false;
  hooks.replaceAnswers = {kReplaceNoToAll};
  AskReplace(&answer, name, 1, 0);
  // Answered by the "no to all" just given, so the question count stays at 3.
  AskReplace(&answer, name, 1, 0);
  EXPECT_EQ(answer, kReplaceNo);
  EXPECT_EQ(hooks.replaceQuestions, 3);

  // Cleared so that the cancel reply is reached.
  gRun.skipExisting = false;
  hooks.replaceAnswers = {kReplaceCancel};
  AskReplace(&answer, name, 1, 0);
  EXPECT_EQ(answer, kReplaceCancel);
  EXPECT_EQ(gRun.cancelState, kCancelRequested);
}

TEST_F(ExitStatusTest, DefaultHooksAreNonInteractive) {
  SetExtractHooks(nullptr);
  char out[kPasswordBufferSize];
  EXPECT_FALSE(AskPassword("x", out));
  char volume[kNameBufferSize] = "next.part2";
  EXPECT_FALSE(AskNextVolume(volume));
  EXPECT_FALSE(AskRetryWrite("x"));
  char answer = '?';
  // Drops any cancel the refusals above may have left, so that the answer comes from the default
  // hook.
  gRun.cancelState = kCancelNone;
  char name[kNameBufferSize] = "nonexistent-file";
  AskReplace(&answer, name, 0, 0);
  EXPECT_EQ(answer, kReplaceNo);
}

const char* Shout(char* text, int capacity) { return text; }
// Rewrites the text in its own buffer, within the capacity given; texts it does not know stay as
// they are.
void Translate(char* text, int capacity) {
  if (std::strcmp(text, "Close") == 0) std::snprintf(text, static_cast<size_t>(capacity), "Schliessen");
}

TEST(Texts, TableRotationAndTranslation) {
  EXPECT_STREQ(EnglishText(kTextWriteError), "Write error in the file %s. Probably the disk is full");
  EXPECT_STREQ(EnglishText(kTextHeaderCorrupt), "The file \"%s\" header is corrupt");
  EXPECT_STREQ(EnglishText(122), "");
  EXPECT_STREQ(EnglishText(kTextHelp6), "created automatically before extraction.</lI></ul>");
  // The ids that must have a text; 122 is absent because its entry is empty.
  const int ids[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116,
                     117, 118, 119, 120, 121, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133,
                     150, 151, 152, 153, 154, 155};
  for (int id : ids) EXPECT_STRNE(EnglishText(id), "") << id;

  // LoadText hands out eight buffers in turn, so a caller must copy a text it wants to keep
  // longer.
  const char* first = LoadText(kTextClose);
  for (int i = 0; i < 7; i++) LoadText(kTextError);
  EXPECT_STREQ(first, "Close");  // valid for seven further calls
  LoadText(kTextError);
  EXPECT_STREQ(first, "Error");  // the eighth reuses its buffer
  SetTextTranslator(Translate);
  EXPECT_STREQ(LoadText(kTextClose), "Schliessen");
  SetTextTranslator(nullptr);
  (void)Shout;
}

TEST(FatalDeath, EndsTheProcessWithItsCodeAndNoHalfWrittenFile) {
  test::ScratchFolder dir;
  const std::string partial = dir / "partial.bin";
  const std::string opened = dir / "opened.bin";
  { std::ofstream(opened) << "keep"; }
  // The statement runs in a child process, so removing the exit hook does not affect this one. The
  // files on disk are what both share: the created one must be gone, the one merely opened must
  // remain.
  EXPECT_EXIT(
      {
        SetProcessExitHook(nullptr);
        DiskFile out;
        DiskFile in;
        out.create(partial.c_str());
        out.write("half", 4);
        in.open(opened.c_str());
        gExitStatus.Reset();
        gExitStatus.Fatal(kExitCrc);
      },
      ::testing::ExitedWithCode(kExitCrc), "");
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_TRUE(fs::exists(opened));
}

}  // namespace
