// Compressed size and speed of the PPM model on text, with xz -6 on the same bytes as the peer.
// The corpus is the system's license texts (QOR_BENCH_TEXT names another file); the counters
// "ratio" (packed / original) and "bpc" (bits per character) carry the size comparison.
#include <benchmark/benchmark.h>
#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/lib/ppm/PpmModelEncoder.h"
#include "unpack/PpmModel.h"

// The benchmark runs without the shell and the platform layer.
void* MemAlloc(size_t size) { return std::malloc(size != 0 ? size : 1); }
void MemFree(void* block) { std::free(block); }
// Large blocks come from the same heap as small ones, which is why MemFreeLarge can ignore the
// size it is given.
void* MemAllocLarge(size_t size) { return MemAlloc(size); }
void MemFreeLarge(void* block, size_t) { MemFree(block); }
void ReportOutOfMemory() { std::abort(); }

namespace {

// A file that cannot be opened gives an empty vector, since the iterator over an unopened stream
// equals the end iterator at once.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Built on the first call and kept for the whole run, so the PPM and xz benchmarks work on
// identical bytes. Callers fetch it before their timed loops, which keeps file reading out of the
// results.
const std::vector<uint8_t>& Corpus() {
  static const std::vector<uint8_t> corpus = [] {
    std::vector<uint8_t> text;
    if (const char* name = std::getenv("QOR_BENCH_TEXT")) return ReadFile(name);
    // With an error code passed in, a missing directory gives an empty range instead of an
    // exception.
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/common-licenses", ec))
      if (e.is_regular_file()) files.push_back(e.path());
    // Directory order is unspecified. Sorting fixes the order of concatenation, on which the
    // compressed size depends.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      std::vector<uint8_t> part = ReadFile(f);
      text.insert(text.end(), part.begin(), part.end());
    }
    if (text.empty()) std::fputs("no corpus: set QOR_BENCH_TEXT\n", stderr);
    return text;
  }();
  return corpus;
}

void SetSizeCounters(benchmark::State& state, size_t in, size_t out) {
  // Throughput counts original bytes, for decoding as well, so encode and decode speeds share one
  // scale.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in));
  state.counters["ratio"] = double(out) / double(in);
  // One byte counts as one character: 1000 bytes packed into 250 give a ratio of 0.25 and 2.0 bits
  // per character.
  state.counters["bpc"] = 8.0 * double(out) / double(in);
  state.counters["packed"] = double(out);
}

std::vector<uint8_t> PpmCompress(const std::vector<uint8_t>& data, int order, uint32_t mb) {
  PpmModelEncoder encoder;
  std::vector<uint8_t> out;
  encoder.StartBlock(out, true, order, mb);
  for (uint8_t b : data) encoder.EncodeByte(b, out);
  // Flush must follow the last byte and precede any use of the size, so that what it appends is
  // counted.
  encoder.Flush(out);
  return out;
}

// Feeds packed bytes to the decoder from memory. It keeps a reference, so the vector must outlive
// it.
class Source final : public PpmByteSource {
public:
  explicit Source(const std::vector<uint8_t>& d) : d(d) {}
  // Past the end it supplies zeros and leaves pos at the size, so reading ahead stays within the
  // vector.
  uint8_t ReadPackedByte() override { return pos < d.size() ? d[pos++] : 0; }
  const std::vector<uint8_t>& d;
  size_t pos = 0;
};

void BM_PpmEncode(benchmark::State& state) {
  const auto& text = Corpus();
  size_t packed = 0;
  for (auto _ : state) packed = PpmCompress(text, int(state.range(0)), uint32_t(state.range(1))).size();
  SetSizeCounters(state, text.size(), packed);
}

void BM_PpmDecode(benchmark::State& state) {
  const auto& text = Corpus();
  // Packed once, outside the timed loop, with the same two arguments as the encoder benchmark.
  std::vector<uint8_t> packed = PpmCompress(text, int(state.range(0)), uint32_t(state.range(1)));
  for (auto _ : state) {
    // Each pass needs a new source, because pos only moves forward. Model construction is
    // therefore timed too.
    Source source(packed);
    PpmModel model(source);
    uint8_t escape = 2;
    model.StartPpmBlock(escape);
    uint32_t sum = 0;
    // The decode count comes from the original text. Summing gives every decoded byte a use, and
    // unsigned wraparound is harmless.
    for (size_t i = 0; i < text.size(); i++) sum += uint32_t(model.DecodeByte());
    benchmark::DoNotOptimize(sum);
  }
  SetSizeCounters(state, text.size(), packed.size());
}

void BM_Xz6Encode(benchmark::State& state) {
  const auto& text = Corpus();
  // The bound covers the worst case for a single-call encode, so incompressible input fits as
  // well.
  std::vector<uint8_t> out(lzma_stream_buffer_bound(text.size()));
  size_t packed = 0;
  for (auto _ : state) {
    // The encoder writes from this position and advances it. Without the reset, a second pass
    // would append after the first.
    packed = 0;
    lzma_easy_buffer_encode(6, LZMA_CHECK_CRC32, nullptr, text.data(), text.size(), out.data(),
                            &packed, out.size());
  }
  SetSizeCounters(state, text.size(), packed);
}

void BM_Xz6Decode(benchmark::State& state) {
  const auto& text = Corpus();
  std::vector<uint8_t> packed(lzma_stream_buffer_bound(text.size()));
  size_t packedSize = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC32, nullptr, text.data(), text.size(), packed.data(),
                          &packedSize, packed.size());
  std::vector<uint8_t> out(text.size());
  for (auto _ : state) {
    // The decoder takes the limit and both positions by pointer and updates the positions, so they
    // start afresh on each pass. The maximum value means no memory limit.
    uint64_t limit = UINT64_MAX;
    size_t inPos = 0;
    size_t outPos = 0;
    lzma_stream_buffer_decode(&limit, 0, nullptr, packed.data(), &inPos, packedSize, out.data(),
                              &outPos, out.size());
    benchmark::DoNotOptimize(out.data());
  }
  SetSizeCounters(state, text.size(), packedSize);
}

}  // namespace

// Each pair is the model order, then the memory argument. The pairs 6/16 and 16/64 recur in the
// decoder's list, so those rows can be matched.
BENCHMARK(BM_PpmEncode)->Args({4, 16})->Args({6, 16})->Args({8, 32})->Args({16, 64})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PpmDecode)->Args({6, 16})->Args({16, 64})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xz6Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xz6Decode)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
