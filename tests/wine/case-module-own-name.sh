#!/usr/bin/env bash
# An installer saved under a name outside the ANSI code page (Cyrillic under the prefix's
# Western code page) still opens its own file and extracts: the narrow form of such a path
# only holds question marks, so the module must open itself by its wide name.
set -eu
qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
[ -x "$qorpack" ] || { echo "missing $qorpack"; exit 1; }
[ -f "$module" ] || { echo "missing $module"; exit 1; }

src="$QOR_CASE_DIR/src"
mkdir -p "$src/sub"
printf 'one\r\n' > "$src/one.txt"
printf 'two\n' > "$src/sub/two.txt"

installer="$QOR_CASE_DIR/установка.exe"
"$qorpack" create -q --sfx "$module" "$installer" -C "$src" .

out="$QOR_CASE_DIR/out"
mkdir -p "$out"
set +e
( cd "$out" && timeout 120 wine "$installer" -s )
code=$?
set -e
echo "installer exit code: $code"
[ "$code" -eq 0 ] || { echo "expected exit 0"; exit 1; }
diff -r "$src" "$out" || { echo "extracted tree differs"; exit 1; }
