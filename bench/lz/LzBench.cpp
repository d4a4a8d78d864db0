// Decode throughput of the module's LZ decoder against zlib's inflate on the same corpora, plus
// the modes run.sh uses for size comparisons and the extraction's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Corpus.h"
#include "tools/lib/lz/LzEncoder.h"
#include "unpack/LzDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends to a vector it does not own, which must outlive the sink.
class VectorSink final : public ByteSink {
public:
  explicit VectorSink(Bytes& into) : bytes(into) {}
  void write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }

private:
  Bytes& bytes;
};

Bytes PackQor(const Bytes& data, int level) {
  LzEncoder encoder(level);
  // QOR_LZ_FILTERS=0 shows what the x86 and delta filters cost the decoder.
  const char* filters = std::getenv("QOR_LZ_FILTERS");
  encoder.setFiltersEnabled(!filters || std::strcmp(filters, "0") != 0);
  Bytes packed;
  VectorSink sink(packed);
  encoder.beginEntry(false, data.size(), "");
  encoder.feed(data.data(), data.size(), sink);
  // The encoder is given the sink here as well, so the packed bytes count as complete only after
  // this call.
  encoder.endEntry(sink);
  return packed;
}

// Raw deflate, so that neither side spends time on a checksum.
Bytes PackZlib(const Bytes& data, int level) {
  // Negative window bits select raw deflate, here with a 32 KB window; inflateInit2 below must be
  // given the same form.
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The bound covers the worst case, so a single deflate call with Z_FINISH can take all the
  // input; total_out then gives the real length.
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Both decoders hand their output to a 64 KB buffer, the way extraction writes it to a file.
constexpr size_t kOutChunk = 1 << 16;

// Feeds the decoder from memory and counts what comes out. start must be called before every
// decode, since it sets the input and rewinds both counters.
class MemoryIo final : public UnpackIo {
public:
  void start(const Bytes* packed) {
    input = packed;
    readAt = 0;
    produced = 0;
  }
  int readPacked(uint8_t* buffer, int count) override {
    // At the end of the input this is 0, which tells the decoder that nothing is left.
    size_t n = std::min(size_t(count), input->size() - readAt);
    std::memcpy(buffer, input->data() + readAt, n);
    readAt += n;
    return int(n);
  }
  void writeUnpacked(const uint8_t* data, size_t count) override {
    produced += count;
    while (count) {
      // The buffer is overwritten by each piece: 150000 bytes are copied as 65536, 65536 and
      // 18928.
      size_t n = std::min(count, kOutChunk);
      std::memcpy(out, data, n);
      data += n;
      count -= n;
    }
    // Makes the compiler treat the copied bytes as observed, so the copies are not removed.
    benchmark::ClobberMemory();
  }
  size_t produced = 0;

private:
  const Bytes* input = nullptr;
  size_t readAt = 0;
  uint8_t out[kOutChunk];
};

struct Prepared {
  Bytes qor;
  Bytes zlib;
};

// Packs a corpus the first time either benchmark asks for it and shares the result with the other.
// Both call this ahead of their timed loops, so packing is never measured. The vector has its full
// size from the start, so returned references stay valid.
const Prepared& PreparedFor(size_t index) {
  static std::vector<Prepared> prepared(Corpora().size());
  Prepared& p = prepared[index];
  if (p.qor.empty()) {
    p.qor = PackQor(Corpora()[index].bytes, 3);
    p.zlib = PackZlib(Corpora()[index].bytes, 6);
  }
  return p;
}

void BM_QorDecode(benchmark::State& state) {
  const Corpus& corpus = Corpora()[state.range(0)];
  const Prepared& p = PreparedFor(state.range(0));
  // Static storage keeps the 64 KB output buffer off the stack.
  static MemoryIo io;
  LzDecoder decoder(io);
  // The window is prepared once, outside the timed loop, and the decoder is reused for every pass;
  // only the input position and the expected size are set again.
  decoder.PrepareWindow();
  for (auto _ : state) {
    io.start(&p.qor);
    decoder.SetExpectedSize(corpus.bytes.size());
    decoder.DecodeEntry(29, false);
  }
  // start clears the counter, so this checks the last pass, and its length only, not the bytes.
  if (io.produced != corpus.bytes.size()) state.SkipWithError("short output");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.bytes.size()));
  state.SetLabel(corpus.name);
  state.counters["packed"] = double(p.qor.size());
}

