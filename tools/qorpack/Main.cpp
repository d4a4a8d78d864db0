// qorpack: creates, lists, tests and extracts QOR archives and builds installers from a folder
// and a script.
#include <cstdio>
#include <new>

#include "Commands.h"
#include "shell/ExitStatus.h"

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "qorpack: %s\nTry 'qorpack --help'.\n", error.c_str());
    return kExitFatal;
  }
  try {
    switch (options.command) {
      case Command::kCreate: return RunCreate(options);
      case Command::kList: return RunList(options);
      case Command::kTest: return RunExtract(options, true);
      case Command::kExtract: return RunExtract(options, false);
      case Command::kHelp: std::fputs(kUsageText, stdout); return kExitSuccess;
      case Command::kVersion: std::puts("qorpack 1.0"); return kExitSuccess;
      case Command::kNone: break;
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "qorpack: not enough memory\n");
    return kExitMemory;
  }
  std::fputs(kUsageText, stderr);
  return kExitFatal;
}
