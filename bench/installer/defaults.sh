#!/usr/bin/env bash
# What the installer defaults of qorpack buy: the installer of the 26 MB payload built with
# them (solid, level 5, method auto) and with other settings, against NSIS lzma solid of the same
# folder: size, and build time as the best and the worst of RUNS runs (default 5).
#   bench/installer/defaults.sh [BUILD_ROOT]   (default: build; needs host and win32 built, makensis)
set -eu
root=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
qorpack="$root/host/qorpack"
module="$root/win32/qorsfx.exe"
runs=${RUNS:-5}
for f in "$qorpack" "$module"; do [ -e "$f" ] || { echo "missing $f (build host and win32 first)" >&2; exit 2; }; done
for tool in makensis python3; do
    command -v "$tool" >/dev/null || { echo "'$tool' not found (scripts/install-deps.sh --bench)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/corpus.py" payload "$work/payload"
echo "payload $(du -sb "$work/payload" | cut -f1) bytes, $(find "$work/payload" -type f | wc -l) files; $runs runs each"

# Wall times of $runs runs in seconds, one a line.
times() {
    local out=$1
    shift
    for _ in $(seq "$runs"); do
        rm -f "$out"
        local s e
        s=$(date +%s%N)
        "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
        e=$(date +%s%N)
        echo $(( e - s ))
    done
}

cat > "$work/bench.nsi" <<NSI
SetCompressor /SOLID lzma
Name "bench"
OutFile "$work/nsis.exe"
InstallDir "\$TEMP\\qorbench"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File /r "$work/payload/*"
SectionEnd
NSI
times "$work/nsis.exe" makensis -V1 "$work/bench.nsi" > "$work/nsis.times"
nsis_size=$(stat -c %s "$work/nsis.exe")

printf '%-34s %10s %8s %20s %18s\n' "qorpack create --sfx ..." "bytes" "/nsis" "build s (best-worst)" "/nsis (best-worst)"
row() {
    local label=$1
    shift
    times "$work/q.exe" "$qorpack" create -q "$@" --sfx "$module" "$work/q.exe" -C "$work/payload" . > "$work/q.times"
    python3 - "$label" "$(stat -c %s "$work/q.exe")" "$nsis_size" "$work/q.times" "$work/nsis.times" <<'PY'
import sys
label, size, nsis, q, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
qt = [int(x) / 1e9 for x in open(q)]
nt = [int(x) / 1e9 for x in open(n)]
print('%-34s %10d %8.4f %9.2f-%-9.2f %8.2f-%-8.2f' % (label, size, size / nsis, min(qt), max(qt),
      min(qt) / min(nt), max(qt) / max(nt)))
PY
}
python3 - "$nsis_size" "$work/nsis.times" <<'PY'
import sys
t = [int(x) / 1e9 for x in open(sys.argv[2])]
print('%-34s %10d %8s %9.2f-%-9.2f' % ('(NSIS /SOLID lzma)', int(sys.argv[1]), '1', min(t), max(t)))
PY
row "(defaults: solid, -l 5, -m auto)"
row "--no-solid" --no-solid
row "-m lz -l 5 --solid" -m lz -l 5 --solid
row "-m lz -l 3 --solid" -m lz -l 3 --solid
row "-m lz -l 3 (the archive defaults)" -m lz -l 3
row "-m lz -l 1 --solid" -m lz -l 1 --solid
