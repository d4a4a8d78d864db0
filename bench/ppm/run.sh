#!/bin/sh
# PPM against xz as whole processes on the same text (builds nothing): decode speed of a PPM
# archive (order 6, 16 MB) made by qorpack against `xz -d` of the text packed with `xz -6`, best of
# several runs each, and the packed sizes at orders 6, 8 and 16 against `xz -6`.
# Usage: bench/ppm/run.sh [path/to/qorpack]
#   QOR_BENCH_TEXT  the text to use (default: the system's license texts and Python sources, 12 MB)
#   QOR_BENCH_RUNS  runs per timing (default 7)
set -eu
QORPACK=${1:-$(dirname "$0")/../../build/host/qorpack}
[ -x "$QORPACK" ] || { echo "no qorpack at $QORPACK" >&2; exit 1; }
RUNS=${QOR_BENCH_RUNS:-7}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

TEXT="$TMP/text.txt"
if [ -n "${QOR_BENCH_TEXT:-}" ]; then
  cp "$QOR_BENCH_TEXT" "$TEXT"
else
  {
    cat /usr/share/common-licenses/* 2>/dev/null || true
    for d in /usr/lib/python3*; do
      [ -d "$d" ] && find "$d" -name '*.py' -not -path '*/site-packages/*' -not -path '*/dist-packages/*'
    done | LC_ALL=C sort | xargs cat 2>/dev/null || true
  } | head -c 12000000 > "$TEXT"
fi
SIZE=$(wc -c < "$TEXT")
[ "$SIZE" -ge 8000000 ] || { echo "the text has $SIZE bytes; set QOR_BENCH_TEXT to 8 MB or more" >&2; exit 1; }

xz -6 -T1 -c "$TEXT" > "$TMP/text.xz"
for model in 6:16 8:32 16:64; do
  "$QORPACK" create -q -m "ppm:$model" -C "$TMP" "$TMP/o$model.qor" text.txt
done

python3 - "$QORPACK" "$TMP" "$RUNS" "$SIZE" <<'PY'
import os, subprocess, sys, time
qorpack, tmp, runs, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start
xz = os.path.getsize(os.path.join(tmp, "text.xz"))
print("text: %d bytes; xz -6: %d bytes" % (size, xz))
print("%-14s %10s %8s" % ("ppm order:MB", "bytes", "/ xz -6"))
for model in ("6:16", "8:32", "16:64"):
    n = os.path.getsize(os.path.join(tmp, "o%s.qor" % model))
    print("%-14s %10d %8.3f" % (model, n, n / xz))
# Alternate the two so that both see the same load on a shared machine.
tq = tx = float("inf")
for _ in range(runs):
    tq = min(tq, timed([qorpack, "test", "-q", os.path.join(tmp, "o6:16.qor")]))
    tx = min(tx, timed(["xz", "-d", "-T1", "-c", os.path.join(tmp, "text.xz")]))
print()
print("decode, best of %d: qorpack test (ppm 6:16) %.3f s (%.1f MB/s), xz -d %.3f s (%.1f MB/s)" %
      (runs, tq, size / tq / 1e6, tx, size / tx / 1e6))
print("speed ratio (xz time / qorpack time): %.3f" % (tx / tq))
PY
