#!/usr/bin/env bash
# Builds everything and runs every test: unit and end-to-end tests under ASan+UBSan on the host,
# then the Windows module and installers under Wine. Exits non-zero on any failure.
#
#   bash scripts/test.sh
#
# Build folders: build/host-asan (tests), build/host (release: qorpack, benchmarks, not run
# here), build/win32 (qorsfx.exe, qorpack.exe); Wine state in build/wineprefix.
set -u
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
started=$(date +%s)

failures=()
step() {
    local name=$1
    shift
    echo "==> $name"
    if ! "$@"; then
        echo "==> $name: FAILED"
        failures+=("$name")
        return 1
    fi
}

build_preset() {
    cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

step "install dependencies" bash scripts/install-deps.sh || exit 1

built_asan=0
step "build host-asan" build_preset host-asan && built_asan=1
step "build host" build_preset host
step "build win32" build_preset win32

if [ $built_asan -eq 1 ]; then
    step "unit and end-to-end tests" \
        ctest --test-dir build/host-asan --output-on-failure -j "$jobs"
fi
step "wine tests" bash tests/wine/run.sh build

echo "==> finished in $(( $(date +%s) - started ))s"
if [ ${#failures[@]} -ne 0 ]; then
    printf 'FAILED: %s\n' "${failures[@]}"
    exit 1
fi
echo "all passed"
