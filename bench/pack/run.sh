#!/usr/bin/env bash
# Packing speed: qorpack create of the corpus tar (C headers, license texts and executables of
# this machine, about 45 MB; bench/installer/corpus.py) at levels 3, 1 and 5 against gzip -6,
# zstd -3 and xz -6, each on one thread, and the sizes. Opt-in: no ratio fails anything.
#   bench/pack/run.sh [BUILD_ROOT] [FILE]     (default: build, a fresh corpus tar)
# Needs: python3, gzip, zstd, xz (scripts/install-deps.sh --bench). RUNS sets the alternating
# rounds (default 5), QOR_BENCH_CPUS the two CPUs to pin to (default: the last two allowed).
set -eu
root=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
qorpack="$root/host/qorpack"
[ -x "$qorpack" ] || { echo "missing $qorpack (build host first)" >&2; exit 2; }
for tool in python3 gzip zstd xz; do
    command -v "$tool" >/dev/null || { echo "'$tool' not found (scripts/install-deps.sh --bench)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "${2:-}" ]; then
    file=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
else
    python3 "$here/../installer/corpus.py" tar "$work/corpus.tar"
    file=$work/corpus.tar
fi
python3 "$here/pack.py" "$qorpack" "$file" "$work" --runs "${RUNS:-5}"
