#!/usr/bin/env bash
# The Windows platform backend through the real system calls: character sets and case folding,
# folder trees, files written, sought, timed and found again (by a wide name among them),
# attributes, full paths, and a fatal exit that deletes the file being written.
set -eu
program="$QOR_WIN32_DIR/test-programs/platform_win32_test.exe"
[ -f "$program" ] || { echo "missing $program"; exit 1; }
cd "$QOR_CASE_DIR"
set +e
timeout 120 wine "$program" > out.txt 2>&1
code=$?
set -e
tr -d '\r' < out.txt
[ "$code" -eq 0 ] || { echo "platform_win32_test exited with $code"; exit 1; }
grep -q '^OK (0 failures)' out.txt || { echo "no pass line"; exit 1; }
