#!/usr/bin/env bash
# Runs every tests/wine/case-*.sh against the Windows build under Wine.
#
#   tests/wine/run.sh <build-root>        (e.g. build, holding build/win32 and build/host)
#
# Each case is a bash script that exits 0 on pass. It finds in its environment:
#   QOR_WIN32_DIR   <build-root>/win32   (qorsfx.exe, qorpack.exe)
#   QOR_HOST_DIR    <build-root>/host    (qorpack for the host)
#   QOR_CASE_DIR    an empty scratch folder of its own under <build-root>/wine-cases/
#   QOR_SHOTS_DIR   <build-root>/wine-shots, where screenshots of the dialogs are kept
#   WINEPREFIX, DISPLAY, WINEDEBUG, WINEDLLOVERRIDES   ready for `timeout 120 wine ...`
# The prefix lives in <build-root>/wineprefix and is reused once it is initialised; one
# wineserver and one X server serve all cases.
set -u

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 <build-root>" >&2
    exit 2
fi
root=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

export QOR_WIN32_DIR="$root/win32"
export QOR_HOST_DIR="$root/host"
export WINEPREFIX="$root/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
# Without these Wine stops to offer downloads of its .NET and HTML engines, which hangs a test.
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"

for tool in wine wineserver Xvfb timeout; do
    if ! command -v "$tool" >/dev/null; then
        echo "wine tests: '$tool' not found (run scripts/install-deps.sh)" >&2
        exit 2
    fi
done

logs="$root/wine-cases"
rm -rf "$logs"
mkdir -p "$logs"
# Screenshots of the dialogs the cases drive, kept for looking at.
export QOR_SHOTS_DIR="$root/wine-shots"
rm -rf "$QOR_SHOTS_DIR"
mkdir -p "$QOR_SHOTS_DIR"

xvfb_pid=
cleanup() {
    wineserver -k >/dev/null 2>&1
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A private X server on a display it picks itself, so parallel runs do not collide; large
# enough for the start dialog at 200 % (case-dialog-dpi).
displayfile="$logs/.display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    sleep 0.1
done
if [ ! -s "$displayfile" ]; then
    echo "wine tests: Xvfb did not start" >&2
    exit 2
fi
export DISPLAY=":$(head -n1 "$displayfile")"

stamp="$WINEPREFIX/.qor-initialised"
if [ ! -f "$stamp" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    timeout 300 wine wineboot --init >/dev/null 2>&1
    # A crash must end the process instead of waiting in a dialog; unmanaged windows avoid a
    # two-second stall per hidden window when no window manager runs.
    timeout 120 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 &&
    timeout 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    reg_status=$?
    timeout 120 wineserver -w
    if [ $reg_status -ne 0 ]; then
        echo "wine tests: could not initialise $WINEPREFIX" >&2
        exit 2
    fi
    touch "$stamp"
fi
# A new prefix links the user's Desktop, Documents and the like into the host's home folder;
# shortcuts and files the cases make must stay inside the prefix.
for link in "$WINEPREFIX"/drive_c/users/*/* "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/*; do
    if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
done
wineserver -p

# The cases judge the module by its exit code: make sure Wine hands a GUI program's code back.
probe_dir="$logs/.probe"
mkdir -p "$probe_dir"
printf '%s\n' '#include <windows.h>' \
    'int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { ExitProcess(37); }' >"$probe_dir/probe.cpp"
if command -v i686-w64-mingw32-g++ >/dev/null &&
   i686-w64-mingw32-g++ -mwindows -static -s -o "$probe_dir/probe.exe" "$probe_dir/probe.cpp"; then
    timeout 120 wine "$probe_dir/probe.exe" >/dev/null 2>&1
    probe_code=$?
    if [ $probe_code -ne 37 ]; then
        echo "wine tests: Wine returned $probe_code for a program that exits with 37" >&2
        exit 2
    fi
fi

passed=0
failed=0
# QOR_WINE_CASES="PATTERN ..." runs only the cases whose names match (case-PATTERN.sh).
read -ra patterns <<<"${QOR_WINE_CASES:-*}"
case_scripts=()
for pattern in "${patterns[@]}"; do
    case_scripts+=("$here"/case-$pattern.sh)
done
for case_script in "${case_scripts[@]}"; do
    [ -e "$case_script" ] || continue
    name=$(basename "$case_script" .sh)
    export QOR_CASE_DIR="$logs/$name"
    mkdir -p "$QOR_CASE_DIR"
    start=$(date +%s)
    ( cd "$QOR_CASE_DIR" && timeout 600 bash "$case_script" ) >"$logs/$name.log" 2>&1 </dev/null
    status=$?
    took=$(( $(date +%s) - start ))
    if [ $status -eq 0 ]; then
        passed=$((passed + 1))
        echo "PASS $name (${took}s)"
    else
        failed=$((failed + 1))
        echo "FAIL $name (exit $status, ${took}s); last lines of $logs/$name.log:"
        tail -n 20 "$logs/$name.log" | sed 's/^/    /'
        # A program that outlived its timeout must not disturb the next case.
        wineserver -k >/dev/null 2>&1
        wineserver -p
    fi
done

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
