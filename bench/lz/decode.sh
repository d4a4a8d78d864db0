#!/usr/bin/env bash
# The LZ decode ratios of the installer benchmark alone: `qorpack test` of the corpus tar packed at
# level 3 solid, against `libdeflate-gunzip -t` of the same tar packed by gzip -6 and, where zstd is
# installed, `zstd -t` of it packed by zstd -3. Opt-in and quick, for working on the decoder;
# nothing fails on a ratio.
#   bench/lz/decode.sh [BUILD_ROOT] [TAR]   (default: build, a fresh tar of this machine's files)
# RUNS sets the alternating rounds (default 9, at least 5); QOR_BENCH_CPUS the two CPUs every
# command is pinned to ("3,5"; default the last two this shell may use).
set -eu
root=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
qorpack="$root/host/qorpack"
runs=${RUNS:-9}
[ "$runs" -ge 5 ] || { echo "RUNS must be 5 or more: a median of fewer says little" >&2; exit 2; }
[ -x "$qorpack" ] || { echo "missing $qorpack (build the host preset first)" >&2; exit 2; }
for tool in libdeflate-gunzip python3 gzip; do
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
peers=("libdeflate-gunzip -t|libdeflate-gunzip -t '$work/corpus.tar.gz'")
if command -v zstd >/dev/null; then
    zstd -q -3 -T1 -c "$work/corpus.tar" > "$work/corpus.tar.zst"
    peers+=("zstd -t|zstd -q -t -T1 '$work/corpus.tar.zst'")
fi

# The shared pair timing: rounds of alternating order, both sides pinned to the same two CPUs; the
# median of the per-round ratios (ours / peer, in time) with their range, wall and CPU.
cat "$work/tar.qor" > /dev/null  # the first round would otherwise read the archive from the disk
python3 - "$here/../common" "$runs" "$qorpack" "$work" "${peers[@]}" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import pairs
runs, qorpack, work = int(sys.argv[2]), sys.argv[3], sys.argv[4]
cpus = pairs.pick_cpus()
print("pinned to CPUs %s, %d rounds" % (",".join(map(str, cpus)), runs))
print(pairs.HEADER)
ours = pairs.Command("%s test -q %s" % (pairs.quote(qorpack), pairs.quote(work + "/tar.qor")))
for peer in sys.argv[5:]:
    name, text = peer.split("|", 1)
    pairs.compare("qorpack test / " + name, ours, pairs.Command(text), runs, cpus)
PY
