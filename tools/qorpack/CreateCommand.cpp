#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "Commands.h"
#include "FileSource.h"
#include "InputWildcards.h"
#include "InstallerIdentity.h"
#include "Interrupt.h"
#include "Methods.h"
#include "NtfsData.h"
#include "PackAhead.h"
#include "PathText.h"
#include "Selection.h"
#include "SfxModule.h"
#include "ScriptCheck.h"
#include "ScriptDefines.h"
#include "ScriptText.h"
#include "Terminal.h"
#include "Translation.h"
#include "TreeScan.h"
#include "extract/Comment.h"
#include "report/ExitStatus.h"
#include "tools/lib/archive/NameField.h"
#include "tools/lib/archive/PrepackedEncoder.h"
#include "tools/lib/archive/VolumeNames.h"
#include "tools/lib/pe/PeImage.h"

namespace fs = std::filesystem;

namespace {

// Returned by a step of create when the run goes on; any other value is the exit code.
constexpr int kGoOn = -1;

fs::path FromArg(const std::string& s) { return PathFromArg(s); }

// The input among `paths` (relative to `base`) that is the file `archive` names, if any.
const std::string* InputThatIs(const fs::path& archive, const fs::path& base,
                               const std::vector<std::string>& paths) {
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(fs::absolute(archive, ec), ec);
  if (ec) return nullptr;
  for (const auto& p : paths) {
    const fs::path rel = PathFromArg(p);
    const fs::path c = fs::weakly_canonical(rel.is_absolute() ? rel : base / rel, ec);
    if (!ec && c == target) return &p;
  }
  return nullptr;
}

bool ReadWholeFile(const fs::path& p, std::vector<uint8_t>& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int ExitCodeFor(WriteFailure failure) {
  switch (failure) {
    case WriteFailure::kCreate: return kExitCreate;
    case WriteFailure::kWrite: return kExitWrite;
    case WriteFailure::kRead:
    case WriteFailure::kLayout:
    case WriteFailure::kNone: break;
  }
  return kExitFatal;
}

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "qorpack: %s\n", message.c_str());
  return code;
}

// What the checks of the command line settle before anything is read.
struct CreatePlan {
  fs::path archive;
  fs::path firstVolume;  // the file written first, which must not be an input
  fs::path base;         // names are stored relative to it
  std::vector<std::string> paths;
  const MethodInfo* method = nullptr;
  std::string params;  // of the method
  int level = 0;
  std::unique_ptr<EntryEncoder> encoder;
  WriterSettings settings;
  ScriptText script;
  bool scriptWarned = false;  // the script check found something
};

// An installer is packed once and downloaded and unpacked many times: without a level or a
// method, its archive is made as small as qorpack makes one (solid, level 5, auto), which costs
// build time and nothing at install time.
constexpr const char kInstallerMethod[] = "auto";
constexpr int kInstallerLevel = 5;

bool InstallerDefaults(const Options& o) { return !o.sfxModule.empty() && o.method.empty() && o.level == 0; }

int ChooseMethod(const Options& o, CreatePlan& plan) {
  const std::string name = InstallerDefaults(o) ? kInstallerMethod : o.method;
  plan.method = name.empty() ? &DefaultMethod() : FindMethod(name, plan.params);
  if (!plan.method) return Fail("unknown method '" + o.method + "' (store, lz, ppm, auto)", kExitFatal);
  plan.level = o.level ? o.level : InstallerDefaults(o) ? kInstallerLevel : plan.method->defaultLevel;
  plan.encoder = plan.method->make(plan.level, plan.params);
  if (!plan.encoder) return Fail("bad parameters in method '" + o.method + "'", kExitFatal);
  return kGoOn;
}

