// Our CRC-32 against zlib's on the same buffers. Both compute the same standard value; zlib
// applies the pre- and post-complement inside, which costs nothing measurable.
#include "crypt/Crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(1 << 20);
    std::mt19937 rng(1);
    for (auto& b : d) b = uint8_t(rng());
    return d;
  }();
  return data;
}

void BM_QorCrc32(benchmark::State& state) {
  const auto& data = Buffer();
  const size_t size = size_t(state.range(0));
  uint32_t crc = 0;
  for (auto _ : state) {
    crc = ~Crc32Update(0xFFFFFFFFu, data.data(), size);
    benchmark::DoNotOptimize(crc);
  }
  if (crc != uint32_t(crc32(0, data.data(), uInt(size)))) state.SkipWithError("results differ from zlib");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// The portable path alone, as on a processor without carry-less multiply.
void BM_QorCrc32Tables(benchmark::State& state) {
  const auto& data = Buffer();
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    uint32_t crc = Crc32UpdateByTable(0xFFFFFFFFu, data.data(), size);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_ZlibCrc32(benchmark::State& state) {
  const auto& data = Buffer();
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    uLong crc = crc32(0, data.data(), uInt(size));
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

}  // namespace

BENCHMARK(BM_QorCrc32)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_QorCrc32Tables)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK_MAIN();
