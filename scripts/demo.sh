#!/usr/bin/env bash
# Builds qorpack and the module, turns sample/ into an installer and runs it silently under Wine.
#
#   bash scripts/demo.sh
#
# Results: build/demo/installer.exe and what it extracted in build/demo/out.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

bash scripts/install-deps.sh || exit 1
# Only what the demo runs: qorpack from the host build, the module from the Windows build.
build() {
    echo "==> building $2 ($1)"
    cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs" --target "$2"
}
build win32 qorsfx || { echo "demo: the module did not build" >&2; exit 1; }
have_qorpack=1
build host qorpack || { have_qorpack=0; echo "demo: qorpack did not build" >&2; }

module="$root/build/win32/qorsfx.exe"
qorpack="$root/build/host/qorpack"
demo="$root/build/demo"
[ -f "$module" ] || { echo "demo: $module was not built" >&2; exit 1; }
rm -rf "$demo"
mkdir -p "$demo/out"

export WINEPREFIX="$root/build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Shares the prefix with tests/wine/run.sh, which marks an initialised prefix the same way.
first_run=0
[ -f "$WINEPREFIX/.qor-initialised" ] || { first_run=1; rm -rf "$WINEPREFIX"; mkdir -p "$WINEPREFIX"; }
run_wine() {
    # xvfb-run gives the module a display of its own; the prefix settings stop a crash or a
    # hidden window from waiting for someone who is not there.
    xvfb-run -a bash -c '
        if [ "$1" = 1 ]; then
            timeout 300 wine wineboot --init >/dev/null 2>&1
            timeout 120 wine reg add "HKCU\\Software\\Wine\\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
            timeout 120 wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 &&
                touch "$WINEPREFIX/.qor-initialised"
        fi
        shift
        timeout 120 wine "$@"
        code=$?
        timeout 60 wineserver -w
        exit $code' run_wine "$first_run" "$@" 2>/dev/null
}

if [ $have_qorpack -eq 1 ] && [ -x "$qorpack" ]; then
    echo "==> packing sample/ into build/demo/installer.exe"
    "$qorpack" create --sfx "$module" "$demo/installer.exe" -C sample . ||
        { echo "demo: qorpack create failed" >&2; exit 1; }
    ls -l "$demo/installer.exe"
    echo "==> running the installer silently in build/demo/out"
    ( cd "$demo/out" && run_wine "$demo/installer.exe" -s )
    code=$?
    echo "==> extracted:"
    ( cd "$demo/out" && find . -mindepth 1 -printf '%y %8s  %P\n' | sort -k3 )
else
    echo "demo: build/host/qorpack is not available, so there is no installer to build."
    echo "==> running the bare module silently instead (no archive attached)"
    ( cd "$demo/out" && run_wine "$module" -s )
    code=$?
    echo "==> exit code: $code"
    echo "demo: incomplete without qorpack" >&2
    exit 1
fi
echo "==> exit code: $code"
exit $code
