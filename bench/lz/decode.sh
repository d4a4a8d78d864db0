#!/usr/bin/env bash
# The LZ decode ratios of the installer benchmark alone: `qorpack test` of the corpus tar packed at
# level 3 solid, against zlib inflate (gzip -6 of the same tar, in memory) and libdeflate-gunzip -t.
# Opt-in and quick, for working on the decoder; nothing fails on a ratio.
#   bench/lz/decode.sh [BUILD_ROOT] [TAR]   (default: build, a fresh tar of this machine's files)
# RUNS sets the repetitions (best run counts, default 5); CPU the one core every timing is pinned
# to (default 4).
set -eu
root=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
qorpack="$root/host/qorpack"
runs=${RUNS:-5}
cpu=${CPU:-4}
[ -x "$qorpack" ] || { echo "missing $qorpack (build the host preset first)" >&2; exit 2; }
for tool in libdeflate-gunzip python3 gzip taskset; do
    command -v "$tool" >/dev/null || { echo "'$tool' not found (scripts/install-deps.sh --bench)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "${2:-}" ]; then
    cp "$2" "$work/corpus.tar"
else
    python3 "$here/../installer/corpus.py" tar "$work/corpus.tar"
fi
"$qorpack" create -q -l 3 --solid -C "$work" "$work/tar.qor" corpus.tar
gzip -6 -c "$work/corpus.tar" > "$work/corpus.tar.gz"

best() {
    local b=
    for _ in $(seq "$runs"); do
        local s e t
        s=$(date +%s%N)
        taskset -c "$cpu" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
        e=$(date +%s%N)
        t=$(( e - s ))
        if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
    done
    python3 -c "print($b / 1e9)"
}
qor=$(best "$qorpack" test -q "$work/tar.qor")
zlib=$(taskset -c "$cpu" python3 - "$work/corpus.tar.gz" "$runs" <<'PY'
import sys, time, zlib
data = open(sys.argv[1], "rb").read()
best = None
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    zlib.decompress(data, 31)
    t = time.perf_counter() - t
    best = t if best is None or t < best else best
print(best)
PY
)
deflate=$(best libdeflate-gunzip -t "$work/corpus.tar.gz")
python3 - "$qor" "$zlib" "$deflate" <<'PY'
import sys
q, z, d = map(float, sys.argv[1:])
print("qorpack test %.3f s, zlib %.3f s, libdeflate %.3f s" % (q, z, d))
print("speed ratio ours/zlib %.3f, ours/libdeflate %.3f" % (z / q, d / q))
PY
