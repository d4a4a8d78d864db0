// AES-128-CBC decryption and one full key derivation. The peer (OpenSSL's speed command) runs
// in a separate process; run.sh runs both and prints the ratios.
#include "crypt/Aes.h"
#include "crypt/AesNi.h"
#include "crypt/KeyDerivation.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Same buffer sizes as the peer's table, so figures line up column by column.
void BM_AesCbcDecrypt(benchmark::State& state) {
  std::vector<uint8_t> buf(size_t(state.range(0)), 0xA5);
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t iv[16] = {};
  AesCbcDecryptor dec;
  dec.Init(kAesDecrypt, key, iv);
  for (auto _ : state) {
    dec.DecryptBlocks(buf.data(), buf.size(), buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The table-driven path alone, as processors without AES instructions run it.
void BM_AesCbcDecryptTable(benchmark::State& state) {
  std::vector<uint8_t> buf(size_t(state.range(0)), 0xA5);
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint8_t chain[16] = {};
  uint32_t roundKeys[15][4];
  AesExpandDecryptionKey128(key, roundKeys);
  for (auto _ : state) {
    AesTableCbcDecrypt(roundKeys, chain, buf.data(), buf.size() / 16, buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// An 8-character password with salt: 24 hashed bytes plus the 3-byte counter per round. The
// counter reports the bytes hashed so the peer's SHA-1 throughput gives the comparable time.
void BM_DeriveKey(benchmark::State& state) {
  const bool handsOff = state.range(0) != 0;
  const WideChar password[] = u"password";
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  DerivedKey out;
  for (auto _ : state) {
    DeriveKey(password, 8, salt, handsOff, out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["hashed_bytes"] = double(kKeyDerivationRounds) * (16 + 8 + 3);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kKeyDerivationRounds) * (16 + 8 + 3));
}

}  // namespace

BENCHMARK(BM_AesCbcDecrypt)->Arg(1024)->Arg(8192)->Arg(16384);
BENCHMARK(BM_AesCbcDecryptTable)->Arg(16384);
BENCHMARK(BM_DeriveKey)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
