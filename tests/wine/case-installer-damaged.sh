#!/usr/bin/env bash
# An installer whose packed data was damaged after it was built, run silently: it ends by itself
# with the CRC error code 3, without an error box or the log dialog, the CRC error line in its log
# file; it leaves no damaged file behind, and the intact file beside it is still extracted.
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
log="$QOR_CASE_DIR/damaged.log"
( cd "$out" && unattended "$QOR_CASE_DIR/seen.txt" "\"$(wpath "$QOR_CASE_DIR/installer.exe")\" -s /LOG=\"$(wpath "$log")\"" &&
    [ "$code" = 3 ] ) || { echo "expected exit 3"; exit 1; }
# Every line in the order of the run, the CRC error among them.
tr -d '\r' <"$log" | cut -d' ' -f3- | sed -n 2,4p >"$QOR_CASE_DIR/lines.txt"
printf 'Extracting a-intact.txt\nExtracting victim.bin\nCRC failed in victim.bin\n' |
    diff - "$QOR_CASE_DIR/lines.txt" || { echo "the log does not tell the run"; exit 1; }
log_ends "$log" 3

# Shown, the same damage ends in a message box whose text is whole (its last character included,
# and the no-break space that keeps it in sight), and the log behind it is not left selected.
rm -rf "$out" && mkdir -p "$out"
cat >"$out/plan.txt" <<PLAN
start "$(wpath "$QOR_CASE_DIR/installer.exe")"
wait start
press 1
wait message
text 65535
shot corrupt
press 1
wait start
text 1
sel 103
shot log
press 1
exit
PLAN
( cd "$out" && drive plan.txt "$QOR_CASE_DIR/seen.txt" )
rm -f "$out/plan.txt"
expect "$QOR_CASE_DIR/seen.txt" "TEXT 65535 \"Some installation files are corrupt.\\nPlease download a fresh copy and retry the installation$nbsp\""
expect "$QOR_CASE_DIR/seen.txt" 'TEXT 1 "Close"'
grep -Eq '^SEL 103 ([0-9]+) \1$' "$QOR_CASE_DIR/seen.txt" || { echo "the log is shown selected"; exit 1; }
expect "$QOR_CASE_DIR/seen.txt" 'EXIT 3'

[ ! -e "$out/victim.bin" ] || { echo "the damaged file was left behind"; exit 1; }
[ -f "$out/a-intact.txt" ] || { echo "the intact file is missing"; exit 1; }
echo "damage reported, nothing damaged left"
