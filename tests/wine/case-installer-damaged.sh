#!/usr/bin/env bash
# An installer whose packed data was damaged after it was built, run silently: the error box
# names corrupt installation files, then the start dialog shows the log (the CRC error line) with
# "Close"; closed, the installer ends with the CRC error code 3 and leaves no damaged file behind;
# the intact file beside it is still extracted.
set -eu
. "$(dirname "$0")/lib.sh"
[ -x "$qorpack" ] || { echo "missing $qorpack"; exit 1; }
[ -f "$module" ] || { echo "missing $module"; exit 1; }

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
printf 'intact\n' > "$src/a-intact.txt"
{ printf 'VICTIM'; head -c 200000 /dev/urandom; } > "$src/victim.bin"
"$qorpack" create --method store --sfx "$module" "$QOR_CASE_DIR/installer.exe" -C "$src" a-intact.txt victim.bin

# Flip one byte well inside victim.bin's stored data.
offset=$(grep -boa 'VICTIM' "$QOR_CASE_DIR/installer.exe" | tail -n1 | cut -d: -f1)
[ -n "$offset" ] || { echo "victim data not found"; exit 1; }
pos=$((offset + 5000))
byte=$(od -An -tu1 -j "$pos" -N1 "$QOR_CASE_DIR/installer.exe" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$QOR_CASE_DIR/installer.exe" bs=1 seek="$pos" conv=notrunc status=none

out="$QOR_CASE_DIR/out"
mkdir -p "$out"
cat >"$out/plan.txt" <<PLAN
start "$(wpath "$QOR_CASE_DIR/installer.exe")" -s
wait message
text 65535
press 1
wait start
text 1
text 103
shot log
press 1
exit
PLAN
( cd "$out" && drive plan.txt "$QOR_CASE_DIR/seen.txt" )
rm -f "$out/plan.txt"
expect "$QOR_CASE_DIR/seen.txt" 'TEXT 65535 "Some installation files are corrupt.'
expect "$QOR_CASE_DIR/seen.txt" 'TEXT 1 "Close"'
expect "$QOR_CASE_DIR/seen.txt" 'CRC failed in victim.bin'
# The lines gathered while the silent run was out of sight come first, in their order.
expect "$QOR_CASE_DIR/seen.txt" 'TEXT 103 "Extracting a-intact.txt\nExtracting victim.bin\nCRC failed in victim.bin'
expect "$QOR_CASE_DIR/seen.txt" 'EXIT 3'

[ ! -e "$out/victim.bin" ] || { echo "the damaged file was left behind"; exit 1; }
[ -f "$out/a-intact.txt" ] || { echo "the intact file is missing"; exit 1; }
echo "damage reported, nothing damaged left"