int CheckOptions(const Options& o, CreatePlan& plan) {
  if (o.operands.size() < 2) return Fail("create needs an archive name and at least one path", kExitFatal);
  plan.archive = FromArg(o.operands[0]);
  plan.paths.assign(o.operands.begin() + 1, o.operands.end());
  if (const int code = ChooseMethod(o, plan); code != kGoOn) return code;

  std::string ntfsProblem;
  if (!NtfsOptionsUsable(o, ntfsProblem)) return Fail(ntfsProblem, kExitFatal);

  WriterSettings& settings = plan.settings;
  settings.archive = plan.archive;
  settings.volumeSize = o.volumeSize;
  settings.numberedVolumes = o.numberedVolumes;
  settings.solid = o.solid || (InstallerDefaults(o) && !o.notSolid);
  if (o.solid && o.notSolid) return Fail("--solid and --no-solid contradict each other; give one of them", kExitFatal);
  settings.wideForm = o.wideUtf8 ? WideNameForm::kUtf8 : WideNameForm::kCompact;
  if (o.havePassword) {
    if (o.password.empty()) return Fail("the password is empty", kExitFatal);
    settings.password = o.password;
  }
  if (o.scriptUtf16 && o.script.empty()) return Fail("--script-utf16 needs --script", kExitFatal);
  if (o.encryptHeaders && !o.havePassword) return Fail("--encrypt-headers needs --password", kExitFatal);
  settings.encryptHeaders = o.encryptHeaders;
  if (!o.translation.empty() || o.translationCodePage != 0) {
    if (o.sfxModule.empty()) return Fail("--translation needs --sfx", kExitFatal);
    if (o.translation.empty()) return Fail("--translation-codepage needs --translation", kExitFatal);
  }
  return kGoOn;
}

// The module, with the translation block between it and the archive, where the module looks
// for it.
int LoadModuleAndTranslation(const Options& o, std::vector<uint8_t>& module) {
  if (o.sfxModule.empty()) return kGoOn;
  std::string path = o.sfxModule, error;
  if (path == kDefaultModuleName && !fs::exists(FromArg(path))) {
    path = DefaultModulePath(error);
    if (path.empty()) return Fail(error, kExitOpen);
  }
  if (!ReadWholeFile(FromArg(path), module))
    return Fail("cannot open " + Printable(path) + ": " + std::strerror(errno), kExitOpen);
  if (!CheckSfxModule(module, error)) return Fail(Printable(path) + " " + error, kExitFatal);
  if (const int code = PrepareInstallerModule(o, module, error)) return Fail(error, code);
  if (o.translation.empty()) return kGoOn;
  std::vector<uint8_t> file, block;
  if (!ReadWholeFile(FromArg(o.translation), file))
    return Fail("cannot open " + Printable(o.translation) + ": " + std::strerror(errno), kExitOpen);
  if (!CheckModuleForTranslation(module, error) ||
      !PrepareTranslationBlock(file, o.translationCodePage, block, error))
    return Fail(Printable(o.translation) + ": " + error, kExitFatal);
  module.insert(module.end(), block.begin(), block.end());
  return kGoOn;
}

// The script as the module will read it, in UTF-8.
std::string ScriptAsUtf8(const ScriptText& script) {
  if (!script.utf16) return std::string(script.bytes.begin(), script.bytes.end());
  std::u16string wide;
  for (size_t i = 0; i + 1 < script.bytes.size(); i += 2)
    wide.push_back(char16_t(script.bytes[i] | script.bytes[i + 1] << 8));
  return WideToUtf8(wide);
}

// With ${NAME} replaced, and for an installer checked: its problems are warnings, or errors
// with --strict.
int LoadScript(const Options& o, ScriptText& script, bool& warned) {
  ScriptDefines defines;
  std::string error;
  for (const auto& d : o.defines)
    if (!AddScriptDefine(d, defines, error)) return Fail(error, kExitFatal);
  if (o.script.empty()) return o.defines.empty() ? kGoOn : Fail("-D needs --script", kExitFatal);
  std::vector<uint8_t> raw;
  if (!ReadWholeFile(FromArg(o.script), raw))
    return Fail("cannot open " + Printable(o.script) + ": " + std::strerror(errno), kExitOpen);
  if (int line; !ApplyScriptDefines(raw, defines, error, line))
    return Fail(Printable(o.script) + ":" + std::to_string(line) + ": error: " + error, kExitFatal);
  script = PrepareScript(raw, o.scriptUtf16);
  if (!script.valid) return Fail(Printable(o.script) + " is not UTF-8 text (needed for --script-utf16)", kExitFatal);
  if (script.bytes.size() > kMaxCommentSize)
    return Fail(Printable(o.script) + " is larger than an installer script may be (16 MiB)", kExitFatal);
  // A block the installer would cut is refused: the dialog would end mid-sentence.
  const std::string oversized = OversizedBlock(raw);
  if (!oversized.empty()) return Fail(Printable(o.script) + ": " + oversized, kExitFatal);
  if (!o.quiet)
    std::printf("script stored as %s\n", script.utf16 ? "UTF-16 (it holds text outside ASCII)" : "plain text");
  // The comment of a plain archive is only text; an installer's is what the module runs.
  if (o.sfxModule.empty()) return kGoOn;
  const std::vector<ScriptProblem> problems = CheckScript(ScriptAsUtf8(script));
  for (const auto& p : problems)
    std::fprintf(stderr, "qorpack: %s:%d: %s: %s\n", Printable(o.script).c_str(), p.line,
                 o.strict ? "error" : "warning", Printable(p.message).c_str());
  if (problems.empty()) return kGoOn;
  if (o.strict)
    return Fail(std::to_string(problems.size()) + " problem" + (problems.size() == 1 ? "" : "s") +
                    " in the script (--strict); nothing was written",
                kExitFatal);
  warned = true;
  return kGoOn;
}

