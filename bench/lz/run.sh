#!/bin/sh
# Runs the LZ benchmarks (build nothing): decode throughput against zlib's inflate, packed sizes
# against gzip -6 and xz -6 on the same corpora, and the peak memory of an extraction.
# Usage: bench/lz/run.sh [path/to/lz_bench]   (QOR_LZ_CORPUS_MB sets the corpus size, default 24)
set -eu
BIN=${1:-$(dirname "$0")/../../build/host/bench/lz/lz_bench}
[ -x "$BIN" ] || { echo "no benchmark binary at $BIN" >&2; exit 1; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

echo "== packed sizes (bytes) =="
"$BIN" --write-corpus "$TMP" > "$TMP/sizes.txt"
for f in "$TMP"/*.bin; do
  name=$(basename "$f" .bin)
  echo "$name gzip6 $(gzip -6 -c "$f" | wc -c)" >> "$TMP/sizes.txt"
  echo "$name xz6 $(xz -6 -T1 -c "$f" | wc -c)" >> "$TMP/sizes.txt"
done
python3 - "$TMP/sizes.txt" <<'PY'
import sys, collections
s = collections.defaultdict(dict)
for line in open(sys.argv[1]):
    name, kind, size = line.split()
    s[name][kind] = int(size)
print("%-7s %10s %10s %10s %10s %10s %10s | %8s %8s %8s" % ("corpus", "raw", "qor1", "qor3", "qor5", "gzip-6", "xz-6",
      "q1/gz", "q3/gz", "q5/xz"))
for name, v in s.items():
    print("%-7s %10d %10d %10d %10d %10d %10d | %8.3f %8.3f %8.3f" % (name, v["raw"], v["qor1"], v["qor3"], v["qor5"],
          v["gzip6"], v["xz6"], v["qor1"] / v["gzip6"], v["qor3"] / v["gzip6"], v["qor5"] / v["xz6"]))
PY

echo
echo "== decode throughput (level 3 against zlib level 6, raw streams, 64 KB output chunks) =="
"$BIN" --benchmark_format=json --benchmark_min_time=1 > "$TMP/bench.json" 2> /dev/null
python3 - "$TMP/bench.json" <<'PY'
import sys, json
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
print("%-7s %12s %12s %8s" % ("corpus", "qor MB/s", "zlib MB/s", "ratio"))
for name, b in runs.items():
    if not name.startswith("QorDecode/"):
        continue
    corpus = name.split("/")[1]
    z = runs["ZlibInflate/" + name.split("/", 1)[1]]
    q, zz = b["bytes_per_second"] / 1e6, z["bytes_per_second"] / 1e6
    print("%-7s %12.1f %12.1f %8.3f" % (corpus, q, zz, q / zz))
PY

echo
echo "== peak memory of an extraction (level 1 packed, decoded from a file in 32 KB reads) =="
for name in text exe; do
  f="$TMP/$name.bin"
  [ -f "$f" ] || continue
  "$BIN" --pack "$f" "$TMP/$name.qor" 1
  printf "%-5s %10d bytes: " "$name" "$(wc -c < "$f")"
  "$BIN" --peak-unpack "$TMP/$name.qor" "$(wc -c < "$f")"
done
