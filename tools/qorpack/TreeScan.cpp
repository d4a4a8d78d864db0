#include "TreeScan.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <system_error>

#include "PathText.h"
#include "platform/FileSystem.h"
#include "platform/TimeFields.h"
#include "tools/lib/archive/NameField.h"

namespace fs = std::filesystem;

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

// The form two stored names share when Windows cannot hold them apart: letters of either case
// are one name there.
std::u16string FoldedName(const std::u16string& name) {
  std::u16string out = name;
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    else if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
             (c >= 0x430 && c <= 0x44F))
      c = char16_t(c - 32);
    else if (c >= 0x450 && c <= 0x45F) c = char16_t(c - 80);
    else if (c == 0xFF) c = 0x178;
    else if (c == 0x3C2) c = 0x3A3;
    else if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
             c != 0x17F) {
      // Latin Extended-A pairs capital and small letters on neighbouring code points.
      const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
      if (oddCapitals ? !(c & 1) : (c & 1)) c = char16_t(c - 1);
    }
  }
  return out;
}

std::string ShownStored(const std::u16string& name) {
  std::string s = WideToUtf8(name);
#ifndef _WIN32
  for (char& ch : s)
    if (ch == '\\') ch = '/';
#endif
  return Printable(s);
}

// The attribute bits an entry keeps; the others (normal, compressed, sparse …) describe how a
// file system holds the file, not the file.
constexpr uint32_t kKeptAttributes =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive;

// Through the platform layer, so that on Windows hidden and system files keep those bits and on
// the host the mode bits map exactly as extraction maps them back.
uint32_t AttributesOf(const fs::path& full, const fs::file_status& st, bool directory) {
  const std::string narrow = PathText(full);
#ifdef _WIN32
  const std::u16string wide = full.u16string();
#else
  bool reread = false;
  const std::u16string wide = HostNameToWide(narrow, reread);
#endif
  uint32_t a = kInvalidAttributes;
  if (narrow.size() < size_t(kNameBufferSize) && wide.size() < size_t(kNameBufferSize))
    a = GetAttributes(narrow.c_str(), reinterpret_cast<const WideChar*>(wide.c_str()));
  if (a == kInvalidAttributes) {
    a = (st.permissions() & fs::perms::owner_write) == fs::perms::none ? kAttrReadOnly : 0;
  }
  a &= kKeptAttributes & ~kAttrDirectory;
#ifndef _WIN32
  // Files made here carry the archive bit, as a new file on Windows does.
  if (!directory) a |= kAttrArchive;
#endif
  return directory ? a | kAttrDirectory : a;
}

class Scanner {
public:
  Scanner(const fs::path& base, const ScanOptions& options, ScanResult& r)
      : base_(base), options_(options), result_(r) {
    std::error_code ec;
    for (const auto& e : options.skipFiles) {
      const fs::path c = fs::weakly_canonical(e, ec);
      if (!ec) skipFiles_.push_back(c);
    }
  }

  // `rel` is the path as it will be stored (before normalisation).
  bool add(const fs::path& rel) {
    const fs::path full = rel.is_absolute() ? rel : base_ / rel;
    std::error_code ec;
    fs::file_status st = fs::symlink_status(full, ec);
    if (ec || !fs::exists(st)) {
      result_.error = "cannot open " + Shown(full) + ": " + (ec ? ec.message() : "no such file or folder");
      return false;
    }
    if (isSkippedFile(full)) return true;
    bool reread = false;
    const std::u16string name = StoredName(rel, &reread);
    if (options_.exclude && !name.empty() && options_.exclude->excludes(WideToUtf8(name))) return true;
    if (fs::is_symlink(st)) {
      if (!options_.dereference)
        return skip("skipping symbolic link " + Shown(full) + " (--dereference stores what it points to)");
      st = fs::status(full, ec);
      if (ec || !fs::exists(st))
        return skip("skipping symbolic link " + Shown(full) + ": it points to nothing (" +
                    (ec ? ec.message() : "no such file or folder") + ")");
    }
    if (fs::is_directory(st)) {
      // A followed link back into a folder that holds it would be walked without end.
      const fs::path real = fs::weakly_canonical(full, ec);
      if (std::find(openFolders_.begin(), openFolders_.end(), real) != openFolders_.end())
        return skip("skipping " + Shown(full) + ": a link back into a folder that holds it");
      openFolders_.push_back(real);
      const bool walked = addFolder(full, rel, name, reread, st);
      openFolders_.pop_back();
      return walked;
    }
    if (!fs::is_regular_file(st)) return skip("skipping special file " + Shown(full));
    const uint64_t size = fs::file_size(full, ec);
    if (ec) {
      result_.error = "cannot open " + Shown(full) + ": " + ec.message();
      return false;
    }
    if (name.empty()) {
      result_.error = "no name to store for " + Shown(full);
      return false;
    }
    result_.totalBytes += size;
    return push(full, name, reread, st, false, size);
  }

private:
  bool skip(std::string warning) {
    result_.warnings.push_back(std::move(warning));
    result_.skipped++;
    return true;
  }