int ScanInputs(const Options& o, CreatePlan& plan, ScanResult& scan) {
  plan.base = o.directory.empty() ? fs::current_path() : FromArg(o.directory);
  if (!o.directory.empty() && !fs::is_directory(plan.base))
    return Fail("cannot open folder " + Printable(o.directory) + ": " +
                    std::strerror(fs::exists(plan.base) ? ENOTDIR : ENOENT),
                kExitOpen);
  plan.firstVolume = plan.archive;
  if (o.volumeSize && o.numberedVolumes)
    plan.firstVolume = FromArg(FirstNumberedVolumeName(PathText(plan.archive)));
#ifdef _WIN32
  std::string unmatched;
  if (!ExpandInputWildcards(plan.base, plan.firstVolume, plan.paths, unmatched)) return Fail(unmatched, kExitOpen);
#endif
  // The archive replaces its file only once everything is read, but an input it replaces would
  // have been left out of it as the archive being written: the input would be gone.
  if (const std::string* same = InputThatIs(plan.firstVolume, plan.base, plan.paths))
    return Fail("the archive " + Shown(plan.firstVolume) + " is also an input (" + Printable(*same) +
                    "); give the archive another name",
                kExitFatal);
  ExcludeList exclude;
  for (const auto& p : o.excludes) exclude.add(p);
  for (const auto& f : o.excludeFiles)
    if (!exclude.addFromFile(f)) return Fail("cannot open " + Printable(f) + ": " + std::strerror(errno), kExitOpen);
  ScanOptions options;
  options.skipFiles = {fs::absolute(plan.firstVolume)};
  options.exclude = &exclude;
  options.dereference = o.dereference;
  scan = ScanPaths(plan.base, plan.paths, options);
  for (const auto& w : scan.warnings) std::fprintf(stderr, "qorpack: %s\n", w.c_str());
  if (!scan.error.empty()) return Fail(scan.error, kExitOpen);
  if (!scan.clashes.empty()) {
    // All of them at once: a tree with several would otherwise take one run for each.
    for (const auto& c : scan.clashes) std::fprintf(stderr, "qorpack: %s\n", c.c_str());
    return Fail(std::to_string(scan.clashes.size()) + " clash" + (scan.clashes.size() == 1 ? "" : "es") +
                    " of stored names; nothing was written. Leave one of each pair out with --exclude "
                    "PATTERN (or the patterns of --exclude-from FILE), or rename one",
                kExitFatal);
  }
  return kGoOn;
}

// Only a non-solid archive packs its entries apart; only the LZ encoder starts every such
// entry afresh. A solid stream is one window and is packed by the writer alone.
int PackAheadJobs(const Options& o, const CreatePlan& plan) {
  const bool stored = plan.encoder->methodByte() == kMethodStored;
  if (plan.settings.solid || stored || std::strcmp(plan.method->name, "lz") != 0) return 1;
  return o.jobs ? o.jobs : PackAhead::DefaultJobs();
}

