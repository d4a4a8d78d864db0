#!/usr/bin/env bash
# The installer benchmark against NSIS 3 (makensis, lzma solid) and the LZ decode ratios against
# zlib and libdeflate. Opt-in: nothing here is a test, and no ratio fails anything.
#   bench/installer/run.sh [BUILD_ROOT]      (default: build; needs host and win32 built)
# Needs: makensis (Debian nsis), libdeflate-gunzip (libdeflate-tools), python3, gzip, wine,
# Xvfb (scripts/install-deps.sh --bench installs the first two). RUNS sets the repetitions of each
# timing (best run counts, default 3).
set -eu
root=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
qorpack="$root/host/qorpack"
module="$root/win32/qorsfx.exe"
runs=${RUNS:-3}
for f in "$qorpack" "$module"; do [ -e "$f" ] || { echo "missing $f (build host and win32 first)" >&2; exit 2; }; done
for tool in makensis libdeflate-gunzip python3 gzip wine wineserver Xvfb timeout; do
    command -v "$tool" >/dev/null || { echo "'$tool' not found (scripts/install-deps.sh --bench)" >&2; exit 2; }
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Best wall time of a command in seconds, over $runs runs; `prep` runs untimed before each.
best() {
    local prep=$1 b=
    shift
    for _ in $(seq "$runs"); do
        eval "$prep"
        local s e t
        s=$(date +%s%N)
        "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
        e=$(date +%s%N)
        t=$(( e - s ))
        if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
    done
    python3 -c "print($b / 1e9)"
}
size() { stat -c %s "$1"; }
ratio() { python3 -c "print('%.3f' % ($1 / $2))"; }
# Sizes differ by tenths of a per cent: one more digit.
size_ratio() { python3 -c "print('%.4f' % ($1 / $2))"; }

echo "== building the inputs in $work =="
python3 "$here/corpus.py" payload "$work/payload"
python3 "$here/corpus.py" tar "$work/corpus.tar"
echo "payload $(du -sb "$work/payload" | cut -f1) bytes, tar $(size "$work/corpus.tar") bytes"

echo
echo "== installer, level 5 solid, against NSIS lzma solid =="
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
nsis_build=$(best "rm -f $work/nsis.exe" makensis -V1 "$work/bench.nsi")
qor_build=$(best "rm -f $work/qor.exe" "$qorpack" create -q -l 5 --solid --sfx "$module" -C "$work/payload" "$work/qor.exe" .)
printf '%-28s %12s %12s %8s\n' "" ours nsis ratio
printf '%-28s %12d %12d %8s\n' "size (bytes)" "$(size "$work/qor.exe")" "$(size "$work/nsis.exe")" \
    "$(size_ratio "$(size "$work/qor.exe")" "$(size "$work/nsis.exe")")"
printf '%-28s %12.2f %12.2f %8s\n' "build time (s)" "$qor_build" "$nsis_build" "$(ratio "$qor_build" "$nsis_build")"
# The same with -m auto: the header texts go to the PPM model, the executables to LZ.
auto_build=$(best "rm -f $work/qor-auto.exe" "$qorpack" create -q -l 5 -m auto --solid --sfx "$module" -C "$work/payload" "$work/qor-auto.exe" .)
printf '%-28s %12d %12d %8s\n' "size, -m auto (bytes)" "$(size "$work/qor-auto.exe")" "$(size "$work/nsis.exe")" \
    "$(size_ratio "$(size "$work/qor-auto.exe")" "$(size "$work/nsis.exe")")"
printf '%-28s %12.2f %12.2f %8s\n' "build time, -m auto (s)" "$auto_build" "$nsis_build" "$(ratio "$auto_build" "$nsis_build")"

# Silent installs under Wine, into an empty folder each time.
export WINEPREFIX="$root/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
# The prefix is shared with the Wine tests and the demo, which mark an initialised one the same way.
if [ ! -f "$WINEPREFIX/.qor-initialised" ]; then
    echo "== preparing the Wine prefix (once) =="
    rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
    timeout 300 wine wineboot --init >/dev/null 2>&1 || { echo "wineboot failed in $WINEPREFIX" >&2; exit 1; }
    timeout 120 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 &&
    timeout 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 &&
        touch "$WINEPREFIX/.qor-initialised"
