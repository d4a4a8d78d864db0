/*
 * Runs DiskFile on real files in a scratch folder, with a table of OS operations in between that
 * can be told to fail. A test arms gFaults, DiskFile calls through the table, and the replacement
 * functions record the call, then fail it or pass it on to gReal. The results are read from the
 * disk, the log lines, the retry hooks and the recorded exit codes. Process exits are recorded
 * rather than carried out, so a call that would end the program returns here and its result can be
 * checked.
 */
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "file/DiskFile.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/FindFile.h"
#include "platform/OsFile.h"

namespace {

namespace fs = std::filesystem;

// A missing file gives an empty string, just as an empty file does, so tests that care about
// existence ask for it separately.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Failures that real disks do not produce on demand, injected under the file object.
struct Faults {
  // The failure counters are used up one per call: a value of 1 fails the next call and lets the
  // one after it through.
  int writeFailures = 0;         // writes that fail after writing partialBytes
  uint32_t partialBytes = 0;
  bool deviceRefusesLarge = false;  // reads above 20000 bytes fail, as a device that is a pipe
  int readFailures = 0;
  int closeFailures = 0;
  // Every size asked for, refused requests included, in order.
  std::vector<uint32_t> readCounts;
  // A seek from the beginning is stored as its plain offset. Others are stored as offset * 1000 +
  // origin, so asking for the current position (offset 0, origin 1) is stored as 1.
  std::vector<int64_t> seeks;
};
// Global because the replacements are plain functions with no test object to reach. SetUp resets
// it for each test.
Faults gFaults;
const OsFileOps* gReal = nullptr;

// The size is recorded before any failure is decided. An armed failure comes first, then the
// device limit, which still lets a request of exactly kDeviceReadChunk through.
bool FaultyRead(OsHandle h, void* buffer, uint32_t count, uint32_t* done) {
  gFaults.readCounts.push_back(count);
  if (gFaults.readFailures > 0) {
    gFaults.readFailures--;
    *done = 0;
    return false;
  }
  if (gFaults.deviceRefusesLarge && count > DiskFile::kDeviceReadChunk) {
    *done = 0;
    return false;
  }
  return gReal->read(h, buffer, count, done);
}

// A failing write still puts partialBytes bytes into the file and moves its position, as a disk
// that fills up midway would. partialBytes must not exceed the caller's count, or the buffer would
// be read past its end.
bool FaultyWrite(OsHandle h, const void* buffer, uint32_t count, uint32_t* done) {
  if (gFaults.writeFailures > 0) {
    gFaults.writeFailures--;
    gReal->write(h, buffer, gFaults.partialBytes, done);
    return false;
  }
  return gReal->write(h, buffer, count, done);
}

bool FaultySeek(OsHandle h, int64_t offset, SeekOrigin origin, uint64_t* position) {
  gFaults.seeks.push_back(origin == SeekOrigin::Begin ? offset : offset * 1000 + static_cast<int>(origin));
  return gReal->seek(h, offset, origin, position);
}

// The real close comes first, so a reported failure does not leak the handle.
bool FaultyClose(OsHandle h) {
  const bool ok = gReal->close(h);
  if (gFaults.closeFailures > 0) {
    gFaults.closeFailures--;
    return false;
  }
  return ok;
}

bool PretendDevice(OsHandle h) { return gFaults.deviceRefusesLarge || gReal->isDevice(h); }

class DiskFileTest : public test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    gFaults = Faults{};
    gReal = &DefaultOsFileOps();
    // Copying the whole table keeps the operations that are not replaced below working as usual.
    faulty_ = *gReal;
    faulty_.read = FaultyRead;
    faulty_.write = FaultyWrite;
    faulty_.seek = FaultySeek;
    faulty_.close = FaultyClose;
    faulty_.isDevice = PretendDevice;
    SetOsFileOps(&faulty_);
  }
  void TearDown() override {
    // The table is a member of this fixture, so it has to be taken out of use before the fixture
    // is destroyed. The files local to a test body are released earlier, while it is still
    // installed.
    SetOsFileOps(nullptr);
    ShellFixture::TearDown();
  }
  test::ScratchFolder dir;
  OsFileOps faulty_;
};

