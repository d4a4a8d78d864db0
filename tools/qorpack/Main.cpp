// qorpack: creates, lists, tests and extracts QOR archives and builds installers from a folder
// and a script.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "Commands.h"
#include "Terminal.h"
#include "tools/lib/archive/NameField.h"
#include "crypt/KeyDerivation.h"
#include "report/ExitStatus.h"

namespace {

bool UsesPassword(Command c) {
  return c == Command::kCreate || c == Command::kList || c == Command::kTest || c == Command::kExtract;
}

// --password alone: the password is typed on the terminal, unseen. Without a terminal nothing is
// read at all (a pipe or a file would be a password on disk or in another program's hands), and
// never from the environment. Messages name the problem, never the password.
bool AskForPassword(Options& o, std::string& error) {
  if (!CanAskHidden()) {
    error = "--password asks on the terminal, and there is none; give it as --password=PASSWORD";
    return false;
  }
  if (!AskLine("Password: ", o.password, true)) {
    error = "no password was entered";
    return false;
  }
  if (o.command == Command::kCreate) {
    // A typing error here would lock the data away for good.
    std::string again;
    const bool read = AskLine("Password again: ", again, true);
    const bool same = read && again == o.password;
    WipeString(again);
    if (!same) {
      WipeString(o.password);
      error = read ? "the passwords do not match" : "no password was entered";
      return false;
    }
  }
  o.havePassword = true;
  return true;
}

int Run(Options& options) {
  if (options.askPassword && UsesPassword(options.command)) {
    std::string error;
    if (!AskForPassword(options, error)) {
      std::fprintf(stderr, "qorpack: %s\n", error.c_str());
      return kExitFatal;
    }
  }
  if (options.havePassword) {
    // A reader keeps no more than this many bytes: a longer one would be cut unnoticed.
    if (options.password.empty()) {
      std::fprintf(stderr, "qorpack: the password is empty\n");
      return kExitFatal;
    }
    if (options.password.size() > kMaxPasswordBytes) {
      std::fprintf(stderr, "qorpack: the password is longer than %zu bytes\n", kMaxPasswordBytes);
      return kExitFatal;
    }
  }
  try {
    switch (options.command) {
      case Command::kCreate: return RunCreate(options);
      case Command::kList: return RunList(options);
      case Command::kTest: return RunExtract(options, true);
      case Command::kExtract: return RunExtract(options, false);
      case Command::kTranslationTemplate: return RunTranslationTemplate(options);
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

int Run(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "qorpack: %s\nTry 'qorpack --help'.\n", error.c_str());
    return kExitFatal;
  }
  const int code = Run(options);
  WipeString(options.password);
  return code;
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
