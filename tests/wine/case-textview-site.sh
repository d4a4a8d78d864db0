#!/usr/bin/env bash
# The browser site answers through each of its COM interfaces with the results the browser
# expects, counts its references down to its own release, cancels every navigation away from the
# document it loaded, and the text view without a browser engine (Wine has none here) shows the
# text at once as plain text in its placeholder.
set -eu
program="$QOR_WIN32_DIR/test-programs/textview_win32_test.exe"
[ -f "$program" ] || { echo "missing $program"; exit 1; }
cd "$QOR_CASE_DIR"
set +e
timeout 120 wine "$program" > out.txt 2>&1
code=$?
set -e
tr -d '\r' < out.txt
[ "$code" -eq 0 ] || { echo "textview_win32_test exited with $code"; exit 1; }
grep -q '^PASS: 0 failure' out.txt || { echo "no pass line"; exit 1; }
