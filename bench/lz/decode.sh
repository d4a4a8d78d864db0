#!/usr/bin/env bash
# The LZ decode ratios of the installer benchmark alone: `qorpack test` of the corpus tar packed at
# level 3 solid, against zlib inflate (gzip -6 of the same tar, in memory) and libdeflate-gunzip -t.
# Opt-in and quick, for working on the decoder; nothing fails on a ratio.
#   bench/lz/decode.sh [BUILD_ROOT] [TAR]   (default: build, a fresh tar of this machine's files)
# RUNS sets the repetitions (best run counts, default 10); CPU the one core every timing is pinned
# to (default 4).
set -eu
root=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
qorpack="$root/host/qorpack"
runs=${RUNS:-10}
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

# The three timings take turns in every run, so that a change in the machine's load falls on all
# of them; the best run of each counts.
taskset -c "$cpu" python3 - "$runs" "$qorpack" "$work/tar.qor" "$work/corpus.tar.gz" <<'PY'
import subprocess, sys, time, zlib
runs, qorpack, qor, gz = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
data = open(gz, "rb").read()
def timed(cmd):
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t
q = z = d = float("inf")
for _ in range(runs):
    q = min(q, timed([qorpack, "test", "-q", qor]))
    t = time.perf_counter()
    zlib.decompress(data, 31)  # the gzip wrapper: its CRC is checked, as qorpack test checks its own
    z = min(z, time.perf_counter() - t)
    d = min(d, timed(["libdeflate-gunzip", "-t", gz]))
print("qorpack test %.3f s, zlib %.3f s, libdeflate %.3f s" % (q, z, d))
print("speed ratio ours/zlib %.3f, ours/libdeflate %.3f" % (z / q, d / q))
PY
