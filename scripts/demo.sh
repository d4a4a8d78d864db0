#!/usr/bin/env bash
# Builds qorpack and the module, turns sample/ and a script (title, text, license, destination)
# into an installer, and uses it under Wine as a person would: the test driver accepts the
# license and presses Install.
#
#   bash scripts/demo.sh
#
# Results: build/demo/installer.exe, what it extracted in build/demo/out, and screenshots of the
# license and start dialogs in build/demo/*.png.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh || exit 1
build() {
    echo "==> building $2 ($1)"
    cmake --preset "$1" "${@:3}" >/dev/null && cmake --build --preset "$1" -j "$jobs" --target "$2"
}
build win32 qorsfx || { echo "demo: the module did not build" >&2; exit 1; }
build win32 qordriver || { echo "demo: the test driver did not build" >&2; exit 1; }
build host qorpack -DQOR_TESTS=OFF || { echo "demo: qorpack did not build" >&2; exit 1; }

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/out"

export WINEPREFIX="$root/build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$demo/.display" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'wineserver -k >/dev/null 2>&1; kill $xvfb_pid 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s "$demo/.display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$demo/.display")"
# The prefix is shared with the Wine tests, which mark an initialised one the same way.
if [ ! -f "$WINEPREFIX/.qor-initialised" ]; then
    echo "==> preparing the Wine prefix (once)"
    rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
    timeout 300 wine wineboot --init >/dev/null 2>&1
    timeout 120 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 &&
    timeout 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 &&
        touch "$WINEPREFIX/.qor-initialised"
    timeout 120 wineserver -w
fi

echo "==> packing sample/ with scripts/demo-script.txt into build/demo/installer.exe"
# The script names its destination through an environment variable, expanded by the module.
"$root/build/host/qorpack" create --sfx "$root/build/win32/qorsfx.exe" --script scripts/demo-script.txt \
    "$demo/installer.exe" -C sample . || { echo "demo: qorpack create failed" >&2; exit 1; }
ls -l "$demo/installer.exe"

# What the Wine cases find in their environment (tests/wine/run.sh), pointed at the demo.
export QOR_WIN32_DIR="$root/build/win32" QOR_HOST_DIR="$root/build/host"
export QOR_CASE_DIR="$demo" QOR_SHOTS_DIR="$demo"
. "$root/tests/wine/lib.sh"
export QOR_DEMO_DEST
QOR_DEMO_DEST=$(wpath "$demo/out")
cat >"$demo/plan.txt" <<'PLAN'
start installer.exe
wait license
shot license
press 1
wait start
title
text 101
shot start
press 1
exit
PLAN
echo "==> running the installer through its dialogs (the driver accepts the license and presses Install)"
( cd "$demo" && drive plan.txt "$demo/seen.txt" )
code=$(sed -n 's/^EXIT //p' "$demo/seen.txt")
echo "==> extracted into build/demo/out:"
( cd "$demo/out" && find . -mindepth 1 -printf '%y %8s  %P\n' | sort -k3 )
echo "==> screenshots: build/demo/demo-license.png, build/demo/demo-start.png"
echo "==> exit code: ${code:-none}"
[ "${code:-1}" = 0 ]
