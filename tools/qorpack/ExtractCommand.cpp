#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Commands.h"
#include "TerminalHooks.h"
#include "archive/ArchiveReader.h"
#include "crypt/Crc32.h"
#include "extract/Extraction.h"
#include "platform/Charset.h"

namespace fs = std::filesystem;

int RunExtract(const Options& o, bool testOnly) {
  if (o.operands.size() != 1) {
    std::fprintf(stderr, "qorpack: %s needs exactly one archive name\n", testOnly ? "test" : "extract");
    return kExitFatal;
  }
  BuildCrc32Table();
  BuildLeadByteTable();
  TerminalSession session(o);

  std::error_code ec;
  const std::string& arg = o.operands[0];
  const fs::path archive = fs::absolute(fs::path(std::u8string(arg.begin(), arg.end())), ec);
  const auto u8 = archive.u8string();
  const std::string narrow(u8.begin(), u8.end());
  const std::u16string wide = archive.u16string();
  if (narrow.size() >= size_t(kNameBufferSize) || wide.size() >= size_t(kNameBufferSize)) {
    std::fprintf(stderr, "qorpack: archive path too long\n");
    return kExitOpen;
  }
  const auto* wideName = reinterpret_cast<const WideChar*>(wide.c_str());

  // The module ends with the damaged-archive code when its file holds no archive; qorpack does
  // the same before touching the destination.
  {
    gExitStatus.Reset();
    ExtractSettings probeSettings;
    ArchiveReader probe(&probeSettings);
    if (!probe.openChecked(narrow.c_str(), wideName)) return probe.isOpen() || fs::exists(archive) ? kExitFatal : kExitOpen;
  }

  if (!testOnly && !o.directory.empty()) {
    const fs::path dest = fs::path(std::u8string(o.directory.begin(), o.directory.end()));
    fs::create_directories(dest, ec);
    fs::current_path(dest, ec);
    if (ec) {
      std::fprintf(stderr, "qorpack: cannot enter %s: %s\n", o.directory.c_str(), ec.message().c_str());
      return kExitCreate;
    }
  }

  ExtractSettings settings;
  settings.fileMasks.add("*");
  settings.addArchiveName(narrow.c_str(), wideName);
  settings.restoreSecurity = true;
  settings.testOnly = testOnly;
  if (o.havePassword) std::snprintf(settings.password, sizeof settings.password, "%s", o.password.c_str());
  const int code = RunExtraction(settings);
  session.bar().clear();
  if (testOnly && code == kExitSuccess && !o.quiet) std::printf("All OK\n");
  return code;
}