void BM_ZlibInflate(benchmark::State& state) {
  const Corpus& corpus = Corpora()[state.range(0)];
  const Prepared& p = PreparedFor(state.range(0));
  static uint8_t out[kOutChunk];
  z_stream z{};
  inflateInit2(&z, -15);
  size_t produced = 0;
  for (auto _ : state) {
    // Resetting keeps the state allocated by inflateInit2, so setup stays out of the timing just
    // as the window does for the other decoder.
    inflateReset(&z);
    z.next_in = const_cast<Bytef*>(p.zlib.data());
    z.avail_in = uInt(p.zlib.size());
    produced = 0;
    int rc;
    do {
      z.next_out = out;
      z.avail_out = kOutChunk;
      rc = inflate(&z, Z_NO_FLUSH);
      // avail_out is what inflate left unused, so a call that leaves 46608 of 65536 bytes adds
      // 18928.
      produced += kOutChunk - z.avail_out;
      benchmark::ClobberMemory();
    } while (rc == Z_OK);
  }
  inflateEnd(&z);
  if (produced != corpus.bytes.size()) state.SkipWithError("short output");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(corpus.bytes.size()));
  state.SetLabel(corpus.name);
  state.counters["packed"] = double(p.zlib.size());
}

// The set of corpora is known only at run time, so the benchmarks are registered here rather than
// by macro. The argument is the index into Corpora, which both benchmark functions use for the
// lookup.
void RegisterAll() {
  for (size_t i = 0; i < Corpora().size(); i++) {
    benchmark::RegisterBenchmark(("QorDecode/" + Corpora()[i].name).c_str(), BM_QorDecode)->Arg(int64_t(i))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ZlibInflate/" + Corpora()[i].name).c_str(), BM_ZlibInflate)->Arg(int64_t(i))->Unit(benchmark::kMillisecond);
  }
}

Bytes ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// --write-corpus DIR: the corpora as files for gzip and xz, and our packed sizes per level.
int WriteCorpus(const std::string& dir) {
  for (const Corpus& c : Corpora()) {
    // The directory must already exist, as opening a stream does not create it.
    std::ofstream(dir + "/" + c.name + ".bin", std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    std::printf("%s raw %zu\n", c.name.c_str(), c.bytes.size());
    // Each output line holds corpus, method and byte count separated by spaces, for example a name
    // followed by qor3 and its size.
    for (int level : {1, 3, 5}) std::printf("%s qor%d %zu\n", c.name.c_str(), level, PackQor(c.bytes, level).size());
    std::printf("%s zlib6 %zu\n", c.name.c_str(), PackZlib(c.bytes, 6).size());
    std::fflush(stdout);
  }
  return 0;
}

// --pack IN OUT LEVEL
int PackFile(const char* in, const char* out, int level) {
  Bytes packed = PackQor(ReadAll(in), level);
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
  return 0;
}

// --peak-unpack PACKED SIZE: decodes from the file in 32 KB reads, as extraction does, and
// reports the process's peak resident memory.
class FileIo final : public UnpackIo {
public:
  explicit FileIo(FILE* f) : file(f) {}
  int readPacked(uint8_t* buffer, int count) override { return int(std::fread(buffer, 1, size_t(count), file)); }
  void writeUnpacked(const uint8_t*, size_t count) override { produced += count; }
  uint64_t produced = 0;

private:
  FILE* file;
};

// Returns 0 when the full size came out, 1 when the file cannot be opened and 2 when the output
// length differs.
int PeakUnpack(const char* path, uint64_t size) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return 1;
  FileIo io(f);
  LzDecoder decoder(io);
  decoder.PrepareWindow();
  decoder.SetExpectedSize(size);
  decoder.DecodeEntry(29, false);
  std::fclose(f);
  rusage usage{};
  // The figure is the peak of the whole process since it started, in kilobytes on Linux, so
  // anything loaded earlier would be included.
  getrusage(RUSAGE_SELF, &usage);
  std::printf("unpacked %llu of %llu bytes, peak resident %ld KB\n", (unsigned long long)io.produced,
              (unsigned long long)size, usage.ru_maxrss);
  return io.produced == size ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The modes return before RegisterAll, which loads every corpus; for the peak measurement that
  // order matters, since the corpora would otherwise dominate the result.
  if (argc >= 3 && std::string(argv[1]) == "--write-corpus") return WriteCorpus(argv[2]);
  if (argc >= 5 && std::string(argv[1]) == "--pack") return PackFile(argv[2], argv[3], std::atoi(argv[4]));
  if (argc >= 4 && std::string(argv[1]) == "--peak-unpack") return PeakUnpack(argv[2], std::strtoull(argv[3], nullptr, 10));
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
