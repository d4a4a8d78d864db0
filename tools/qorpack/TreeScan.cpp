#include "TreeScan.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/TimeFields.h"

namespace fs = std::filesystem;

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

std::string Shown(const fs::path& p) {
  const auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The attribute bits an entry keeps; the others (normal, compressed, sparse …) describe how a
// file system holds the file, not the file.
constexpr uint32_t kKeptAttributes =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive;

// Through the platform layer, so that on Windows hidden and system files keep those bits and on
// the host the mode bits map exactly as extraction maps them back.
uint32_t AttributesOf(const fs::path& full, const fs::file_status& st, bool directory) {
  const auto u8 = full.u8string();
  const std::string narrow(u8.begin(), u8.end());
  const std::u16string wide = full.u16string();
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
  Scanner(const fs::path& base, const std::vector<fs::path>& exclude, ScanResult& r)
      : base_(base), result_(r) {
    std::error_code ec;
    for (const auto& e : exclude) {
      const fs::path c = fs::weakly_canonical(e, ec);
      if (!ec) exclude_.push_back(c);
    }
  }

  // `rel` is the path as it will be stored (before normalisation).
  bool add(const fs::path& rel) {
    const fs::path full = rel.is_absolute() ? rel : base_ / rel;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(full, ec);
    if (ec || !fs::exists(st)) {
      result_.error = "cannot open " + Shown(full) + ": " + (ec ? ec.message() : "no such file or folder");
      return false;
    }
    if (isExcluded(full)) return true;
    const std::u16string name = StoredName(rel);
    if (fs::is_symlink(st)) {
      result_.warnings.push_back("skipping symbolic link " + Shown(full));
      return true;
    }
    if (fs::is_directory(st)) {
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
      return push(full, name, st, true, 0);
    }
    if (!fs::is_regular_file(st)) {
      result_.warnings.push_back("skipping special file " + Shown(full));
      return true;
    }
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
    return push(full, name, st, false, size);
  }

private:
  bool isExcluded(const fs::path& full) {
    if (exclude_.empty()) return false;
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(full, ec);
    return !ec && std::find(exclude_.begin(), exclude_.end(), c) != exclude_.end();
  }

  bool push(const fs::path& full, const std::u16string& name, const fs::file_status& st, bool dir,
            uint64_t size) {
    if (!seen_.insert(name).second) return true;  // named twice on the command line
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
  std::vector<fs::path> exclude_;
  std::set<std::u16string> seen_;
  ScanResult& result_;
};

}  // namespace

std::u16string StoredName(const fs::path& relative) {
  std::u16string out;
  for (const auto& part : relative.lexically_normal().relative_path()) {
    const std::u16string s = part.u16string();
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
                     const std::vector<fs::path>& exclude) {
  ScanResult result;
  Scanner scanner(base, exclude, result);
  for (const auto& p : paths) {
    const fs::path rel = fs::path(std::u8string(p.begin(), p.end()));
    const fs::path normal = rel.lexically_normal();
    if (rel.has_root_path() || (!normal.empty() && *normal.begin() == "..")) {
      // Names never lead out of the folder they are extracted into.
      const std::u16string stored = StoredName(rel);
      std::string shown = WideToUtf8(stored);
      for (char& ch : shown)
        if (ch == '\\') ch = '/';
      result.warnings.push_back("storing " + p + " as " + (shown.empty() ? "its contents" : shown));
    }
    if (!scanner.add(rel)) break;
  }
  return result;
}
