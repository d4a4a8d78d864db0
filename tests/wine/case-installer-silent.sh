#!/usr/bin/env bash
# An installer built by qorpack, run silently in an empty folder, extracts the packed tree into
# that folder (the current folder is the destination when the script names none), with its
# modification times, and ends with exit code 0.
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
seq 1 20000 | sed 's/^/a line of text number /' > "$src/docs/log.txt"
printf 'nested\n' > "$src/docs/deep/er/nested.txt"
printf 'unicode\n' > "$src/docs/caf$(printf '\303\251').txt"

# The default method, the PPM model in a solid stream, and plain storing.
for method in "" "--method ppm --solid" "--method store"; do
    rm -rf "$QOR_CASE_DIR/out" && mkdir -p "$QOR_CASE_DIR/out"
    # shellcheck disable=SC2086
    "$qorpack" create $method --sfx "$module" "$QOR_CASE_DIR/installer.exe" -C "$src" .
    set +e
    ( cd "$QOR_CASE_DIR/out" && timeout 120 wine "$QOR_CASE_DIR/installer.exe" -s )
    code=$?
    set -e
    echo "method '${method:-default}': installer exit code $code"
    [ "$code" -eq 0 ] || { echo "expected exit 0"; exit 1; }
    # Same folders, same files, same bytes.
    diff -r "$src" "$QOR_CASE_DIR/out" || { echo "extracted tree differs"; exit 1; }
    [ -d "$QOR_CASE_DIR/out/empty folder" ] || { echo "empty folder missing"; exit 1; }
    # Modification times of files and folders, to the 100 ns the archive keeps.
    times() { ( cd "$1" && find . -mindepth 1 -exec stat -c '%n %.7Y' {} \; | sort ); }
    diff <(times "$src") <(times "$QOR_CASE_DIR/out") || { echo "times differ"; exit 1; }
done
echo "tree extracted intact"