// Writes the entries in scan order; false when the writer failed or the run was interrupted
// (the caller abandons the archive), or with `openFailed` when an input could not be opened.
bool WriteEntries(const Options& o, const CreatePlan& plan, const ScanResult& scan, ArchiveWriter& writer,
                  ProgressBar& bar, std::vector<std::string>& ntfsWarnings,
                  std::vector<std::string>& changeWarnings, std::string& openFailed) {
  PackAhead ahead(scan.items, *plan.method, plan.level, plan.params, PackAheadJobs(o, plan));
  uint64_t before = 0;
  for (size_t index = 0; index < scan.items.size(); index++) {
    const ScanItem& item = scan.items[index];
    if (Interrupted()) return false;
    const std::string shown = Printable(WideToUtf8(item.entry.name));
    if (item.entry.directory) {
      if (!writer.addEntry(item.entry, nullptr) || !AddNtfsData(writer, item.source, o, ntfsWarnings)) return false;
      continue;
    }
    const auto progress = [&](uint64_t done) { bar.update(before + done, shown); };
    bool ok;
    if (PackAhead::Slot* packed = ahead.result(index)) {
      MemorySource source(packed->data.data(), packed->data.size());
      PrepackedEncoder replay(packed->packed, plan.encoder->methodByte(), plan.encoder->unpackVersion());
      ok = writer.addEntry(item.entry, &source, progress, &replay);
    } else {
      FileSource source(item.source, item.entry.size);
      if (!source.ok() && source.openError() == ENOENT) {
        // Gone since the scan (a temporary file, a rotated log): as tar does, a warning, and the
        // rest of the archive is still made.
        ahead.release(index);
        changeWarnings.push_back(Shown(item.source) + ": file removed before it was read; not stored");
        before += item.entry.size;
        continue;
      }
      if (!source.ok()) {
        openFailed = "cannot open " + Shown(item.source) + ": " + std::strerror(source.openError());
        return false;
      }
      ok = writer.addEntry(item.entry, &source, progress);
      if (std::string w = source.changeWarning(Shown(item.source)); !w.empty()) changeWarnings.push_back(w);
    }
    ahead.release(index);
    if (!ok || !AddNtfsData(writer, item.source, o, ntfsWarnings)) return false;
    before += item.entry.size;
  }
  return true;
}

int WriteArchive(const Options& o, CreatePlan& plan, const ScanResult& scan) {
  const bool stored = plan.encoder->methodByte() == kMethodStored;
  ArchiveWriter writer(plan.settings, stored ? nullptr : plan.encoder.get());
  ProgressBar bar(!o.quiet);
  bar.setTotal(scan.totalBytes);
  std::string openFailed;
  auto abort = [&]() {
    bar.clear();
    writer.abandon();
    if (!openFailed.empty()) return Fail(openFailed, kExitOpen);
    if (Interrupted()) return Fail("interrupted; nothing was written", kExitUserBreak);
    return Fail(writer.error(), ExitCodeFor(writer.failure()));
  };
  if (!writer.begin()) return abort();
  if (!plan.script.bytes.empty() && !writer.addComment(plan.script.bytes, plan.script.utf16)) return abort();
  std::vector<std::string> ntfsWarnings;
  std::vector<std::string> changeWarnings;  // inputs that changed since the scan
  if (!WriteEntries(o, plan, scan, writer, bar, ntfsWarnings, changeWarnings, openFailed)) return abort();
  if (!writer.finish()) return abort();
  // The checksum covers the whole file, archive and all: only now is it known.
  if (!o.sfxModule.empty() && !StampChecksum(plan.firstVolume))
    return Fail("cannot write the checksum of " + Shown(plan.firstVolume), kExitWrite);
  bar.clear();
  if (!o.quiet && StdoutIsTerminal()) {
    for (const auto& v : writer.volumes()) std::printf("%s\n", Shown(v).c_str());
  }
  for (const auto& w : ntfsWarnings) std::fprintf(stderr, "qorpack: %s\n", w.c_str());
  for (const auto& w : changeWarnings) std::fprintf(stderr, "qorpack: %s\n", w.c_str());
  // Left out, changed while read, or stored under a name other than its own: worth a look, as any
  // warning is.
  return scan.renamed || scan.skipped > 0 || !ntfsWarnings.empty() || !changeWarnings.empty() || plan.scriptWarned
             ? kExitWarning
             : kExitSuccess;
}

}  // namespace

int RunCreate(const Options& o) {
  CreatePlan plan;
  if (const int code = CheckOptions(o, plan); code != kGoOn) return code;
  if (const int code = LoadModuleAndTranslation(o, plan.settings.module); code != kGoOn) return code;
  if (const int code = LoadScript(o, plan.script, plan.scriptWarned); code != kGoOn) return code;
  ScanResult scan;
  if (const int code = ScanInputs(o, plan, scan); code != kGoOn) return code;
  StopOnSignals();
  return WriteArchive(o, plan, scan);
}

int RunTranslationTemplate(const Options& o) {
  if (o.operands.size() > 1) return Fail("translation-template takes at most one file name", kExitFatal);
  const std::string text = TranslationTemplate();
  if (o.operands.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitWrite;
  }
  std::ofstream out(FromArg(o.operands[0]), std::ios::binary);
  if (!out) return Fail("cannot create " + o.operands[0] + ": " + std::strerror(errno), kExitCreate);
  out.write(text.data(), std::streamsize(text.size()));
  out.close();
  return out ? kExitSuccess : Fail("cannot write " + o.operands[0], kExitWrite);
}
