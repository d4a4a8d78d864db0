#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include <algorithm>
#include <memory>

#include <bits/c++config.h>
#ifdef _GLIBCXX_HAS_GTHREADS
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "Commands.h"
#include "FileSource.h"
#include "InstallerIdentity.h"
#include "Methods.h"
#include "NtfsData.h"
#include "PathText.h"
#include "Processors.h"
#include "ScriptText.h"
#include "Terminal.h"
#include "Translation.h"
#include "TreeScan.h"
#include "extract/Comment.h"
#include "report/ExitStatus.h"
#include "tools/lib/archive/PrepackedEncoder.h"
#include "tools/lib/archive/VolumeNames.h"
#include "tools/lib/pe/PeImage.h"

namespace fs = std::filesystem;

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) { gInterrupted = 1; }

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

// Files up to this size are read and packed ahead on worker threads, whole, in memory; larger
// ones are packed by the writer as it goes. With at most two such files per job in flight, the
// memory this takes stays bounded.
constexpr uint64_t kPackAheadLimit = 8u << 20;

// Packs the small files of a non-solid archive on worker threads, in scan order, a bounded number
// ahead of the writer. Every entry is packed on its own by a fresh-state encoder, which is what
// the writer's encoder does for a non-solid entry too, so the archive is the same for any number
// of jobs. Where threads are not available everything is left to the writer.
#ifdef _GLIBCXX_HAS_GTHREADS
class PackAhead {
public:
  struct Slot {
    std::vector<uint8_t> data;    // the file as read
    std::vector<uint8_t> packed;  // as the encoder packed it
    bool done = false;
    bool ok = false;
  };

  PackAhead(const std::vector<ScanItem>& items, const MethodInfo& method, int level, const std::string& params,
            int jobs)
      : items_(items), method_(method), level_(level), params_(params) {
    if (jobs <= 1) return;
    for (size_t i = 0; i < items.size(); i++)
      if (!items[i].entry.directory && items[i].entry.size > 0 && items[i].entry.size <= kPackAheadLimit)
        slots_.emplace(i, std::make_unique<Slot>());
    for (const auto& [index, slot] : slots_) order_.push_back(index);
    if (!order_.empty()) {
      window_ = size_t(2 * jobs);
      for (int t = 0; t < jobs; t++) workers_.emplace_back([this] { work(); });
    }
  }
  ~PackAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (auto& w : workers_) w.join();
  }

  // The packed form of item `index`, waiting for it; null when the writer is to pack it itself.
  Slot* result(size_t index) {
    if (workers_.empty()) return nullptr;
    auto it = slots_.find(index);
    if (it == slots_.end()) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return it->second->done; });
    return it->second->ok ? it->second.get() : nullptr;
  }
  // The writer is done with item `index`: its memory goes, and a further file may be packed.
  void release(size_t index) {
    if (workers_.empty()) return;
    auto it = slots_.find(index);
    if (it == slots_.end()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Swapped out, not assigned `{}`: that would clear the vectors and keep their memory, a
      // file's worth for every file packed ahead until the end of the run.
      std::vector<uint8_t>().swap(it->second->data);
      std::vector<uint8_t>().swap(it->second->packed);
      released_++;
    }
    changed_.notify_all();
  }

private:
  void work() {
    std::unique_ptr<EntryEncoder> encoder = method_.make(level_, params_);
    for (;;) {
      size_t k;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || next_ >= order_.size() || next_ < released_ + window_; });
        if (stop_ || next_ >= order_.size()) return;
        k = next_++;
      }
      Slot& slot = *slots_.at(order_[k]);
      const ScanItem& item = items_[order_[k]];
      bool ok = false;
      if (encoder && !gInterrupted) {
        FileSource source(item.source, item.entry.size);
        slot.data.resize(size_t(item.entry.size));
        // Exactly as the scan saw it; a file that changed is left to the writer, which says so.
        if (source.ok() && source.read(slot.data.data(), slot.data.size()) == int64_t(slot.data.size())) {
          if (source.changeWarning("").empty()) {
            MemorySink sink;
            encoder->beginEntry(false, item.entry.size, Shown(item.source).c_str());
            for (size_t at = 0; at < slot.data.size(); at += size_t(1) << 20)
              encoder->feed(slot.data.data() + at, std::min(slot.data.size() - at, size_t(1) << 20), sink);
            encoder->endEntry(sink);
            slot.packed = std::move(sink.bytes);
            ok = true;
          }
        }
        if (!ok) std::vector<uint8_t>().swap(slot.data);
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.ok = ok;
        slot.done = true;
      }
      changed_.notify_all();
    }
  }

  const std::vector<ScanItem>& items_;
  const MethodInfo& method_;
  int level_;
  std::string params_;
  std::map<size_t, std::unique_ptr<Slot>> slots_;
  std::vector<size_t> order_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;      // in order_
  size_t released_ = 0;  // slots the writer is done with
  size_t window_ = 0;
  bool stop_ = false;
};
#else
class PackAhead {
public:
  struct Slot {
    std::vector<uint8_t> data, packed;
  };
  PackAhead(const std::vector<ScanItem>&, const MethodInfo&, int, const std::string&, int) {}
  Slot* result(size_t) { return nullptr; }
  void release(size_t) {}
};
#endif

}  // namespace

