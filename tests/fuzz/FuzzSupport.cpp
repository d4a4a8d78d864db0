/*
 * Prepares the process for each fuzz input: silent log, declining hooks, counted exits and cleared
 * run state. Both entry points install the hooks on first use, so either may be called first.
 */
#include "FuzzSupport.h"

#include <string>

#include "crypt/Crc32.h"
#include "platform/Process.h"
#include "platform/memory/MemoryFiles.h"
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

const char kScratch[] = "/fuzz";

void InstallOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  // Static, because the registered pointers must outlive this call.
  static QuietSink sink;
  static DecliningHooks hooks;
  SetLogSink(&sink);
  SetExtractHooks(&hooks);
  SetProcessExitHook(&RecordExit);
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

// The returned pointer belongs to a static string that the next call overwrites. BeginInput leaves
// the stored files alone, so a target may call it again and reuse the path.
const char* WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
  InstallOnce();
  static std::string path;
  path = std::string(kScratch) + "/" + name;
  MemoryFilesClear();
  MemoryFilesPut(path.c_str(), data, size);
  return path.c_str();
}

}  // namespace fuzz
