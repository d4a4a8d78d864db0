#!/usr/bin/env bash
# Many small files: create, test and extract of trees of 1-4 KB files against tar and zstd -3,
# stored extraction against cp -r, and the peak memory of each, at 1,000, 10,000 and 100,000
# files (with --million also 1,000,000). Opt-in: nothing here is a test, and no ratio fails
# anything.
#   bench/scale/run.sh [--million] [BUILD_ROOT]      (default: build; needs host built)
# Needs: python3, tar, zstd (scripts/install-deps.sh --bench). RUNS sets the alternating rounds
# (default 5), QOR_BENCH_CPUS the two CPUs to pin to (default: the last two the shell may use).
# The trees are made once under BUILD_ROOT/bench-scale and kept (about 2.5 KB a file).
set -eu
counts=1000,10000,100000
if [ "${1:-}" = --million ]; then
    counts=$counts,1000000
    shift
fi
root=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
qorpack="$root/host/qorpack"
[ -x "$qorpack" ] || { echo "missing $qorpack (build host first)" >&2; exit 2; }
for tool in python3 tar zstd cp; do
    command -v "$tool" >/dev/null || { echo "'$tool' not found (scripts/install-deps.sh --bench)" >&2; exit 2; }
done
exec python3 "$here/scale.py" "$qorpack" "$root/bench-scale" --counts "$counts" --runs "${RUNS:-5}"