// The end of each block is the step under test, since releasing the DiskFile decides whether the
// file stays. It goes only if it was created by this object, is still open and may be deleted.
TEST_F(DiskFileTest, ReleaseDeletesACreatedFileButKeepsAnOpenedOne) {
  const std::string created = dir / "created.bin";
  {
    DiskFile f;
    ASSERT_TRUE(f.create(created.c_str()));
    f.write("data", 4);
    EXPECT_TRUE(fs::exists(created));
    EXPECT_EQ(DiskFile::openCount(), 1);
  }
  EXPECT_FALSE(fs::exists(created));
  EXPECT_EQ(DiskFile::openCount(), 0);

  {
    DiskFile f;
    ASSERT_TRUE(f.create(created.c_str()));
    f.write("data", 4);
    EXPECT_TRUE(f.close());
  }
  EXPECT_EQ(Contents(created), "data");  // closed before release: kept
  {
    DiskFile f;
    ASSERT_TRUE(f.open(created.c_str()));
    EXPECT_FALSE(f.createdHere());
  }
  EXPECT_TRUE(fs::exists(created));

  {
    DiskFile f;  // deleting forbidden: kept, and the handle is still released
    ASSERT_TRUE(f.create((dir / "keep.bin").c_str()));
    f.setAllowDelete(false);
  }
  EXPECT_TRUE(fs::exists(dir.path() / "keep.bin"));
  EXPECT_EQ(DiskFile::openCount(), 0);
}

// Calls with nothing open succeed and count too: one before the create, the real one, and a repeat
// make 3.
TEST_F(DiskFileTest, CloseCountsEveryCall) {
  DiskFile f;
  EXPECT_TRUE(f.close());
  EXPECT_EQ(f.closeCount(), 1u);
  ASSERT_TRUE(f.create((dir / "c").c_str()));
  EXPECT_TRUE(f.close());
  EXPECT_TRUE(f.close());
  EXPECT_EQ(f.closeCount(), 3u);
}

TEST_F(DiskFileTest, SeeksFromTheEndAndKeepsPositionForLength) {
  DiskFile f;
  ASSERT_TRUE(f.create((dir / "s").c_str()));
  f.write("0123456789", 10);
  ASSERT_TRUE(f.seek(-3, SeekOrigin::End));
  EXPECT_EQ(f.tell(), 7);
  // Reading the byte moves the position from 7 to 8, so going back by 2 gives 6. fileLength() must
  // leave that position alone.
  EXPECT_EQ(f.readByte(), '7');
  ASSERT_TRUE(f.seek(-2, SeekOrigin::Current));
  EXPECT_EQ(f.tell(), 6);
  EXPECT_EQ(f.fileLength(), 10);
  EXPECT_EQ(f.tell(), 6);
  // Also shortens: the 10-byte file becomes 4 bytes long, and the position goes back to the start.
  f.preallocate(4);
  EXPECT_EQ(f.fileLength(), 4);
  EXPECT_EQ(f.tell(), 0);
  char buf[16];
  EXPECT_EQ(f.read(buf, sizeof buf), 4);
  EXPECT_EQ(f.read(buf, sizeof buf), 0);
  // At the end of the file readByte() gives 0, which cannot be told from a stored zero byte.
  EXPECT_EQ(f.readByte(), 0);

  DiskFile closed;
  EXPECT_TRUE(closed.seekRaw(5, SeekOrigin::Begin));  // nothing open: nothing to fail
}

