#!/usr/bin/env bash
# qorpack.exe, the Windows build of the archiver, packs a tree with names beyond ASCII under
# Wine; the host qorpack reads the result back unchanged, and the installer qorpack.exe makes
# extracts the same tree silently with exit code 0.
set -eu
qorpack_exe="$QOR_WIN32_DIR/qorpack.exe"
qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
for f in "$qorpack_exe" "$qorpack" "$module"; do
    [ -f "$f" ] || { echo "missing $f"; exit 1; }
done

cd "$QOR_CASE_DIR"
mkdir -p src/sub "src/empty folder"
printf 'hello\r\n' > src/a.txt
printf 'accent\n' > "src/sub/caf$(printf '\303\251').txt"
head -c 150000 /dev/urandom > src/sub/noise.bin

timeout 120 wine "$qorpack_exe" create --method lz archive.qor -C src .
timeout 120 wine "$qorpack_exe" test archive.qor
"$qorpack" extract archive.qor -C host-out >/dev/null
diff -r src host-out || { echo "host extraction of the Windows-made archive differs"; exit 1; }

timeout 120 wine "$qorpack_exe" create --sfx "$(winepath -w "$module")" setup.exe -C src .
mkdir -p out
set +e
( cd out && timeout 120 wine ../setup.exe -s )
code=$?
set -e
echo "installer exit code: $code"
[ "$code" -eq 0 ] || { echo "expected exit 0"; exit 1; }
diff -r src out || { echo "installer extraction differs"; exit 1; }

# The Windows console passes wildcards on as typed: qorpack.exe expands them (without case, in the
# folder named before the mask, never taking the archive being written), and a mask that matches
# nothing is an open error.
printf 'upper\r\n' > src/B.TXT
( cd src && timeout 120 wine "$qorpack_exe" create -q ../wild.qor '*.txt' 'sub\*.bin' )
names=$("$qorpack" list --json wild.qor | sed 's/^{"name":"\([^"]*\)".*/\1/' | sort | tr '\n' ' ')
[ "$names" = "B.TXT a.txt sub/noise.bin " ] || { echo "wildcards expanded to: $names"; exit 1; }
set +e
( cd src && timeout 120 wine "$qorpack_exe" create -q ../none.qor '*.none' )
code=$?
set -e
[ "$code" -eq 6 ] || { echo "a mask matching nothing: exit $code, expected 6"; exit 1; }
echo "archives made on Windows read back intact; wildcards expanded"