  bool addFolder(const fs::path& full, const fs::path& rel, const std::u16string& name, bool reread,
                 const fs::file_status& st) {
    std::error_code ec;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(full, ec), end; !ec && it != end; it.increment(ec))
      children.push_back(it->path().filename());
    if (ec) {
      result_.error = "cannot read folder " + Shown(full) + ": " + ec.message();
      return false;
    }
    std::sort(children.begin(), children.end());
    for (const auto& c : children)
      if (!add(rel / c)) return false;
    if (name.empty()) return true;  // the base folder itself has no entry
    return push(full, name, reread, st, true, 0);
  }

  bool isSkippedFile(const fs::path& full) {
    if (skipFiles_.empty()) return false;
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(full, ec);
    return !ec && std::find(skipFiles_.begin(), skipFiles_.end(), c) != skipFiles_.end();
  }

  bool push(const fs::path& full, const std::u16string& name, bool reread, const fs::file_status& st,
            bool dir, uint64_t size) {
    // Two sources under one stored name would leave one of them behind, silently, when the
    // archive is extracted; so would two names that differ only in case on Windows.
    const auto [it, fresh] = seen_.emplace(FoldedName(name), result_.items.size());
    if (!fresh) {
      const ScanItem& first = result_.items[it->second];
      std::error_code eq;
      if (fs::equivalent(first.source, full, eq)) return true;  // named twice on the command line
      const std::string a = Shown(first.source), b = Shown(full);
      result_.clashes.push_back(first.entry.name == name
                                    ? a + " and " + b + " would both be stored as " + ShownStored(name)
                                    : a + " and " + b + " would be stored as " + ShownStored(first.entry.name) +
                                          " and " + ShownStored(name) +
                                          ", which differ only in case and cannot both exist on Windows");
      return true;
    }
    if (reread)
      result_.warnings.push_back("the name " + Shown(full) + " is not UTF-8; stored as " +
                                 ShownStored(name) + " (its other bytes read as Latin-1)");
    result_.renamed = result_.renamed || reread;
    std::error_code ec;
    const auto mtime = fs::last_write_time(full, ec);
    ScanItem item;
    item.source = full;
    item.entry.name = name;
    item.entry.directory = dir;
    item.entry.size = size;
    item.entry.attributes = AttributesOf(full, st, dir);
    if (!ec) item.entry.modified = ModificationTimeOf(mtime);
    result_.items.push_back(std::move(item));
    return true;
  }

  fs::path base_;
  const ScanOptions& options_;
  std::vector<fs::path> skipFiles_;
  std::vector<fs::path> openFolders_;  // the folders being walked, as their real paths
  // The item that took each folded name, by its index in the result: a second copy of its name
  // and path here cost as much memory again as the item itself, for every file of the tree.
  std::map<std::u16string, size_t> seen_;
  ScanResult& result_;
};

}  // namespace

std::u16string StoredName(const fs::path& relative, bool* reread) {
  std::u16string out;
  if (reread) *reread = false;
  for (const auto& part : relative.lexically_normal().relative_path()) {
#ifdef _WIN32
    const std::u16string s = part.u16string();
#else
    bool partReread = false;
    const std::u16string s = HostNameToWide(part.native(), partReread);
    if (reread && partReread) *reread = true;
#endif
    if (s.empty() || s == u"." || (s == u".." && out.empty())) continue;
    if (s == u"..") {
      // lexically_normal keeps ".." only at the front, so this cannot climb above the base.
      continue;
    }
    if (!out.empty()) out.push_back(u'\\');
    // In an archive '\' separates folders; a POSIX name that contains one must not turn into
    // a folder and a file on extraction.
    for (char16_t ch : s) out.push_back(ch == u'\\' ? u'_' : ch);
  }
  return out;
}

LocalTime ModificationTimeOf(fs::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  const int64_t ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count() / 100;
  if (ticks < -kUnixEpochAsFileTime) return LocalTime{};
  // The same conversion the extraction uses in the other direction, so a time comes back as
  // it went in.
  const FileTime64 local = FileTimeToLocal(FileTime64(ticks + kUnixEpochAsFileTime));
  TimeFields f;
  SplitFileTime(local, f);
  LocalTime out;
  out.year = f.year;
  out.month = f.month;
  out.day = f.day;
  out.hour = f.hour;
  out.minute = f.minute;
  out.second = f.second;
  out.subSecond = uint32_t(local % 10000000u);
  return out;
}

ScanResult ScanPaths(const fs::path& base, const std::vector<std::string>& paths,
                     const ScanOptions& options) {
  ScanResult result;
  Scanner scanner(base, options, result);
  for (const auto& p : paths) {
    const fs::path rel = PathFromArg(p);
    const fs::path normal = rel.lexically_normal();
    if (rel.has_root_path() || (!normal.empty() && *normal.begin() == "..")) {
      // Names never lead out of the folder they are extracted into.
      const std::u16string stored = StoredName(rel);
      result.warnings.push_back("storing " + Printable(p) + " as " +
                                (stored.empty() ? "its contents" : ShownStored(stored)));
    }
    if (!scanner.add(rel)) break;
  }
  return result;
}
