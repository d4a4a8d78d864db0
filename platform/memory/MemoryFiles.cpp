// The fuzz build's file system in memory. Errors are reported through errno as the host backend
// does, so that the portable code's messages read the same.
#include "platform/memory/MemoryFiles.h"

#include <errno.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/OsFile.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

// A file's or folder's contents, with no name of its own: the map below gives it one. The map and
// the open handles share ownership, so a node taken out of the map or replaced there lives on
// until the last handle on it closes.
struct Node {
  bool folder = false;
  std::vector<uint8_t> data;
};

// One opening of a node. The position belongs to the handle and the bytes to the node, so two
// handles on one file see each other's writes but move separately.
struct OpenFile {
  std::shared_ptr<Node> node;
  uint64_t position = 0;
  bool writable = false;
};

// The whole tree as one sorted map from full key to node; folders are entries like files. The
// sorting matters: the search and the rename walk a folder's contents as a run of keys with a
// common prefix. Allocated once and never destroyed, so it stays usable during static destruction.
std::map<std::string, std::shared_ptr<Node>>& Files() {
  static auto* files = new std::map<std::string, std::shared_ptr<Node>>;
  return *files;
}

// Open handles by number - 1; a closed one is null.
std::vector<std::unique_ptr<OpenFile>>& Handles() {
  static auto* handles = new std::vector<std::unique_ptr<OpenFile>>;
  return *handles;
}

// The name by the name-pair rule, with '/' separators, no doubled or trailing separator and no
// leading "./". False (errno set) for an empty or unconvertible name.
bool Key(const char* name, const WideChar* wide, std::string& key) {
  key.clear();
  if (UseWideName(wide)) {
    char utf8[kNameBufferSize * 4];
    // A failed conversion is reported as ENAMETOOLONG whatever the cause.
    if (!WideToUtf8(wide, utf8, sizeof utf8)) {
      errno = ENAMETOOLONG;
      return false;
    }
    key = utf8;
  } else if (name != nullptr) {
    key = name;
  }
  // For example, ".\a//b/" first becomes "./a/b/", then loses its trailing separator and its "./"
  // to give "a/b". A lone "/" survives because the trimming stops at one character. Inner "." and
  // ".." parts are not resolved, so "a/../b" and "b" are different keys.
  std::string out;
  for (char c : key) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  while (out.compare(0, 2, "./") == 0) out.erase(0, 2);
  key = out;
  // Also reached when neither name was given, since the key was cleared at the start.
  if (key.empty()) {
    errno = ENOENT;
    return false;
  }
  return true;
}

// "a/b" gives "a", "/a" gives "/" and "a" gives an empty string, which ParentExists takes as the
// current folder.
std::string ParentOf(const std::string& key) {
  const size_t slash = key.rfind('/');
  return slash == std::string::npos ? "" : key.substr(0, slash == 0 ? 1 : slash);
}

// The parent exists when it is a folder here, or when it is a root or the current folder (the
// backend starts with nothing but those).
bool ParentExists(const std::string& key) {
  const std::string parent = ParentOf(key);
  if (parent.empty() || parent == "/" || parent == ".") return true;
  const auto it = Files().find(parent);
  return it != Files().end() && it->second->folder;
}

// Returns files and folders alike, or null without touching errno: the callers choose the error
// that fits.
std::shared_ptr<Node> Find(const std::string& key) {
  const auto it = Files().find(key);
  return it == Files().end() ? nullptr : it->second;
}

// Turns a handle number into its entry, or sets EBADF. The pointer is good only until that handle
// is closed.
OpenFile* Handle(OsHandle h) {
  auto& handles = Handles();
  if (h <= 0 || size_t(h) > handles.size() || handles[size_t(h) - 1] == nullptr) {
    errno = EBADF;
    return nullptr;
  }
  return handles[size_t(h) - 1].get();
}

// Takes the lowest free slot before growing the table, so a closed handle's number is soon given
// out again. Numbers are index + 1, which keeps 0 from ever being a valid handle.
OsHandle NewHandle(std::shared_ptr<Node> node, bool writable) {
  auto& handles = Handles();
  auto file = std::make_unique<OpenFile>();
  file->node = std::move(node);
  file->writable = writable;
  for (size_t i = 0; i < handles.size(); i++) {
    if (handles[i] == nullptr) {
      handles[i] = std::move(file);
      return OsHandle(i + 1);
    }
  }
  handles.push_back(std::move(file));
  return OsHandle(handles.size());
}

