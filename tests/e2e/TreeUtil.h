// Building file trees with chosen contents, times and permissions, and comparing two trees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& rel) const { return path_ / fs::u8path(rel); }

private:
  fs::path path_;
};

void WriteFile(const fs::path& p, const std::string& content);
std::string ReadFile(const fs::path& p);
std::string RandomBytes(size_t n, uint32_t seed);
// Modification time with nanoseconds (seconds since 1970 UTC).
void SetTime(const fs::path& p, int64_t seconds, uint32_t nanoseconds);
void MakeReadOnly(const fs::path& p);

// Empty when both trees hold the same folders and files with the same bytes, modification
// times (to 100 ns) and write permission; otherwise the first differences.
std::string CompareTrees(const fs::path& a, const fs::path& b);

// Files and folders below `root`, relative, sorted.
std::vector<std::string> ListTree(const fs::path& root);

// A stand-in for the installer module, `size` bytes long (at least 512): the headers of a 32-bit
// x86 Windows program and the module's message texts, which is what --sfx checks, filled up with
// `fill`. A real module would make every test's input large.
std::string FakeModule(size_t size, char fill = 'm');

// `image` with the checksum of its PE optional header zeroed: qorpack stamps the checksum of the
// whole installer into its copy of the module, so only the rest of the module stays as it was.
std::string WithoutPeChecksum(std::string image);

struct RunResult {
  int code = -1;
  std::string out;  // standard output and standard error together
};
// Runs a shell command line with standard input from /dev/null.
RunResult RunCommand(const std::string& commandLine);
std::string Quote(const fs::path& p);
