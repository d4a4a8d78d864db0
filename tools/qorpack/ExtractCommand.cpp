#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ArchivePath.h"
#include "Commands.h"
#include "NtfsData.h"
#include "PathText.h"
#include "Selection.h"
#include "TerminalHooks.h"
#include "VolumeWalk.h"
#include "archive/ArchiveReader.h"
#include "crypt/Crc32.h"
#include "extract/Extraction.h"
#include "extract/ServiceEntry.h"
#include "platform/Charset.h"
#include "report/RunState.h"
#include "report/Wipe.h"

namespace fs = std::filesystem;

int RunExtract(const Options& o, bool testOnly) {
  if (o.operands.empty()) {
    std::fprintf(stderr, "qorpack: %s needs an archive name\n", testOnly ? "test" : "extract");
    return kExitFatal;
  }
  MemberSelection members({o.operands.begin() + 1, o.operands.end()});
  BuildCrc32Table();
  BuildLeadByteTable();
  TerminalSession session(o, testOnly);

  std::error_code ec;
  ArchivePath archive = MakeArchivePath(o.operands[0]);
  if (!archive.fits()) {
    std::fprintf(stderr, "qorpack: archive path too long\n");
    return kExitOpen;
  }
  {
    // From a later volume the run would see only the entries from there on, and call that a
    // success.
    std::string note, error;
    if (!StartAtFirstVolume(archive, o, note, error)) {
      std::fprintf(stderr, "qorpack: %s\n", error.c_str());
      return kExitOpen;
    }
    if (!note.empty()) std::fprintf(stderr, "qorpack: %s\n", note.c_str());
  }
  // The module ends with the damaged-archive code when its file holds no archive; qorpack does
  // the same before touching the destination.
  {
    gExitStatus.Reset();
    ExtractSettings probeSettings;
    ArchiveReader probe(probeSettings.password);
    if (!probe.openChecked(archive.narrow.c_str(), archive.wideName()))
      return archive.exists() ? kExitFatal : kExitOpen;
  }

  ExtractSettings settings;
  if (!testOnly && !o.directory.empty()) {
    const fs::path dest = fs::path(std::u8string(o.directory.begin(), o.directory.end()));
    fs::create_directories(dest, ec);
    if (!fs::is_directory(dest, ec)) {
      if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
      std::fprintf(stderr, "qorpack: cannot enter %s: %s\n", o.directory.c_str(), ec.message().c_str());
      return kExitCreate;
    }
    // Output names are joined to the destination: the process keeps its current folder, so
    // that relative archive and volume names keep their meaning.
    const std::u16string wide = dest.u16string();
    if (!settings.setDestinationRoot(o.directory.c_str(), reinterpret_cast<const WideChar*>(wide.c_str()))) {
      std::fprintf(stderr, "qorpack: destination path too long\n");
      return kExitCreate;
    }
  }

  if (members.all()) settings.fileMasks.add("*");
  for (const auto& mask : members.masks()) settings.fileMasks.add(mask.c_str());
  settings.addArchiveName(archive.narrow.c_str(), archive.wideName());
  settings.restoreSecurity = true;
#ifndef _WIN32
  // Windows refuses such names, and the run then replaces the characters itself.
  settings.replaceControlChars = true;
#endif
  settings.testOnly = testOnly;
  if (o.havePassword) std::snprintf(settings.password, sizeof settings.password, "%s", o.password.c_str());
  int code = RunExtraction(settings);
  // With the password the run used, which may have been typed at its prompt.
  if (!members.all()) MatchMembers(archive, settings.password, members);
  SecureWipe(settings.password, sizeof settings.password);
  session.bar().clear();
  session.sink().finish();
  const std::string skippedNtfs = SkippedNtfsNote(SkippedServiceEntries());
  if (!skippedNtfs.empty()) std::fprintf(stderr, "qorpack: %s\n", skippedNtfs.c_str());
  // A declined password prompt stops the run without recording a code. The module ends such a
  // run as cancelled; so does qorpack, instead of reporting success for files it never wrote.
  if (code == kExitSuccess && gRun.cancelState != 0) code = kExitUserBreak;
  uint64_t entries = 0;
  if (code == kExitWarning && gExitStatus.count == 1 && session.sink().errorLines() == 0 &&
      session.hooks().skipped() == 0 && EndsWithEndBlock(archive, o, &entries) && entries == 0)
    std::fprintf(stderr, "qorpack: the archive is empty\n");
  // Only kept files and nothing else to say: the run did what --skip-existing asked for.
  if (code == kExitWarning && gExitStatus.count == 1 && session.hooks().skipped() > 0 &&
      session.sink().errorLines() == 0)
    code = kExitSuccess;
  if (testOnly && code == kExitSuccess && !EndsWithEndBlock(archive, o)) {
    std::fprintf(stderr, "qorpack: %s\n", kNoEndBlockWarning);
    code = kExitWarning;
  }
  code = ReportUnmatched(members, code);
  if (testOnly && code == kExitSuccess && !o.quiet) std::printf("All OK\n");
  return code;
}