OsHandle OpenExisting(const char* name, const WideChar* wide, bool update) {
  std::string key;
  if (!Key(name, wide, key)) return kInvalidOsHandle;
  std::shared_ptr<Node> node = Find(key);
  if (node == nullptr) {
    errno = ENOENT;
    return kInvalidOsHandle;
  }
  if (node->folder) {
    errno = EISDIR;
    return kInvalidOsHandle;
  }
  return NewHandle(node, update);
}

// Both ways of creating a file go through here. An existing folder is refused even with `replace`;
// an existing file only without it.
OsHandle Create(const char* name, const WideChar* wide, bool replace) {
  std::string key;
  if (!Key(name, wide, key)) return kInvalidOsHandle;
  if (!ParentExists(key)) {
    errno = ENOENT;
    return kInvalidOsHandle;
  }
  std::shared_ptr<Node> old = Find(key);
  if (old != nullptr && (old->folder || !replace)) {
    errno = old->folder ? EISDIR : EEXIST;
    return kInvalidOsHandle;
  }
  // Replacing puts a new node under the key instead of emptying the old one, so handles already
  // open on the old file keep its bytes.
  auto node = std::make_shared<Node>();
  Files()[key] = node;
  return NewHandle(node, true);
}

OsHandle CreateAlways(const char* name, const WideChar* wide) { return Create(name, wide, true); }
OsHandle CreateNew(const char* name, const WideChar* wide) { return Create(name, wide, false); }

bool Read(OsHandle h, void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  OpenFile* f = Handle(h);
  if (f == nullptr) return false;
  const std::vector<uint8_t>& data = f->node->data;
  // At or past the end the read succeeds with *done left at 0; that is how a caller sees the end
  // of the file.
  if (f->position >= data.size()) return true;
  const uint64_t left = data.size() - f->position;
  const uint32_t n = left < count ? uint32_t(left) : count;
  std::memcpy(buffer, data.data() + f->position, n);
  f->position += n;
  *done = n;
  return true;
}

// Files beyond this are refused as a full disk would refuse them: an extraction in memory must
// not grow the process without bound.
constexpr uint64_t kLargestFile = uint64_t(64) << 20;

bool Write(OsHandle h, const void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  OpenFile* f = Handle(h);
  if (f == nullptr) return false;
  if (!f->writable) {
    errno = EBADF;
    return false;
  }
  std::vector<uint8_t>& data = f->node->data;
  // Tested before anything changes, so a refused write leaves both data and position as they were;
  // there are no partial writes. Seek keeps positions within INT64_MAX, so the unsigned sum cannot
  // wrap.
  if (f->position + count > kLargestFile) {
    errno = ENOSPC;
    return false;
  }
  // A position past the end, left by a seek, is bridged here: the resize fills the gap with zeros.
  if (data.size() < f->position + count) data.resize(size_t(f->position + count));
  if (count != 0) std::memcpy(data.data() + f->position, buffer, count);
  f->position += count;
  *done = count;
  return true;
}

bool Seek(OsHandle h, int64_t offset, SeekOrigin origin, uint64_t* position) {
  OpenFile* f = Handle(h);
  if (f == nullptr) return false;
  const int64_t base = origin == SeekOrigin::Begin     ? 0
                       : origin == SeekOrigin::Current ? int64_t(f->position)
                                                       : int64_t(f->node->data.size());
  // Refuses a result below zero (position 10 with offset -11) and one above INT64_MAX. The second
  // test subtracts rather than adds, as the signed sum itself would overflow. Going past the end
  // is allowed and does not change the file's size.
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
    errno = EINVAL;
    return false;
  }
  f->position = uint64_t(base + offset);
  if (position != nullptr) *position = f->position;
  return true;
}

// Sets the size to the handle's current position, so callers seek first. A position past the end
// grows the file with zeros, which is why the size limit applies here too.
bool Truncate(OsHandle h) {
  OpenFile* f = Handle(h);
  if (f == nullptr) return false;
  if (!f->writable || f->position > kLargestFile) {
    errno = f->writable ? ENOSPC : EBADF;
    return false;
  }
  f->node->data.resize(size_t(f->position));
  return true;
}

bool Close(OsHandle h) {
  if (Handle(h) == nullptr) return false;
  // Only empties the slot; erasing it would shift the numbers of the handles after it.
  Handles()[size_t(h) - 1].reset();
  return true;
}

bool IsDevice(OsHandle) { return false; }

// Times are not stored; the call only checks that the handle is open.
bool SetTimes(OsHandle h, const FileTime64*, const FileTime64*, const FileTime64*) { return Handle(h) != nullptr; }

// Filled by position, so the order here must follow the members of OsFileOps.
constexpr OsFileOps kMemoryOps = {OpenExisting, CreateAlways, Read,     Write,    Seek,
                                  Truncate,     Close,        IsDevice, SetTimes, CreateNew};

}  // namespace

