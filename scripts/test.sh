#!/usr/bin/env bash
# Builds everything and runs every test: unit and end-to-end tests under ASan+UBSan on the host,
# then the Windows module and installers under Wine. Exits non-zero on any failure.
#
#   bash scripts/test.sh
#
# Build folders: build/host-asan (tests), build/host (release: qorpack and the benchmarks, which
# are not run here; configured without tests), build/win32 (qorsfx.exe, qorpack.exe), build/fuzz
# (the libFuzzer targets, clang); Wine state in build/wineprefix.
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
    local preset=$1
    shift
    # Keep going past a broken target, so that one failure does not hide the others' results.
    cmake --preset "$preset" "$@" >/dev/null && cmake --build --preset "$preset" -j "$jobs" -- -k 0
}

step "install dependencies" bash scripts/install-deps.sh || exit 1

# The build enforces the layers for the core libraries; this also covers the front ends' code.
step "layer check" bash scripts/check-layers.sh
step "build host-asan" build_preset host-asan
# The tests run from host-asan; the release build only has to provide qorpack and benchmarks.
step "build host" build_preset host -DQOR_TESTS=OFF
step "build win32" build_preset win32

# Tests whose program did not build are reported by ctest as not run, i.e. failed.
if [ -f build/host-asan/CTestTestfile.cmake ]; then
    step "unit and end-to-end tests" \
        ctest --test-dir build/host-asan --output-on-failure -j "$jobs"
fi
step "wine tests" bash tests/wine/run.sh build
# Every fuzz target for a bounded time (about a minute and a half on two cores).
step "fuzz targets" bash scripts/fuzz.sh --seconds "${QOR_FUZZ_SECONDS:-20}"

echo "==> finished in $(( $(date +%s) - started ))s"
if [ ${#failures[@]} -ne 0 ]; then
    printf 'FAILED: %s\n' "${failures[@]}"
    exit 1
fi
echo "all passed"
