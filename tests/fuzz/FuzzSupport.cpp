#include "FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crypt/Crc32.h"
#include "platform/Process.h"
#include "report/ExitStatus.h"
#include "report/Hooks.h"
#include "report/MessageLog.h"
#include "report/RunState.h"

namespace fuzz {
namespace {

class QuietSink final : public LogSink {
 public:
  void addLine(const char*, bool) override {}
};

// The default hooks already decline every question; a fuzz run must never wait for an answer.
class DecliningHooks final : public ExtractHooks {};

int gFatalExits = 0;
void RecordExit(int) { ++gFatalExits; }

std::string gScratch;

void InstallOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  static QuietSink sink;
  static DecliningHooks hooks;
  SetLogSink(&sink);
  SetExtractHooks(&hooks);
  SetProcessExitHook(&RecordExit);
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qorfuzz_XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  gScratch = tmpl;
  std::atexit([] {
    std::string cmd = "rm -rf '" + gScratch + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
  });
}

}  // namespace

void BeginInput() {
  InstallOnce();
  BuildCrc32Table();
  gFatalExits = 0;
  gExitStatus.Reset();
  gRun.cancelState = kCancelNone;
  gRun.errorCount = 0;
  gRun.password[0] = 0;
  gRun.overwriteAll = false;
  gRun.skipExisting = false;
}

int FatalExits() { return gFatalExits; }

const char* WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
  InstallOnce();
  static std::string path;
  path = gScratch + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) {
      std::perror(path.c_str());
      std::abort();
    }
    done += size_t(n);
  }
  ::close(fd);
  return path.c_str();
}

}  // namespace fuzz