int RunCreate(const Options& o) {
  if (o.operands.size() < 2) return Fail("create needs an archive name and at least one path", kExitFatal);
  const fs::path archive = FromArg(o.operands[0]);
  const std::vector<std::string> paths(o.operands.begin() + 1, o.operands.end());

  std::string params;
  const MethodInfo* method = o.method.empty() ? &DefaultMethod() : FindMethod(o.method, params);
  if (!method) return Fail("unknown method '" + o.method + "' (store, lz, ppm, auto)", kExitFatal);
  const int level = o.level ? o.level : method->defaultLevel;
  std::unique_ptr<EntryEncoder> encoder = method->make(level, params);
  if (!encoder) return Fail("bad parameters in method '" + o.method + "'", kExitFatal);

  std::string ntfsProblem;
  if (!NtfsOptionsUsable(o, ntfsProblem)) return Fail(ntfsProblem, kExitFatal);

  WriterSettings settings;
  settings.archive = archive;
  settings.volumeSize = o.volumeSize;
  settings.numberedVolumes = o.numberedVolumes;
  settings.solid = o.solid;
  settings.wideForm = o.wideUtf8 ? WideNameForm::kUtf8 : WideNameForm::kCompact;
  if (o.havePassword) {
    if (o.password.empty()) return Fail("the password is empty", kExitFatal);
    settings.password = o.password;
  }
  if (o.scriptUtf16 && o.script.empty()) return Fail("--script-utf16 needs --script", kExitFatal);
  if (o.encryptHeaders && !o.havePassword) return Fail("--encrypt-headers needs --password", kExitFatal);
  settings.encryptHeaders = o.encryptHeaders;
  if (!o.sfxModule.empty() && !ReadWholeFile(FromArg(o.sfxModule), settings.module))
    return Fail("cannot open " + Printable(o.sfxModule) + ": " + std::strerror(errno), kExitOpen);
  if (std::string error; const int code = PrepareInstallerModule(o, settings.module, error)) return Fail(error, code);
  if (!o.translation.empty() || o.translationCodePage != 0) {
    if (o.sfxModule.empty()) return Fail("--translation needs --sfx", kExitFatal);
    if (o.translation.empty()) return Fail("--translation-codepage needs --translation", kExitFatal);
    std::vector<uint8_t> file, block;
    if (!ReadWholeFile(FromArg(o.translation), file))
      return Fail("cannot open " + Printable(o.translation) + ": " + std::strerror(errno), kExitOpen);
    std::string error;
    if (!CheckModuleForTranslation(settings.module, error) ||
        !PrepareTranslationBlock(file, o.translationCodePage, block, error))
      return Fail(Printable(o.translation) + ": " + error, kExitFatal);
    // Between the module and the archive, where the module looks for it.
    settings.module.insert(settings.module.end(), block.begin(), block.end());
  }
  ScriptText script;
  if (!o.script.empty()) {
    std::vector<uint8_t> raw;
    if (!ReadWholeFile(FromArg(o.script), raw))
      return Fail("cannot open " + Printable(o.script) + ": " + std::strerror(errno), kExitOpen);
    script = PrepareScript(raw, o.scriptUtf16);
    if (!script.valid) return Fail(Printable(o.script) + " is not UTF-8 text (needed for --script-utf16)", kExitFatal);
    if (script.bytes.size() > kMaxCommentSize)
      return Fail(Printable(o.script) + " is larger than an installer script may be (16 MiB)", kExitFatal);
    // A block the installer would cut is refused: the dialog would end mid-sentence.
    const std::string oversized = OversizedBlock(raw);
    if (!oversized.empty()) return Fail(Printable(o.script) + ": " + oversized, kExitFatal);
    if (!o.quiet)
      std::printf("script stored as %s\n", script.utf16 ? "UTF-16 (it holds text outside ASCII)" : "plain text");
  }

  const fs::path base = o.directory.empty() ? fs::current_path() : FromArg(o.directory);
  if (!o.directory.empty() && !fs::is_directory(base))
    return Fail("cannot open folder " + Printable(o.directory) + ": " +
                    std::strerror(fs::exists(base) ? ENOTDIR : ENOENT),
                kExitOpen);
  fs::path firstVolume = archive;
  if (o.volumeSize && o.numberedVolumes) firstVolume = FromArg(FirstNumberedVolumeName(PathText(archive)));
  // The archive replaces its file only once everything is read, but an input it replaces would
  // have been left out of it as the archive being written: the input would be gone.
  if (const std::string* same = InputThatIs(firstVolume, base, paths))
    return Fail("the archive " + Shown(firstVolume) + " is also an input (" + Printable(*same) +
                    "); give the archive another name",
                kExitFatal);
  ScanResult scan = ScanPaths(base, paths, {fs::absolute(firstVolume)});
  for (const auto& w : scan.warnings) std::fprintf(stderr, "qorpack: %s\n", w.c_str());
  if (!scan.error.empty()) return Fail(scan.error, scan.collision ? kExitFatal : kExitOpen);

  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
#ifdef SIGHUP
  // A closed terminal or ssh session: the partial archive is removed as after Ctrl-C.
  std::signal(SIGHUP, OnInterrupt);
#endif
  const bool stored = encoder->methodByte() == kMethodStored;
  ArchiveWriter writer(settings, stored ? nullptr : encoder.get());
  ProgressBar bar(!o.quiet);
  bar.setTotal(scan.totalBytes);
  auto abort = [&]() {
    bar.clear();
    writer.abandon();
    if (gInterrupted) return Fail("interrupted; nothing was written", kExitUserBreak);
    return Fail(writer.error(), ExitCodeFor(writer.failure()));
  };
  if (!writer.begin()) return abort();
  if (!script.bytes.empty() && !writer.addComment(script.bytes, script.utf16)) return abort();

  // Only a non-solid archive packs its entries apart; only the LZ encoder starts every such
  // entry afresh. A solid stream is one window and is packed by the writer alone.
  const bool packAhead = !o.solid && !stored && std::strcmp(method->name, "lz") == 0;
#ifdef _GLIBCXX_HAS_GTHREADS
  const int cores = UsableProcessors();
#else
  const int cores = 1;
#endif
  const int jobs = o.jobs ? o.jobs : cores;
  PackAhead ahead(scan.items, *method, level, params, packAhead ? jobs : 1);

  uint64_t before = 0;
  std::vector<std::string> ntfsWarnings;
  std::vector<std::string> changeWarnings;  // inputs that changed since the scan
  FileSource::interrupted = &gInterrupted;
  for (size_t index = 0; index < scan.items.size(); index++) {
    const ScanItem& item = scan.items[index];
    if (gInterrupted) return abort();
    const std::string shown = Printable(WideToUtf8(item.entry.name));
    if (item.entry.directory) {
      if (!writer.addEntry(item.entry, nullptr)) return abort();
      if (!AddNtfsData(writer, item.source, o, ntfsWarnings)) return abort();
      continue;
    }
    const auto progress = [&](uint64_t done) { bar.update(before + done, shown); };
    if (PackAhead::Slot* packed = ahead.result(index)) {
      MemorySource source(packed->data.data(), packed->data.size());
      PrepackedEncoder replay(packed->packed, encoder->methodByte(), encoder->unpackVersion());
      const bool ok = writer.addEntry(item.entry, &source, progress, &replay);
      ahead.release(index);
      if (!ok || !AddNtfsData(writer, item.source, o, ntfsWarnings)) return abort();
      before += item.entry.size;
      continue;
    }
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
      writer.abandon();
      bar.clear();
      return Fail("cannot open " + Shown(item.source) + ": " + std::strerror(source.openError()), kExitOpen);
    }
    const bool ok = writer.addEntry(item.entry, &source, progress);
    ahead.release(index);
    if (!ok || !AddNtfsData(writer, item.source, o, ntfsWarnings)) return abort();
    if (std::string w = source.changeWarning(Shown(item.source)); !w.empty()) changeWarnings.push_back(w);
    before += item.entry.size;
  }
  if (!writer.finish()) return abort();
  // The checksum covers the whole file, archive and all: only now is it known.
  if (!o.sfxModule.empty() && !StampChecksum(firstVolume))
    return Fail("cannot write the checksum of " + Shown(firstVolume), kExitWrite);
  bar.clear();
  if (!o.quiet && StdoutIsTerminal()) {
    for (const auto& v : writer.volumes()) std::printf("%s\n", Shown(v).c_str());
  }
  for (const auto& w : ntfsWarnings) std::fprintf(stderr, "qorpack: %s\n", w.c_str());
  for (const auto& w : changeWarnings) std::fprintf(stderr, "qorpack: %s\n", w.c_str());
  // Stored, but under a name other than its own: worth a look, as any warning is.
  return scan.renamed || !ntfsWarnings.empty() || !changeWarnings.empty() ? kExitWarning : kExitSuccess;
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
