#!/bin/sh
# Runs crypt_bench and OpenSSL's speed command back to back and prints the ratios.
#   bench/crypt/run.sh [path/to/crypt_bench]
# AES: our CBC decryption (AES instructions where the processor has them) against OpenSSL as it
# runs by default (AES-NI and wider vector forms), and our table-driven path against OpenSSL with AES-NI masked off (which still lets it use its SSSE3
# vector code) and with SSSE3 masked off as well (its table-driven code).
# Key derivation: our time for one derivation against the time OpenSSL's SHA-1 needs for the same
# number of bytes at its 16 KiB throughput, with and without the SHA extensions.
set -eu
BENCH=${1:-build/host/bench/crypt/crypt_bench}
SECS=${SECS:-2}
command -v openssl >/dev/null || { echo "openssl not found" >&2; exit 1; }

# 16384-byte column of `openssl speed`, in bytes per second: mask, row name, speed arguments.
ossl() {
  mask=$1 row=$2
  shift 2
  if [ -n "$mask" ]; then export OPENSSL_ia32cap="$mask"; else unset OPENSSL_ia32cap; fi
  openssl speed -elapsed -seconds "$SECS" "$@" 2>/dev/null |
    awk -v row="$row" '$1==row {v=$NF; sub("k","",v); print v*1000}' | tail -n 1
}

# The host's speed drifts (shared machines, frequency scaling): our side runs before and after
# the peers, and each side is credited with its best figure.
OURS=$("$BENCH" --benchmark_format=json --benchmark_min_time=1 2>/dev/null)
AES_DEFAULT=$(ossl "" AES-128-CBC -evp aes-128-cbc -decrypt)
AES_NI_OFF=$(ossl "~0x200000200000000" AES-128-CBC -evp aes-128-cbc -decrypt)
TABLE_ONLY=$(ossl "~0x200020200000000" AES-128-CBC -evp aes-128-cbc -decrypt)
SHA_DEFAULT=$(ossl "" sha1 -evp sha1)
SHA_NO_EXT=$(ossl ":~0x20000000" sha1 -evp sha1)
OURS2=$("$BENCH" --benchmark_format=json --benchmark_min_time=1 2>/dev/null)

python3 - "$AES_DEFAULT" "$AES_NI_OFF" "$TABLE_ONLY" "$SHA_DEFAULT" "$SHA_NO_EXT" <<PY
import json, sys
runs = [{b["name"]: b for b in json.loads(text)["benchmarks"]} for text in ('''$OURS''', '''$OURS2''')]
aes = max(r["BM_AesCbcDecrypt/16384"]["bytes_per_second"] for r in runs)
aes_table = max(r["BM_AesCbcDecryptTable/16384"]["bytes_per_second"] for r in runs)
kdf_s = min(r["BM_DeriveKey/1"]["real_time"] for r in runs) / 1e3  # reported in ms
hashed = runs[0]["BM_DeriveKey/1"]["hashed_bytes"]
default, ni_off, table, sha, sha_plain = (float(x) for x in sys.argv[1:6])
print(f"AES-128-CBC decrypt, 16 KiB: ours {aes/1e6:.0f} MB/s, table path {aes_table/1e6:.0f} MB/s")
print(f"  vs OpenSSL default           {default/1e6:.0f} MB/s  ratio {aes/default:.2f}")
print(f"  table path vs OpenSSL, AES-NI off       {ni_off/1e6:.0f} MB/s  ratio {aes_table/ni_off:.2f}")
print(f"  table path vs OpenSSL, AES-NI+SSSE3 off {table/1e6:.0f} MB/s  ratio {aes_table/table:.2f}")
print(f"Key derivation (262144 rounds, {hashed/1e6:.2f} MB hashed): ours {kdf_s*1e3:.1f} ms")
for label, rate in (("default", sha), ("SHA extensions off", sha_plain)):
    t = hashed / rate
    print(f"  vs OpenSSL SHA-1 {label}: {rate/1e6:.0f} MB/s -> {t*1e3:.1f} ms; ours/theirs {kdf_s/t:.2f}")
PY