void MemoryFilesPut(const char* name, const uint8_t* data, size_t size) {
  std::string key;
  if (!Key(name, nullptr, key)) return;
  // Starts at index 1 so that a leading '/' does not produce an empty folder name: "/a/b/c" makes
  // "/a" and "/a/b".
  for (size_t slash = key.find('/', 1); slash != std::string::npos; slash = key.find('/', slash + 1)) {
    std::shared_ptr<Node>& folder = Files()[key.substr(0, slash)];
    if (folder == nullptr) folder = std::make_shared<Node>();
    folder->folder = true;
  }
  auto node = std::make_shared<Node>();
  node->data.assign(data, data + size);
  Files()[key] = node;
}

void MemoryFilesClear() {
  Files().clear();
  // The handles stay open under their numbers, each on an empty node outside the map, which also
  // releases the old contents.
  for (auto& h : Handles())
    if (h != nullptr) h->node = std::make_shared<Node>();
}

size_t MemoryFilesCount() { return Files().size(); }

// ---- OsFile

const OsFileOps& DefaultOsFileOps() { return kMemoryOps; }
uint32_t OsLastError() { return static_cast<uint32_t>(errno); }
void OsSetLastError(uint32_t value) { errno = static_cast<int>(value); }
uint32_t OsNameTooLongError() { return ENAMETOOLONG; }
uint32_t OsLinkInPathError() { return ELOOP; }

// ---- FileSystem

int BackendNtVersion() { return 10; }

uint32_t GetAttributes(const char* name, const WideChar* wide) {
  std::string key;
  if (!Key(name, wide, key)) return kInvalidAttributes;
  std::shared_ptr<Node> node = Find(key);
  if (node == nullptr) {
    errno = ENOENT;
    return kInvalidAttributes;
  }
  return node->folder ? kAttrDirectory : kAttrNormal;
}

// Attributes are not stored: any existing name succeeds, and GetAttributes goes on reporting just
// folder or normal.
bool SetAttributes(const char* name, const WideChar* wide, uint32_t) {
  return GetAttributes(name, wide) != kInvalidAttributes;
}

bool PathHasLinkedFolder(const char*, const WideChar*, int) { return false; }

bool DeletePath(const char* name, const WideChar* wide) {
  std::string key;
  if (!Key(name, wide, key)) return false;
  std::shared_ptr<Node> node = Find(key);
  if (node == nullptr || node->folder) {
    errno = node == nullptr ? ENOENT : EISDIR;
    return false;
  }
  // Only the name goes; handles open on the file can still use it.
  Files().erase(key);
  return true;
}

// An unusable name is also answered with kFolderParentMissing. A name already taken fails with
// EEXIST, even when it is a folder.
int OsCreateFolder(const char* name, const WideChar* wide) {
  std::string key;
  if (!Key(name, wide, key) || !ParentExists(key)) return kFolderParentMissing;
  if (Find(key) != nullptr) {
    errno = EEXIST;
    return kFolderFailed;
  }
  auto node = std::make_shared<Node>();
  node->folder = true;
  Files()[key] = node;
  return kFolderCreated;
}

bool RemoveFolder(const char* name, const WideChar* wide) {
  std::string key;
  if (!Key(name, wide, key)) return false;
  std::shared_ptr<Node> node = Find(key);
  if (node == nullptr || !node->folder) {
    errno = node == nullptr ? ENOENT : ENOTDIR;
    return false;
  }
  const auto next = Files().upper_bound(key);
  if (next != Files().end() && next->first.compare(0, key.size() + 1, key + "/") == 0) {
    errno = ENOTEMPTY;
    return false;
  }
  Files().erase(key);
  return true;
}

namespace {

bool Rename(const char* from, const WideChar* fromWide, const char* to, const WideChar* toWide, bool replace) {
  std::string a, b;
  if (!Key(from, fromWide, a) || !Key(to, toWide, b)) return false;
  std::shared_ptr<Node> node = Find(a);
  if (node == nullptr || !ParentExists(b)) {
    errno = ENOENT;
    return false;
  }
  // Only a file may replace a file; with a folder on either side an existing target is refused.
  if (std::shared_ptr<Node> old = Find(b); old != nullptr && (!replace || old->folder || node->folder)) {
    errno = EEXIST;
    return false;
  }
  // A folder takes what it holds along.
  std::vector<std::pair<std::string, std::shared_ptr<Node>>> moved;
  // Collected and erased first, inserted afterwards, so that the walk does not meet keys it has
  // just made.
  for (auto it = Files().lower_bound(a); it != Files().end() && it->first.compare(0, a.size(), a) == 0;) {
    // Sharing the prefix is not enough: renaming "a" to "c" turns "a/x" into "c/x" but must leave
    // "ab" alone.
    if (it->first.size() == a.size() || it->first[a.size()] == '/') {
      moved.emplace_back(b + it->first.substr(a.size()), it->second);
      it = Files().erase(it);
    } else {
      ++it;
    }
  }
  for (auto& m : moved) Files()[m.first] = m.second;
  return true;
}

}  // namespace

