#!/usr/bin/env bash
# The start dialog's flow around the extraction, as a person meets it: a destination that cannot
# be entered, Cancel during the extraction, a missing volume (cancelled, and found after it was
# put back), and the silent levels of the script and the command line.
set -eu
. "$(dirname "$0")/lib.sh"
module_size=$(stat -c %s "$module")

# Runs the plan on stdin in a fresh folder $out against installer $1; what the driver saw is $seen.
run() {
    local name=$1 installer=$2 args=${3:-}
    out="$QOR_CASE_DIR/$name"
    rm -rf "$out" && mkdir -p "$out"
    { echo "start \"$(wpath "$QOR_CASE_DIR/$installer")\" $args"; cat; } >"$out/plan.txt"
    ( cd "$out" && drive plan.txt "$QOR_CASE_DIR/$name.seen" )
    rm -f "$out/plan.txt"
    seen="$QOR_CASE_DIR/$name.seen"
}

small="$QOR_CASE_DIR/small"
mkdir -p "$small"
printf 'one\n' >"$small/one.txt"
"$qorpack" create -q --sfx "$module" "$QOR_CASE_DIR/small.exe" -C "$small" .

# A destination below a file cannot be entered: the path in quotes, then the reason; code 1.
blocker="$QOR_CASE_DIR/blocker"
printf 'x' >"$blocker"
run unreachable small.exe <<PLAN
wait start
type 101 $(wpath "$blocker")\\inner
press 1
wait message
text 65535
shot unreachable
press 1
exit
PLAN
expect "$seen" "TEXT 65535 \"\"$(wpath "$blocker")\\inner\"\\nfolder is not accessible$nbsp\""
expect "$seen" 'EXIT 1'

# Cancel while thousands of files are being extracted: it stops between files (every file there
# is whole), the rest is not extracted, and the code is 255.
many="$QOR_CASE_DIR/many"
mkdir -p "$many"
head -c 40000000 /dev/urandom | split -b 8000 -a 4 - "$many/f"
"$qorpack" create -q -m store --sfx "$module" "$QOR_CASE_DIR/many.exe" -C "$many" .
run cancel many.exe <<'PLAN'
wait start
press 1
sleep 400
press 2
exit
PLAN
expect "$seen" 'EXIT 255'
extracted=$(find "$out" -type f | wc -l)
total=$(find "$many" -type f | wc -l)
echo "cancelled after $extracted of $total files"
[ "$extracted" -lt "$total" ] || { echo "Cancel did not stop the extraction"; exit 1; }
for f in "$out"/f*; do
    [ -e "$f" ] || continue
    cmp -s "$f" "$many/$(basename "$f")" || { echo "partial file left: $f"; exit 1; }
done

# A volume set whose second volume is missing: the dialog names it; Cancel logs the absent volume,
# the split file fails its check and no part of it is left (code 3); OK after the volume was put
# back extracts everything.
vols="$QOR_CASE_DIR/vols"
mkdir -p "$vols"
head -c 400000 /dev/urandom >"$vols/big.bin"
"$qorpack" create -q -m store --volume-size $((module_size + 150000)) --sfx "$module" \
    "$QOR_CASE_DIR/setup.exe" -C "$vols" .
[ -f "$QOR_CASE_DIR/setup.q00" ] || { echo "no second volume"; ls "$QOR_CASE_DIR"; exit 1; }
mv "$QOR_CASE_DIR/setup.q00" "$QOR_CASE_DIR/aside.q00"
run volume-cancel setup.exe <<'PLAN'
wait start
press 1
wait nextvol
text 101
shot nextvol
press 2
wait message
text 65535
press 1
wait start
text 103
text 1
press 1
exit
PLAN
expect "$seen" 'setup.q00"'
expect "$seen" 'TEXT 65535 "Some installation files are corrupt.'
expect "$seen" 'The required volume is absent'
expect "$seen" 'TEXT 1 "Close"'
expect "$seen" 'EXIT 3'
[ ! -e "$out/big.bin" ] || { echo "part of the split file was left"; exit 1; }

on_shot_back() { mv "$QOR_CASE_DIR/aside.q00" "$QOR_CASE_DIR/setup.q00"; }
run volume-found setup.exe <<'PLAN'
wait start
press 1
wait nextvol
shot back
press 1
exit
PLAN
expect "$seen" 'EXIT 0'
cmp "$vols/big.bin" "$out/big.bin"

# Silent level 2 from the script: the license is still shown, then the dialog installs by itself
# while visible (a replace question shows it standing behind).
cat >"$QOR_CASE_DIR/level2.txt" <<'SCRIPT'
Silent=2
License
{
Terms.
}
SCRIPT
"$qorpack" create -q --script "$QOR_CASE_DIR/level2.txt" --sfx "$module" "$QOR_CASE_DIR/level2.exe" -C "$small" .
out="$QOR_CASE_DIR/level2"
rm -rf "$out" && mkdir -p "$out" && printf 'old\n' >"$out/one.txt"
{ echo "start \"$(wpath "$QOR_CASE_DIR/level2.exe")\""; cat <<'PLAN'; } >"$out/plan.txt"
wait license
press 1
wait replace
wait start
state 101
state 1
shot level2
wait replace
press 108
exit
PLAN
( cd "$out" && drive plan.txt "$QOR_CASE_DIR/level2.seen" )
expect "$QOR_CASE_DIR/level2.seen" 'STATE 101 enabled=0 visible=1'
expect "$QOR_CASE_DIR/level2.seen" 'EXIT 0'
cmp "$small/one.txt" "$out/one.txt"

# Silent level 1, from the script or from -s: no window at all, not even the license.
printf 'Silent=1\nLicense\n{\nTerms.\n}\n' >"$QOR_CASE_DIR/level1.txt"
"$qorpack" create -q --script "$QOR_CASE_DIR/level1.txt" --sfx "$module" "$QOR_CASE_DIR/level1.exe" -C "$small" .
run level1-script level1.exe <<'PLAN'
silent
PLAN
expect "$seen" 'EXIT 0'
cmp "$small/one.txt" "$out/one.txt"
run level1-switch level2.exe -s <<'PLAN'
silent
PLAN
expect "$seen" 'EXIT 0'
cmp "$small/one.txt" "$out/one.txt"
echo "the dialog's flow held"
