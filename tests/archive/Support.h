// Shared by archive_tests and extract_tests: byte-level archive fixtures, a sandbox folder that
// becomes the current folder, captured log lines, scripted prompt answers and an observed exit.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/archive/BlockEncoding.h"
#include "archive/BlockFormat.h"
#include "crypt/Crc32.h"
#include "platform/Process.h"
#include "report/ExitStatus.h"
#include "report/Hooks.h"
#include "report/MessageLog.h"
#include "report/RunState.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void StoreU16At(Bytes& b, size_t at, uint16_t v) { BlockStoreU16(b.data() + at, v); }
inline void StoreU32At(Bytes& b, size_t at, uint32_t v) { BlockStoreU32(b.data() + at, v); }

inline uint32_t DataCrc(const Bytes& d) { return ~Crc32Update(0xFFFFFFFFu, d.data(), d.size()); }

// Recomputes the 16-bit check value of a header image over all its bytes.
inline void Reseal(Bytes& header) {
  const uint16_t v = HeaderCheckValue(header.data(), header.size());
  header[0] = uint8_t(v);
  header[1] = uint8_t(v >> 8);
}

// Recomputes the check value of the header that starts at `at`, over its whole size.
inline void ResealAt(Bytes& b, size_t at) {
  const uint16_t size = BlockLoadU16(b.data() + at + kPrefixHeaderSize);
  StoreU16At(b, at, HeaderCheckValue(b.data() + at, size));
}

struct Entry {
  std::string name;
  Bytes data;
  uint16_t flags = 0;
  uint8_t type = kBlockFile;
  uint8_t method = kMethodStored;
  uint8_t version = kVersionLz29;
  uint8_t host = kHostWin32;
  uint32_t attributes = kEntAttrArchive;
  uint32_t dosTime = (46u << 25) | (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 10u;
  // Overrides of what the header claims (for damaged fixtures).
  bool overrideCrc = false;
  uint32_t crc = 0;
  bool overrideUnpacked = false;
  uint64_t unpacked = 0;
  Bytes extendedTime;
  Bytes salt;  // sets the salt flag when not empty
};

// An archive assembled block by block, optionally behind some leading bytes.
class Archive {
public:
  explicit Archive(uint16_t archiveFlags = 0, size_t leading = 0) {
    for (size_t i = 0; i < leading; ++i) bytes.push_back(uint8_t(0x90 + i % 7));
    bytes.insert(bytes.end(), kArchiveMarker, kArchiveMarker + kArchiveMarkerSize);
    append(EncodeArchiveHeader(archiveFlags));
  }

  static Bytes Header(const Entry& e) {
    EntryHeaderFields f;
    f.type = e.type;
    f.flags = e.flags;
    f.packedSize = e.data.size();
    f.unpackedSize = e.overrideUnpacked ? e.unpacked : e.data.size();
    f.largeSizes = NeedsLargeSizes(f.unpackedSize);
    f.hostSystem = e.host;
    f.dataCrc = e.overrideCrc ? e.crc : DataCrc(e.data);
    f.dosTime = e.dosTime;
    f.version = e.version;
    f.method = e.method;
    f.attributes = e.attributes;
    f.name = ToBytes(e.name);
    f.extendedTime = e.extendedTime;
    f.salt = e.salt;
    Bytes out;
    EncodeEntryHeader(f, out);
    return out;
  }

  // Returns the offset of the entry's header.
  size_t add(const Entry& e) {
    const size_t at = bytes.size();
    append(Header(e));
    append(e.data);
    return at;
  }
  size_t file(const std::string& name, const std::string& data) {
    Entry e;
    e.name = name;
    e.data = ToBytes(data);
    return add(e);
  }
  size_t folder(const std::string& name) {
    Entry e;
    e.name = name;
    e.flags = kEntDirectoryMask;
    e.attributes = kEntAttrDirectory;
    return add(e);
  }
  void end(bool nextVolume = false) { append(EncodeEndBlock(nextVolume, false, 0)); }
  void append(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }

  void save(const std::filesystem::path& p) const {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  Bytes bytes;
};

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A fresh folder that is the current folder while the object lives; removed afterwards.
class Sandbox {
public:
  Sandbox() {
    char tmpl[] = "/tmp/qor_e_XXXXXX";
    root = mkdtemp(tmpl);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(root);
  }
  ~Sandbox() {
    std::filesystem::current_path(previous);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // Every regular file below `dir`, relative to it, in sorted order.
  static std::vector<std::string> Files(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir))
      out.push_back(std::filesystem::relative(e.path(), dir).generic_string() +
                    (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::filesystem::path root;
  std::filesystem::path previous;
};

// Answers the prompts from queues; an empty queue declines.
class ScriptedHooks : public ExtractHooks {
public:
  bool askPassword(const char*, char* out, int capacity) override {
    if (passwords.empty()) return false;
    std::strncpy(out, passwords.front().c_str(), size_t(capacity) - 1);
    out[capacity - 1] = 0;
    passwords.pop_front();
    return true;
  }
  bool askNextVolume(char* volumeName, int capacity) override {
    asked.push_back(volumeName);
    if (volumes.empty()) return false;
    std::strncpy(volumeName, volumes.front().c_str(), size_t(capacity) - 1);
    volumeName[capacity - 1] = 0;
    volumes.pop_front();
    return true;
  }
  char askReplace(char* fileName, int capacity, uint32_t, uint32_t) override {
    replaceAsked.push_back(fileName);
    if (replies.empty()) return kReplaceNo;
    auto [answer, name] = replies.front();
    replies.pop_front();
    if (answer == kReplaceRename) {
      std::strncpy(fileName, name.c_str(), size_t(capacity) - 1);
      fileName[capacity - 1] = 0;
    }
    return answer;
  }
  void entryFinished(const char* path, const WideChar*, bool skipped) override {
    finished.push_back(std::string(path) + (skipped ? " (kept)" : ""));
  }

  std::deque<std::string> passwords;
  std::deque<std::string> volumes;
  std::deque<std::pair<char, std::string>> replies;
  std::vector<std::string> asked;
  std::vector<std::string> replaceAsked;
  std::vector<std::string> finished;  // entry-finished notices: path, " (kept)" when skipped
};

// Installs a log capture, scripted hooks and an exit hook that records instead of ending the
// process; resets the exit status.
class Harness {
public:
  Harness() {
    previousSink = SetLogSink(&log);
    previousHooks = SetExtractHooks(&hooks);
    previousExit = SetProcessExitHook(&RecordExit);
    ExitCodes().clear();
    gRun.cancelState = 0;
    gRun.password[0] = 0;  // the prompts remember the last password entered
    gExitStatus.Reset();
  }
  ~Harness() {
    SetLogSink(previousSink);
    SetExtractHooks(previousHooks);
    SetProcessExitHook(previousExit);
  }
  static std::vector<int>& ExitCodes() {
    static std::vector<int> codes;
    return codes;
  }
  static void RecordExit(int code) { ExitCodes().push_back(code); }

  CaptureLogSink log;
  ScriptedHooks hooks;

private:
  LogSink* previousSink;
  ExtractHooks* previousHooks;
  ProcessExitHook previousExit;
};

}  // namespace fixture
