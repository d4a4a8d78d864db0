/*
 * Gives the end-to-end tests their file trees, command runs and comparisons, on top of POSIX
 * calls. A test makes a scratch folder, fills it with files of known content, time and permission,
 * runs a shell command on quoted paths and then lists or compares the trees. The scratch folder
 * goes away with its object, so that object must outlive every use of its paths.
 */
#include "TreeUtil.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

ScratchDir::ScratchDir() {
  // mkdtemp replaces the six X in place, so the template has to be a writable string and path_ is
  // taken from the result.
  std::string templ = (fs::temp_directory_path() / "qor-e2e-XXXXXX").string();
  char* made = mkdtemp(templ.data());
  if (!made) std::abort();
  path_ = made;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Read-only files and folders made by the tests must become removable first.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng());
  return s;
}

void SetTime(const fs::path& p, int64_t seconds, uint32_t nanoseconds) {
  // Access and modification time get the same value, and a symbolic link is stamped itself instead
  // of its target.
  timespec times[2] = {{time_t(seconds), long(nanoseconds)}, {time_t(seconds), long(nanoseconds)}};
  utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void MakeReadOnly(const fs::path& p) {
  fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

std::vector<std::string> ListTree(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.push_back(fs::relative(e.path(), root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string CompareTrees(const fs::path& a, const fs::path& b) {
  const auto la = ListTree(a), lb = ListTree(b);
  if (la != lb) {
    std::string d = "different entries:";
    for (const auto& x : la)
      if (!std::binary_search(lb.begin(), lb.end(), x)) d += " -" + x;
    for (const auto& x : lb)
      if (!std::binary_search(la.begin(), la.end(), x)) d += " +" + x;
    return d;
  }
  std::string diffs;
  for (const auto& rel : la) {
    struct stat sa{}, sb{};
    lstat((a / rel).c_str(), &sa);
    lstat((b / rel).c_str(), &sb);
    if (S_ISDIR(sa.st_mode) != S_ISDIR(sb.st_mode)) diffs += rel + ": type; ";
    if (S_ISREG(sa.st_mode) && ReadFile(a / rel) != ReadFile(b / rel)) diffs += rel + ": content; ";
    // Times are compared in 100 ns ticks: 123456789 ns become 1234567, the last two digits being
    // dropped.
    const int64_t ta = int64_t(sa.st_mtim.tv_sec) * 10000000 + sa.st_mtim.tv_nsec / 100;
    const int64_t tb = int64_t(sb.st_mtim.tv_sec) * 10000000 + sb.st_mtim.tv_nsec / 100;
    if (ta != tb) diffs += rel + ": time " + std::to_string(ta) + " vs " + std::to_string(tb) + "; ";
    if ((sa.st_mode & S_IWUSR) != (sb.st_mode & S_IWUSR)) diffs += rel + ": write permission; ";
    if (diffs.size() > 2000) break;
  }
  return diffs;
}

RunResult RunCommand(const std::string& commandLine) {
  RunResult r;
  // In a line such as cd X && Y the redirections bind to Y alone, because the shell applies them
  // to the last command.
  const std::string full = commandLine + " </dev/null 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  // A command ended by a signal has no exit code and reports -1, as does a failed popen.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quote(const fs::path& p) {
  std::string s = "'";
  for (char c : p.string()) {
    // A quote closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
    if (c == '\'') s += "'\\''";
    else s += c;
  }
  return s + "'";
}

std::string FakeModule(size_t size, char fill) {
  std::string m(size, fill);
  auto put16 = [&](size_t at, unsigned v) {
    m[at] = char(v & 0xFF);
    m[at + 1] = char(v >> 8);
  };
  m[0] = 'M';
  m[1] = 'Z';
  // The two halves of a little-endian offset at 0x3C point to the PE signature at 0x40.
  put16(0x3C, 0x40);
  put16(0x3E, 0);
  m.replace(0x40, 4, std::string("PE\0\0", 4));
  put16(0x44, 0x014C);      // i386
  put16(0x44 + 18, 0x0102);  // an executable image, 32-bit
  put16(0x58, 0x010B);      // PE32 optional header
  const std::string texts = std::string("Extracting %s") + '\0' + "The required volume is absent" + '\0' +
                            "Next volume" + '\0';
  m.replace(0x100, texts.size(), texts);
  return m;
}

std::string WithoutPeChecksum(std::string image) {
  if (image.size() < 0x40) return image;
  // Each byte goes through uint8_t because a signed char would spread its sign bit over the
  // offset. With the signature at 0x40 the checksum lands at 64 + 24 + 64 = 152.
  const size_t pe = uint8_t(image[0x3C]) | uint8_t(image[0x3D]) << 8 | uint8_t(image[0x3E]) << 16 | size_t(uint8_t(image[0x3F])) << 24;
  const size_t checksum = pe + 24 + 64;  // signature, file header, then the optional header's field
  if (checksum + 4 <= image.size()) image.replace(checksum, 4, 4, '\0');
  return image;
}
