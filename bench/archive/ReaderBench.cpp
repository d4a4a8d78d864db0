// Header walk of an archive with many small entries (what "list" and every extraction do per
// entry), compared with a plain sequential read of the same file through the same file object.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/ArchiveReader.h"
#include "tools/lib/archive/BlockEncoding.h"
#include "crypt/Crc32.h"
#include "file/DiskFile.h"

namespace {

// Both benchmarks report this count as the items of one pass, so their rates can be compared
// directly.
constexpr int kEntries = 20000;

// Writes the archive on the first call and returns the same path afterwards. The process id in the
// name keeps runs that overlap from sharing a file.
const std::string& ArchivePath() {
  static const std::string path = [] {
    std::string p = std::filesystem::temp_directory_path() / ("qor_bench_walk_" + std::to_string(getpid()) + ".qor");
    std::vector<uint8_t> bytes(kArchiveMarker, kArchiveMarker + kArchiveMarkerSize);
    const auto arc = EncodeArchiveHeader(0);
    bytes.insert(bytes.end(), arc.begin(), arc.end());
    for (int i = 0; i < kEntries; ++i) {
      EntryHeaderFields f;
      const std::string name = "folder\\sub\\file" + std::to_string(i) + ".txt";
      const std::string data = "content " + std::to_string(i);
      f.name.assign(name.begin(), name.end());
      // Stored data: both sizes are equal, from 9 bytes for "content 0" to 13 for "content 19999",
      // and exactly that many bytes must follow the header for the walk to reach the next one.
      f.packedSize = f.unpackedSize = data.size();
      // Crc32Update works on the bare register, so the all-ones start and the final complement are
      // applied here.
      f.dataCrc = ~Crc32Update(0xFFFFFFFFu, data.data(), data.size());
      std::vector<uint8_t> h;
      EncodeEntryHeader(f, h);
      bytes.insert(bytes.end(), h.begin(), h.end());
      bytes.insert(bytes.end(), data.begin(), data.end());
    }
    const auto end = EncodeEndBlock(false, false, 0);
    bytes.insert(bytes.end(), end.begin(), end.end());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return p;
  }();
  return path;
}

void BM_WalkHeaders(benchmark::State& state) {
  const std::string& path = ArchivePath();
  for (auto _ : state) {
    // A new reader for each pass starts again at the front of the archive, so opening the file is
    // part of the measured time, as it is in the sequential read below.
    ArchiveReader reader;
    reader.openChecked(path.c_str());
    int files = 0;
    while (reader.readNextBlock() && reader.blockType != kBlockEnd) {
      files += reader.blockType == kBlockFile;
      // Passes over the entry's data, which this walk neither unpacks nor checks.
      reader.seekToNextBlock();
    }
    benchmark::DoNotOptimize(files);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(path)));
}

void BM_PeerSequentialRead(benchmark::State& state) {
  const std::string& path = ArchivePath();
  std::vector<uint8_t> buffer(65536);
  for (auto _ : state) {
    DiskFile f;
    f.open(path.c_str());
    // The loop ends on zero at the end of the file, and equally on a negative result.
    while (f.read(buffer.data(), uint32_t(buffer.size())) > 0) {
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(path)));
}

BENCHMARK(BM_WalkHeaders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerSequentialRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // If a filter selected no benchmark, this call first creates the archive and then removes it.
  std::filesystem::remove(ArchivePath());
  return 0;
}
