#!/usr/bin/env bash
# The script given to qorpack with --script becomes the installer's script: its Path command
# sends the silent extraction into a folder below the current one, and a second installer with
# the script in UTF-16 (with a byte-order mark) is read the same way.
set -eu
qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
[ -x "$qorpack" ] || { echo "missing $qorpack"; exit 1; }
[ -f "$module" ] || { echo "missing $module"; exit 1; }

cd "$QOR_CASE_DIR"
mkdir -p src/sub
printf 'payload\n' > src/file.txt
printf 'nested\n' > src/sub/nested.txt

printf 'Title=Script case\r\nPath=.\\target\\inner\r\nOverwrite=1\r\n' > script-ansi.txt
# The same script as UTF-16LE with a byte-order mark.
{ printf '\377\376'; iconv -f ASCII -t UTF-16LE script-ansi.txt; } > script-utf16.txt

for script in script-ansi.txt script-utf16.txt; do
    rm -rf out && mkdir out
    "$qorpack" create --script "$script" --sfx "$module" setup.exe -C src .
    set +e
    ( cd out && timeout 120 wine ../setup.exe -s )
    code=$?
    set -e
    echo "$script: installer exit code $code"
    [ "$code" -eq 0 ] || { echo "expected exit 0"; exit 1; }
    diff -r src out/target/inner || { echo "$script: not extracted into the script's Path"; exit 1; }
done
echo "scripts read by the module"
