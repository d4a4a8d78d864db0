#!/usr/bin/env bash
# Libraries planted beside an installer (as a browser's download folder may hold them) under the
# names of the system libraries the module loads are never loaded: the module takes them from
# the system folder only.
set -eu
qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
planted="$QOR_WIN32_DIR/test-programs/planted.dll"
[ -f "$planted" ] || { echo "missing $planted"; exit 1; }

downloads="$QOR_CASE_DIR/downloads"
mkdir -p "$downloads" "$QOR_CASE_DIR/src" "$QOR_CASE_DIR/out"
printf 'payload\n' >"$QOR_CASE_DIR/src/file.txt"
printf 'Text=hello\n' >"$QOR_CASE_DIR/script.txt"
"$qorpack" create -q --script "$QOR_CASE_DIR/script.txt" --sfx "$module" "$downloads/setup.exe" -C "$QOR_CASE_DIR/src" .
names="riched20.dll riched32.dll comctl32.dll shlwapi.dll uxtheme.dll version.dll dwmapi.dll msftedit.dll"
for name in $names; do cp "$planted" "$downloads/$name"; done

# Wine prefers its own libraries; told to prefer files on disk, as Windows does for libraries
# outside its known set, it would take a planted one wherever the search reaches the folder.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;riched20,riched32=n,b"
set +e
( cd "$QOR_CASE_DIR/out" && timeout 120 wine "$downloads/setup.exe" -s )
code=$?
set -e
echo "installer exit code $code"
[ "$code" -eq 0 ] || { echo "expected exit 0"; exit 1; }
cmp "$QOR_CASE_DIR/src/file.txt" "$QOR_CASE_DIR/out/file.txt"
loaded=$(cd "$downloads" && ls ./*.loaded 2>/dev/null || true)
[ -z "$loaded" ] || { echo "planted libraries were loaded: $loaded"; exit 1; }
echo "no planted library was loaded"