TEST_F(DiskFileTest, NegativeSeekBeforeTheStartEndsTheProcessOrFails) {
  DiskFile f;
  ASSERT_TRUE(f.create((dir / "n").c_str()));
  f.write("abc", 3);
  f.setReportErrors(false);
  // The target would be 3 - 10 = -7. With reporting off the failure is just the return value; with
  // it on, the fatal exit code is recorded as well.
  EXPECT_FALSE(f.seek(-10, SeekOrigin::End));
  EXPECT_TRUE(test::ExitCodes().empty());
  f.setReportErrors(true);
  EXPECT_FALSE(f.seek(-10, SeekOrigin::End));
  EXPECT_EQ(test::ExitCodes(), std::vector<int>{kExitFatal});
  EXPECT_TRUE(log.lines.empty());  // a seek failure has no text
}

TEST_F(DiskFileTest, PartialWriteIsRetriedFromWhereItStarted) {
  const std::string path = dir / "w";
  DiskFile f;
  ASSERT_TRUE(f.create(path.c_str()));
  f.write("head", 4);
  std::string data(100, 'x');
  for (int i = 0; i < 100; i++) data[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
  gFaults.writeFailures = 1;
  gFaults.partialBytes = 10;
  // One yes is queued, for the single failure armed above.
  hooks.retryAnswers = {true};
  // Drops earlier seeks, so that front() is the first one made by the failing write.
  gFaults.seeks.clear();
  EXPECT_TRUE(f.write(data.data(), 100));
  EXPECT_EQ(hooks.retryQuestions, 1);
  // Back by the 10 bytes written, as an absolute seek from the current position.
  EXPECT_EQ(gFaults.seeks.front(), 0 * 1000 + 1);  // the current position is asked first
  // The failed write left the position at 4 + 10 = 14. Going back 10 gives 4, and all 100 bytes
  // are written again from there. Without the step back, the first 10 would appear twice.
  EXPECT_EQ(gFaults.seeks.back(), 4);
  ASSERT_TRUE(f.close());
  EXPECT_EQ(Contents(path), "head" + data);
  EXPECT_TRUE(test::ExitCodes().empty());
}

TEST_F(DiskFileTest, CancelledWriteLogsAndEndsWithCode5) {
  const std::string path = dir / "full";
  DiskFile f;
  ASSERT_TRUE(f.create(path.c_str()));
  gFaults.writeFailures = 1;
  // Runs while the question is pending. The file must still exist then, because a retry would go
  // on writing to it; it is removed only after the refusal.
  hooks.beforeRetryAnswer = [&] { EXPECT_TRUE(fs::exists(path)); };
  EXPECT_FALSE(f.write("abc", 3));
  EXPECT_EQ(hooks.retryQuestions, 1);
  EXPECT_EQ(test::ExitCodes(), std::vector<int>{kExitWrite});
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].text, "Write error in the file " + path + ". Probably the disk is full");
  EXPECT_TRUE(log.lines[0].error);
  EXPECT_FALSE(fs::exists(path));  // swept: the half-written file is gone
  EXPECT_FALSE(f.isOpen());

  DiskFile quiet;
  ASSERT_TRUE(quiet.create((dir / "q").c_str()));
  // With reporting off a failed write returns false at once, with no question, so the count below
  // stays at 1.
  quiet.setReportErrors(false);
  gFaults.writeFailures = 1;
  EXPECT_FALSE(quiet.write("abc", 3));
  EXPECT_EQ(hooks.retryQuestions, 1);  // not asked
}

TEST_F(DiskFileTest, DeviceReadIsRetriedInSmallerPieces) {
  const std::string path = dir / "dev";
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(150000, 'd');
  }
  DiskFile f;
  ASSERT_TRUE(f.open(path.c_str()));
  gFaults.deviceRefusesLarge = true;
  std::vector<char> buf(100000);
  // The file holds 150000 bytes, so the short result comes from the smaller second request and not
  // from the end of the file. A caller that wants more has to read again.
  EXPECT_EQ(f.read(buf.data(), 100000), 20000);
  EXPECT_EQ(gFaults.readCounts, (std::vector<uint32_t>{100000, 20000}));
  EXPECT_TRUE(test::ExitCodes().empty());
}

