// Archives whose entries another writer coded in PPM blocks, read in place: every one must test
// clean, and every extracted entry must match the published SHA-256 digest and size. qorpack
// itself does the work, as a user would run it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Sha256.h"
#include "tests/support/SharedData.h"

namespace fs = std::filesystem;

namespace {

const fs::path kVectors = QOR_PPM_VECTORS_DIR;
const std::string kQorpack = QORPACK_BINARY;

// Wraps a path in single quotes so the shell takes it literally. A quote inside closes the string,
// adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const fs::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Gives the exit code, or -1 when the command did not exit normally, such as after a signal, so a
// crash can't pass for the 0 the tests expect.
int RunQuiet(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Expected {
  std::string digest;
  uintmax_t size;
};

std::string DigestOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  Sha256 sha;
  char buf[1 << 16];
  // The last, short read fails but still delivers bytes, so gcount() keeps the loop going for
  // them; the read after it delivers none and ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0)
    sha.update(reinterpret_cast<const uint8_t*>(buf), size_t(in.gcount()));
  return sha.hexDigest();
}

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Two blocks of padding: the message ends 8 bytes short of a block boundary.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}};
  // Checks the hash helper on its own, so that a digest mismatch in the archive test points to the
  // extraction. The million bytes fill exactly 15625 blocks of 64, leaving the padding a block to
  // itself.
  for (const Case& c : kCases) {
    Sha256 sha;
    sha.update(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
    EXPECT_EQ(sha.hexDigest(), c.digest) << c.text.size();
  }
}

TEST(PpmVectors, EveryArchiveExtractsToThePublishedDigests) {
  QOR_NEED_SHARED_DATA(fs::is_directory(kVectors), kVectors);
  std::ifstream sums(kVectors / "SHA256SUMS");
  ASSERT_TRUE(sums) << "no SHA256SUMS in " << kVectors;

  // archive name -> entry -> digest and size
  std::map<std::string, std::map<std::string, Expected>> expected;
  std::string line;
  while (std::getline(sums, line)) {
    std::istringstream s(line);
    std::string digest, path;
    uintmax_t size = 0;
    // Lines without a digest, a path and a numeric size are skipped. Fields end at white space, so
    // a listed path can't contain blanks.
    if (!(s >> digest >> path >> size)) continue;
    size_t slash = path.find('/');
    ASSERT_NE(slash, std::string::npos) << line;
    // Only the first slash splits: a/dir/f.txt is entry dir/f.txt of archive a.
    expected[path.substr(0, slash)][path.substr(slash + 1)] = {digest, size};
  }

  std::vector<fs::path> archives;
  for (const auto& e : fs::directory_iterator(kVectors))
    if (e.path().extension() == ".qor") archives.push_back(e.path());
  // Directory order is unspecified; sorting keeps the order of failures stable between runs.
  std::sort(archives.begin(), archives.end());
  // Without this, a directory holding no archives would pass with nothing checked.
  ASSERT_FALSE(archives.empty());

  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path scratch = fs::temp_directory_path() / ("qor-ppm-vectors-" + std::to_string(getpid()));
  for (const fs::path& archive : archives) {
    const std::string name = archive.stem().string();
    SCOPED_TRACE(name);
    auto listed = expected.find(name);
    ASSERT_NE(listed, expected.end()) << "archive without digests";

    EXPECT_EQ(RunQuiet(Quote(kQorpack) + " test -q " + Quote(archive)), 0);

    // Starts each archive from an empty folder; files left by the previous one would otherwise
    // count as extracted here.
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    EXPECT_EQ(RunQuiet(Quote(kQorpack) + " x -q -C " + Quote(scratch) + " " + Quote(archive)), 0);
    std::map<std::string, Expected> found;
    // Keys are relative paths with forward slashes, the form the entries have in the sums file.
    for (const auto& e : fs::recursive_directory_iterator(scratch))
      if (e.is_regular_file())
        found[fs::relative(e.path(), scratch).generic_string()] = {DigestOf(e.path()), e.file_size()};
    // The comparison runs both ways: this loop catches missing or altered entries, the one after
    // it files that no digest covers.
    for (const auto& [entry, want] : listed->second) {
      auto got = found.find(entry);
      if (got == found.end()) {
        ADD_FAILURE() << entry << " was not extracted";
        continue;
      }
      EXPECT_EQ(got->second.size, want.size) << entry;
      EXPECT_EQ(got->second.digest, want.digest) << entry;
    }
    for (const auto& [entry, got] : found)
      EXPECT_TRUE(listed->second.count(entry)) << entry << " is extracted but has no digest";
  }
  fs::remove_all(scratch);
}

}  // namespace