bool MovePath(const char* from, const char* to) { return Rename(from, nullptr, to, nullptr, false); }

bool ReplacePath(const char* from, const WideChar* fromWide, const char* to, const WideChar* toWide) {
  return Rename(from, fromWide, to, toWide, true);
}

void GetCurrentFolder(char* out, int capacity) {
  if (capacity <= 0) return;
  CopyText(out, "/mem", capacity);
}

bool SetCurrentFolder(const char* name) { return GetAttributes(name, nullptr) == kAttrDirectory; }

void GetTempFolder(char* out, int capacity) {
  if (capacity <= 0) return;
  CopyText(out, "/tmp/", capacity);
}

void OsSetFolderTimes(const char*, const FileTime64*, const FileTime64*, const FileTime64*) {}

// ---- FindFile

struct OsFindState {
  std::string folder;  // the pattern's folder part as a key prefix ("" for the current folder)
  std::string mask;
  std::string last;  // the key of the entry returned last
};

namespace {

// Resumes from the last key returned, not from a stored iterator, so files may be deleted or
// created between two calls without breaking the search.
bool NextMatch(OsFindState* state, OsFindEntry& entry, bool first) {
  auto& files = Files();
  auto it = first ? files.lower_bound(state->folder) : files.upper_bound(state->last);
  for (; it != files.end(); ++it) {
    const std::string& key = it->first;
    // Keys are sorted, so the first one without the prefix ends the folder.
    if (key.compare(0, state->folder.size(), state->folder) != 0) break;
    const std::string name = key.substr(state->folder.size());
    // Skips the folder's own key, anything deeper than its direct children, and names that would
    // not fit the entry's buffer with their terminator.
    if (name.empty() || name.find('/') != std::string::npos || name.size() >= size_t(kNameBufferSize)) continue;
    if (!WildcardMatch(state->mask.c_str(), name.c_str(), false)) continue;
    std::memcpy(entry.name, name.c_str(), name.size() + 1);
    // A name that is not valid UTF-8 is still returned, with an empty wide name.
    if (!Utf8ToWideStrict(entry.name, entry.wideName, kNameBufferSize)) entry.wideName[0] = 0;
    entry.shortName[0] = 0;
    entry.size = it->second->folder ? 0 : it->second->data.size();
    entry.attributes = it->second->folder ? kAttrDirectory : kAttrNormal;
    entry.creationTime = entry.lastAccessTime = entry.lastWriteTime = FileTime64{};
    state->last = key;
    return true;
  }
  return false;
}

}  // namespace

// Returns the first match along with a state that the caller must give to OsFindClose. When
// nothing matches the state is freed here and null returned.
OsFindState* OsFindFirstNarrow(const char* pattern, OsFindEntry& entry) {
  if (pattern == nullptr || pattern[0] == 0) return nullptr;
  auto* state = new OsFindState;
  const char* namePart = NamePartOf(pattern);
  std::string folder(pattern, size_t(namePart - pattern));
  state->mask = namePart;
  if (!folder.empty()) {
    std::string key;
    if (!Key(folder.c_str(), nullptr, key)) {
      delete state;
      return nullptr;
    }
    // The closing '/' keeps a search in "dir" out of "dir2"; the root already ends in one.
    state->folder = key == "/" ? key : key + "/";
  }
  if (state->mask.empty() || !NextMatch(state, entry, true)) {
    delete state;
    return nullptr;
  }
  return state;
}

bool OsFindNextNarrow(OsFindState* state, OsFindEntry& entry) { return NextMatch(state, entry, false); }

// Searches by the UTF-8 form, as the keys are UTF-8; each entry carries both names, so the later
// calls are the same for either form.
OsFindState* OsFindFirstWide(const WideChar* pattern, OsFindEntry& entry) {
  char narrow[kNameBufferSize * 4];
  if (!WideToUtf8(pattern, narrow, sizeof narrow)) return nullptr;
  return OsFindFirstNarrow(narrow, entry);
}

bool OsFindNextWide(OsFindState* state, OsFindEntry& entry) { return NextMatch(state, entry, false); }

void OsFindClose(OsFindState* state) { delete state; }
