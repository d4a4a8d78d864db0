#!/usr/bin/env bash
# The LZ decode ratios of the installer benchmark alone: `qorpack test` of the corpus tar packed at
# level 3 solid, against `libdeflate-gunzip -t` of the same tar packed by gzip -6 and, where zstd is
# installed, `zstd -t` of it packed by zstd -3. Opt-in and quick, for working on the decoder;
# nothing fails on a ratio.
#   bench/lz/decode.sh [BUILD_ROOT] [TAR]   (default: build, a fresh tar of this machine's files)
# RUNS sets the rounds (default 9, at least 5); QOR_BENCH_CPUS the two CPUs every command is pinned
# to ("3,5"; default the last two this shell may use).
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
peers=("libdeflate-gunzip -t|libdeflate-gunzip -t $work/corpus.tar.gz")
if command -v zstd >/dev/null; then
    zstd -q -3 -T1 -c "$work/corpus.tar" > "$work/corpus.tar.zst"
    peers+=("zstd -t|zstd -q -t -T1 $work/corpus.tar.zst")
fi

# A round times ours and every peer once, in an order that turns from round to round, so that a
# slower stretch of a shared machine falls on all of them alike. Each round gives one ratio per
# peer (ours / peer, in wall time); the median of those ratios is the figure, their range the
# spread, and the best times are shown beside it.
python3 - "$runs" "$qorpack test -q $work/tar.qor" "${peers[@]}" <<'PY'
import os, statistics, subprocess, sys, time
runs, ours = int(sys.argv[1]), sys.argv[2]
peers = [p.split("|", 1) for p in sys.argv[3:]]
wanted = os.environ.get("QOR_BENCH_CPUS")
cpus = sorted(int(c) for c in wanted.split(",")) if wanted else sorted(os.sched_getaffinity(0))[-2:]

def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd.split(), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   preexec_fn=lambda: os.sched_setaffinity(0, cpus))
    return time.perf_counter() - start

commands = [ours] + [cmd for _, cmd in peers]
times = [[] for _ in commands]
timed(ours)  # the first run reads the archive into the page cache
for r in range(runs):
    order = list(range(len(commands)))
    for k in order[r % len(order):] + order[:r % len(order)]:
        times[k].append(timed(commands[k]))

print("pinned to CPUs %s, %d rounds" % (",".join(map(str, cpus)), runs))
print("%-24s %9s %9s %9s %9s %7s  %s" % ("ours against", "ours best", "peer best", "ours med", "peer med",
                                          "ratio", "range of the rounds"))
for k, (name, _) in enumerate(peers, start=1):
    ratios = sorted(a / b for a, b in zip(times[0], times[k]))
    print("%-24s %9.3f %9.3f %9.3f %9.3f %7.3f  [%.3f .. %.3f]" % (
        name, min(times[0]), min(times[k]), statistics.median(times[0]), statistics.median(times[k]),
        statistics.median(ratios), ratios[0], ratios[-1]))
PY
