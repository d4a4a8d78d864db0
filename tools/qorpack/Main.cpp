// qorpack: creates, lists, tests and extracts QOR archives and builds installers from a folder
// and a script.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "Commands.h"
#include "archive/NameField.h"
#include "shell/ExitStatus.h"

namespace {

int Run(int argc, char** argv) {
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

}  // namespace

#ifdef _WIN32
// Windows hands narrow arguments over in the ANSI code page, which cannot hold every name; the
// wide ones become UTF-8, the form every command works with.
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; i++)
    args.push_back(WideToUtf8(reinterpret_cast<const char16_t*>(wargv[i])));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return Run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