TEST_F(DiskFileTest, ReadFailureReportsAndEndsOrReturnsMinusOne) {
  const std::string path = dir / "r";
  { std::ofstream(path) << "abc"; }
  DiskFile f;
  ASSERT_TRUE(f.open(path.c_str()));
  char buf[8];
  gFaults.readFailures = 1;
  f.setReportErrors(false);
  EXPECT_EQ(f.read(buf, 3), -1);
  EXPECT_TRUE(log.lines.empty());
  f.setReportErrors(true);
  // The first failure used up the counter, so it is armed again.
  gFaults.readFailures = 1;
  EXPECT_EQ(f.read(buf, 3), -1);
  EXPECT_EQ(test::ExitCodes(), std::vector<int>{kExitFatal});
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].text, "Read error in the file " + path);
  EXPECT_TRUE(fs::exists(path));  // opened, not created: closed, not deleted
}

TEST_F(DiskFileTest, CloseFailure) {
  DiskFile f;
  ASSERT_TRUE(f.create((dir / "cf").c_str()));
  gFaults.closeFailures = 1;
  // A failed close still counts as a call and still takes the file off the open list, so nothing
  // tries to close it twice.
  EXPECT_FALSE(f.close());
  EXPECT_EQ(f.closeCount(), 1u);
  EXPECT_EQ(test::ExitCodes(), std::vector<int>{kExitFatal});
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].text, "File close error");
  EXPECT_EQ(DiskFile::openCount(), 0);
}

TEST_F(DiskFileTest, CloseAllDeletesCreatedAndClosesOpened) {
  const std::string kept = dir / "kept";
  { std::ofstream(kept) << "k"; }
  DiskFile a, b, c;
  ASSERT_TRUE(a.create((dir / "a").c_str()));
  ASSERT_TRUE(b.open(kept.c_str()));
  ASSERT_TRUE(c.create((dir / "c").c_str()));
  // Closing c takes it out of the registry. That leaves a, which was created and is deleted, and
  // b, which was opened and is only closed.
  ASSERT_TRUE(c.close());
  EXPECT_EQ(DiskFile::openCount(), 2);
  EXPECT_TRUE(DiskFile::closeAll());
  EXPECT_EQ(DiskFile::openCount(), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(dir.path() / "c"));  // closed before: not swept
  // The sweep also turns reporting off on the files it closes, so later failures on them stay
  // quiet.
  EXPECT_FALSE(a.reportErrors());
  EXPECT_FALSE(b.isOpen());

  DiskFile d;
  ASSERT_TRUE(d.open(kept.c_str()));
  gFaults.closeFailures = 1;
  EXPECT_FALSE(DiskFile::closeAll());  // a failure is remembered, not reported
  EXPECT_TRUE(test::ExitCodes().empty());
}

TEST_F(DiskFileTest, RegistryHolds256AndTheRestIsNotSwept) {
  std::vector<std::unique_ptr<DiskFile>> files;
  // The `<=` makes one file more than there are slots. The extra one opens normally, but
  // openCount() does not include it.
  for (int i = 0; i <= DiskFile::kRegistrySlots; i++) {
    // Held by pointer, so that the objects stay at their addresses while the vector grows.
    files.push_back(std::make_unique<DiskFile>());
    ASSERT_TRUE(files.back()->create((dir / ("r" + std::to_string(i))).c_str()));
  }
  EXPECT_EQ(DiskFile::openCount(), DiskFile::kRegistrySlots);
  EXPECT_TRUE(DiskFile::closeAll());
  EXPECT_FALSE(files.front()->isOpen());
  EXPECT_TRUE(files.back()->isOpen());  // the 257th was never registered
  EXPECT_FALSE(fs::exists(dir.path() / "r0"));
  files.clear();  // its release still deletes it
  EXPECT_FALSE(fs::exists(dir.path() / ("r" + std::to_string(DiskFile::kRegistrySlots))));
}

