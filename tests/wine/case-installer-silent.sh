#!/usr/bin/env bash
# An installer built by qorpack, run silently in an empty folder, extracts the packed tree into
# that folder (the current folder is the destination when the script names none) and ends with
# exit code 0.
set -eu
qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
[ -x "$qorpack" ] || { echo "missing $qorpack"; exit 1; }
[ -f "$module" ] || { echo "missing $module"; exit 1; }

src="$QOR_CASE_DIR/src"
mkdir -p "$src/docs/deep/er" "$src/empty folder"
printf 'read me\r\n' > "$src/readme.txt"
: > "$src/empty.txt"
head -c 300000 /dev/urandom > "$src/docs/data.bin"
printf 'nested\n' > "$src/docs/deep/er/nested.txt"
printf 'unicode\n' > "$src/docs/caf$(printf '\303\251').txt"

"$qorpack" create --sfx "$module" "$QOR_CASE_DIR/installer.exe" -C "$src" .

out="$QOR_CASE_DIR/out"
mkdir -p "$out"
set +e
( cd "$out" && timeout 120 wine "$QOR_CASE_DIR/installer.exe" -s )
code=$?
set -e
echo "installer exit code: $code"
[ "$code" -eq 0 ] || { echo "expected exit 0"; exit 1; }

# Same folders, same files, same bytes.
diff -r "$src" "$out" || { echo "extracted tree differs"; exit 1; }
[ -d "$out/empty folder" ] || { echo "empty folder missing"; exit 1; }
echo "tree extracted intact"
