// Extracting a stored archive is a copy with a CRC on the way, so cp of the same bytes is the
// peer: both read from the page cache and write into the same folder, best of five runs each.
//
//   bench_extract [work-folder] [megabytes]     (defaults: ./bench-extract-work, 200)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

double TimeCommand(const std::string& cmd) {
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const auto end = std::chrono::steady_clock::now();
  if (rc != 0) {
    std::fprintf(stderr, "failed (%d): %s\n", rc, cmd.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

// A few large files and a folder of middle-sized ones, incompressible.
uint64_t MakeData(const fs::path& root, uint64_t megabytes) {
  std::mt19937_64 rng(42);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  uint64_t written = 0;
  auto fill = [&](const fs::path& p, uint64_t mib) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    for (uint64_t i = 0; i < mib; i++) {
      for (auto& w : block) w = rng();
      out.write(reinterpret_cast<const char*>(block.data()), long(block.size() * 8));
    }
    written += mib << 20;
  };
  const uint64_t big = megabytes * 3 / 4;
  fill(root / "big-1.bin", big / 2);
  fill(root / "big-2.bin", big - big / 2);
  for (uint64_t i = 0; written < (megabytes << 20); i++) fill(root / "parts" / ("p" + std::to_string(i)), 1);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work = fs::absolute(argc > 1 ? argv[1] : "bench-extract-work");
  const uint64_t megabytes = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200;
  const std::string qorpack = QORPACK_BINARY;
  fs::remove_all(work);
  const fs::path src = work / "src", archive = work / "data.qor", out = work / "out";
  const uint64_t bytes = MakeData(src, megabytes);
  if (std::system((Quote(qorpack) + " create --quiet --method store " + Quote(archive) + " -C " +
                   Quote(src) + " .").c_str()) != 0)
    return 1;

  double bestQor = 1e9, bestCp = 1e9;
  for (int run = 0; run < 5; run++) {
    fs::remove_all(out);
    bestCp = std::min(bestCp, TimeCommand("cp -r " + Quote(src) + " " + Quote(out)));
    fs::remove_all(out);
    bestQor = std::min(bestQor, TimeCommand(Quote(qorpack) + " extract --quiet " + Quote(archive) +
                                            " -C " + Quote(out) + " >/dev/null"));
  }
  const double mb = double(bytes) / (1 << 20);
  std::printf("data: %.0f MiB\n", mb);
  std::printf("cp -r:           %7.3f s  %8.1f MiB/s\n", bestCp, mb / bestCp);
  std::printf("qorpack extract: %7.3f s  %8.1f MiB/s\n", bestQor, mb / bestQor);
  std::printf("ratio (qorpack / cp throughput): %.2f  (goal: at least 0.70)\n", bestCp / bestQor);
  fs::remove_all(work);
  return 0;
}