TEST_F(DiskFileTest, ReportedOpenAndCreate) {
  DiskFile f;
  const std::string missing = dir / "no\\such";
  // The two calls differ in the exit status: a failed open logs and leaves the code at 0, a failed
  // create logs and sets kExitCreate. Neither ends the process.
  EXPECT_FALSE(f.openReported(missing.c_str()));
  EXPECT_EQ(gExitStatus.code, 0);  // left to the caller
  EXPECT_FALSE(f.createReported((dir / "no/such/x").c_str()));
  EXPECT_EQ(gExitStatus.code, kExitCreate);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].text, "Cannot open " + missing);
  EXPECT_EQ(log.lines[1].text, "Cannot create " + (dir / "no/such/x"));
  EXPECT_TRUE(test::ExitCodes().empty());
}

TEST_F(DiskFileTest, NamesAndLimits) {
  DiskFile f;
  const std::string wideTarget = dir / "\xC3\xA9.txt";
  WideChar wide[kNameBufferSize];
  ASSERT_TRUE(AnsiToWide(wideTarget.c_str(), wide, kNameBufferSize));
  ASSERT_TRUE(f.create(nullptr, wide));
  EXPECT_STREQ(f.name(), wideTarget.c_str());  // derived from the wide name
  f.write("w", 1);
  f.close();
  EXPECT_TRUE(fs::exists(wideTarget));

  // Without wide calls the narrow name is the one opened, whatever the wide name says.
  const std::string narrowTarget = dir / "narrow.txt";
  OverrideNtPlatform(0);
  DiskFile legacy;
  EXPECT_TRUE(legacy.create(narrowTarget.c_str(), wide));
  OverrideNtPlatform(-1);
  EXPECT_TRUE(legacy.close());
  EXPECT_TRUE(fs::exists(narrowTarget));

  // An overlong name is refused rather than cut, since a cut name would create some other file.
  // `f` was closed above, so isOpen() shows the outcome of this create.
  const std::string tooLong = dir / std::string(1100, 'n');
  EXPECT_FALSE(f.create(tooLong.c_str()));
  EXPECT_FALSE(f.isOpen());
}

TEST_F(DiskFileTest, TimesAndAttributes) {
  const std::string path = dir / "t";
  DiskFile f;
  ASSERT_TRUE(f.create(path.c_str()));
  TimeFields mod;
  mod.year = 1999, mod.month = 12, mod.day = 31, mod.hour = 23, mod.minute = 59, mod.second = 58;
  // Neither a default-made TimeFields nor a null pointer may disturb the modification time given
  // with them.
  TimeFields unset;
  f.setTimes(&mod, &unset, nullptr);
  f.close();
  FoundFile found;
  // Looked up after the close, so that the check covers what is left on disk once the file is
  // released.
  ASSERT_TRUE(FindSingle(path.c_str(), nullptr, found));
  EXPECT_TRUE(TimeFieldsEqual(found.modificationTime, mod));
  DiskFile g;
  ASSERT_TRUE(g.open(path.c_str()));
  g.setAttributes(kAttrReadOnly);
  EXPECT_NE(GetAttributes(path.c_str()) & kAttrReadOnly, 0u);
  g.setAttributes(0);
}

TEST_F(DiskFileTest, PipesAreDevices) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The real operations are put back, so that the answer comes from the system and not from
  // PretendDevice.
  SetOsFileOps(nullptr);
  DiskFile f;
  EXPECT_FALSE(f.isDevice());
  // Opens the read end of the pipe through its descriptor number. The write end has to be open at
  // that moment, because opening a pipe for reading can wait for a writer.
  const std::string path = "/dev/fd/" + std::to_string(fds[0]);
  ASSERT_TRUE(f.open(path.c_str()));
  EXPECT_TRUE(f.isDevice());
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
