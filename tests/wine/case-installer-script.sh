#!/usr/bin/env bash
# Installers made with --script (the script stored plain, as UTF-16 on request, as UTF-16 from a
# byte-order mark, and packed) are read by the module: the script's Path sends the silent
# extraction into the folder it names (here .\target\inner, below the current folder) bit for
# bit, and qorpack on the host shows the script each one carries.
set -eu
qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
[ -x "$qorpack" ] || { echo "missing $qorpack"; exit 1; }
[ -f "$module" ] || { echo "missing $module"; exit 1; }

cd "$QOR_CASE_DIR"
mkdir -p src/sub
printf 'payload\n' > src/file.txt
printf 'nested\n' > src/sub/nested.txt
head -c 20000 /dev/urandom > src/noise.bin

# Long enough for packing to shrink it.
{
    printf 'Title=Script case\r\nPath=.\\target\\inner\r\nOverwrite=1\r\n'
    for i in $(seq 30); do printf 'Shortcut=D, "tool%d.exe", , , "Tools"\r\n' "$((i % 4))"; done
} > script-ansi.txt
# The same script as UTF-16LE with a byte-order mark.
{ printf '\377\376'; iconv -f ASCII -t UTF-16LE script-ansi.txt; } > script-utf16.txt

# name|script file|create options
cases='plain|script-ansi.txt|-m store
utf16-asked|script-ansi.txt|-m store --script-utf16
utf16-marked|script-utf16.txt|-m store
packed|script-ansi.txt|-m lz
packed-utf16|script-ansi.txt|-m ppm --script-utf16'

while IFS='|' read -r name script options; do
    rm -rf out setup.exe && mkdir out
    # shellcheck disable=SC2086  # the options are words of their own
    "$qorpack" create -q $options --script "$script" --sfx "$module" setup.exe -C src .
    # The host sees the script as it was written.
    "$qorpack" list setup.exe > listing.txt
    grep -q 'Path=.\\target\\inner' listing.txt || { echo "$name: script not in the listing"; cat listing.txt; exit 1; }
    grep -q 'Shortcut=D, "tool3.exe"' listing.txt || { echo "$name: script cut short"; cat listing.txt; exit 1; }
    set +e
    ( cd out && timeout 120 wine ../setup.exe -s )
    code=$?
    set -e
    echo "$name: installer exit code $code"
    [ "$code" -eq 0 ] || { echo "$name: expected exit 0"; exit 1; }
    # The script's Path, relative to the current folder, is the destination.
    diff -r src out/target/inner || { echo "$name: not extracted into the script's folder bit for bit"; exit 1; }
done <<< "$cases"
echo "installers with scripts extract silently"