fi
# The server that prepared the prefix lingers a few seconds; a persistent one can only start once
# it has gone (-p exits with 2, silently, while another server holds the prefix).
timeout 120 wineserver -w || true
wineserver -p || echo "note: a Wine server already runs for $WINEPREFIX; the installs share it" >&2
out="$work/out"
nsis_dest=$(winepath -w "$out")
# The three installers take turns within each round, so that a slower stretch of a shared machine
# falls on all of them alike; the best round of each counts.
install_time() {
    rm -rf "$out" && mkdir -p "$out"
    local s e
    s=$(date +%s%N)
    (cd "$out" && timeout 300 wine "$@" >/dev/null 2>&1) || { echo "failed: $*" >&2; exit 1; }
    e=$(date +%s%N)
    echo $(( e - s ))
}
qor_install= nsis_install= auto_install=
keep_best() { if [ -z "${!1}" ] || [ "$2" -lt "${!1}" ]; then printf -v "$1" %s "$2"; fi; }
for _ in $(seq "$runs"); do
    t=$(install_time "$work/qor.exe" -s) || exit 1
    keep_best qor_install "$t"
    t=$(install_time "$work/nsis.exe" /S "/D=$nsis_dest") || exit 1
    keep_best nsis_install "$t"
    t=$(install_time "$work/qor-auto.exe" -s) || exit 1
    keep_best auto_install "$t"
done
cd "$work"
seconds() { python3 -c "print($1 / 1e9)"; }
qor_install=$(seconds "$qor_install") nsis_install=$(seconds "$nsis_install") auto_install=$(seconds "$auto_install")
printf '%-28s %12.2f %12.2f %8s\n' "silent install (s)" "$qor_install" "$nsis_install" "$(ratio "$qor_install" "$nsis_install")"
printf '%-28s %12.2f %12.2f %8s\n' "silent install, -m auto (s)" "$auto_install" "$nsis_install" "$(ratio "$auto_install" "$nsis_install")"

echo
echo "== LZ decode of the tar, level 3 solid (qorpack test), against zlib -6 and libdeflate =="
"$qorpack" create -q -l 3 --solid -C "$work" "$work/tar.qor" corpus.tar
gzip -6 -c "$work/corpus.tar" > "$work/corpus.tar.gz"
qor_test=$(best "" "$qorpack" test -q "$work/tar.qor")
zlib_time=$(python3 - "$work/corpus.tar.gz" "$runs" <<'PY'
import sys, time, zlib
data = open(sys.argv[1], "rb").read()
best = None
for _ in range(int(sys.argv[2])):
    t = time.perf_counter()
    zlib.decompress(data, 31)  # gzip wrapper: the CRC is checked, as qorpack test checks its own
    t = time.perf_counter() - t
    best = t if best is None or t < best else best
print(best)
PY
)
deflate_time=$(best "" libdeflate-gunzip -t "$work/corpus.tar.gz")
printf '%-28s %8.3f s\n' "qorpack test" "$qor_test"
printf '%-28s %8.3f s   speed ratio ours/zlib %s\n' "zlib inflate (in memory)" "$zlib_time" "$(ratio "$zlib_time" "$qor_test")"
printf '%-28s %8.3f s   speed ratio ours/libdeflate %s\n' "libdeflate-gunzip -t" "$deflate_time" "$(ratio "$deflate_time" "$qor_test")"

echo
echo "== packing speed: noise at level 3 against cp, text at levels 3 and 1 against gzip -6 =="
head -c 20000000 /dev/urandom > "$work/noise.bin"
python3 - "$work/corpus.tar" "$work/text.bin" <<'PY'
import sys, tarfile
# The tar's text members (license and copyright texts, then headers), 20 MB of them.
out, n = open(sys.argv[2], "wb"), 0
with tarfile.open(sys.argv[1]) as tar:
    members = [m for m in tar.getmembers() if m.isfile() and not m.name.startswith("usr/bin/")]
    members.sort(key=lambda m: (not m.name.startswith("usr/share/"), m.name))
    for m in members:
        if n >= 20_000_000:
            break
        b = tar.extractfile(m).read()
        out.write(b)
        n += len(b)
PY
cp_time=$(best "rm -f $work/copy" cp "$work/noise.bin" "$work/copy")
noise3=$(best "rm -f $work/n.qor" "$qorpack" create -q -l 3 -C "$work" "$work/n.qor" noise.bin)
gzip_time=$(best "" sh -c "gzip -6 -c '$work/text.bin' > '$work/t.gz'")
text3=$(best "rm -f $work/t3.qor" "$qorpack" create -q -l 3 -C "$work" "$work/t3.qor" text.bin)
text1=$(best "rm -f $work/t1.qor" "$qorpack" create -q -l 1 -C "$work" "$work/t1.qor" text.bin)
printf '%-28s %8.3f s, cp %.3f s: speed ratio %s\n' "noise, level 3" "$noise3" "$cp_time" "$(ratio "$cp_time" "$noise3")"
printf '%-28s %8.3f s, gzip -6 %.3f s: speed ratio %s, size ratio %s\n' "text, level 3" "$text3" "$gzip_time" \
    "$(ratio "$gzip_time" "$text3")" "$(ratio "$(size "$work/t3.qor")" "$(size "$work/t.gz")")"
printf '%-28s %8.3f s, gzip -6 %.3f s: speed ratio %s, size ratio %s\n' "text, level 1" "$text1" "$gzip_time" \
    "$(ratio "$gzip_time" "$text1")" "$(ratio "$(size "$work/t1.qor")" "$(size "$work/t.gz")")"
