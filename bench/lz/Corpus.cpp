/*
 * Collects benchmark input from the host's own directories. Each corpus is gathered by listing
 * candidate files, filtering them, sorting the paths and joining their contents until the size
 * limit is reached. The result is built once, on first use, and held for the life of the process,
 * so callers may keep references into it.
 */
#include "Corpus.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Needs into.size() to be at most limit, or the subtraction would wrap; Gather keeps to this by
// stopping once the limit is reached. With 10 bytes held and a limit of 16, a file of 9 bytes is
// cut to 6.
void Append(std::vector<uint8_t>& into, const fs::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (into.size() + b.size() > limit) b.resize(limit - into.size());
  into.insert(into.end(), b.begin(), b.end());
}

template <typename Keep>
std::vector<uint8_t> Gather(const std::vector<fs::path>& roots, size_t limit, Keep keep, bool recursive) {
  std::vector<fs::path> files;
  for (const fs::path& root : roots) {
    std::error_code ec;
    if (!fs::exists(root, ec)) continue;
    auto add = [&](const fs::directory_entry& e) {
      std::error_code fe;
      // is_regular_file follows links, so links need their own test; otherwise a file could enter
      // the corpus once by its own name and again through each link.
      if (e.is_regular_file(fe) && !e.is_symlink(fe) && keep(e)) files.push_back(e.path());
    };
    if (recursive) {
      for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec)) add(e);
    } else {
      for (const auto& e : fs::directory_iterator(root, ec)) add(e);
    }
  }
  // Directory iteration has no defined order, and the order decides both the byte sequence and
  // which files fall within the limit.
  std::sort(files.begin(), files.end());
  std::vector<uint8_t> bytes;
  for (const fs::path& p : files) {
    if (bytes.size() >= limit) break;
    Append(bytes, p, limit);
  }
  return bytes;
}

bool IsElf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // Zeroed so that a file shorter than four bytes, or one that cannot be opened, compares as no
  // match.
  char magic[4] = {};
  in.read(magic, 4);
  return magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

}  // namespace

// The variable counts MiB: unset gives 24 << 20 = 25165824 bytes. Text that is not a number reads
// as 0, which leaves every corpus empty and so dropped from the list.
size_t CorpusLimit() {
  const char* env = std::getenv("QOR_LZ_CORPUS_MB");
  return size_t(env ? std::atoi(env) : 24) << 20;
}

const std::vector<Corpus>& Corpora() {
  static const std::vector<Corpus> corpora = [] {
    const size_t limit = CorpusLimit();
    std::vector<Corpus> c;
    c.push_back({"source", Gather({"/usr/include"}, limit,
                                  [](const fs::directory_entry& e) {
                                    auto ext = e.path().extension();
                                    return ext == ".h" || ext == ".hpp" || ext == ".c" || ext == ".cc";
                                  },
                                  true)});
    c.push_back({"text", Gather({"/usr/share/common-licenses", "/usr/share/doc"}, limit,
                                [](const fs::directory_entry& e) {
                                  auto name = e.path().filename().string();
                                  auto ext = e.path().extension();
                                  return name == "copyright" || ext == ".txt" || ext == ".md" ||
                                         e.path().parent_path().filename() == "common-licenses";
                                },
                                true)});
    c.push_back({"exe", Gather({"/usr/bin"}, limit, [](const fs::directory_entry& e) { return IsElf(e.path()); }, false)});
    // A host may lack some of these directories. Dropping empty corpora spares users of the list a
    // zero-length input, but it also means an index does not always name the same corpus.
    c.erase(std::remove_if(c.begin(), c.end(), [](const Corpus& x) { return x.bytes.empty(); }), c.end());
    return c;
  }();
  return corpora;
}
