#!/usr/bin/env bash
# SavePath: a silent installation stores its destination under the current user, named after
# the script's Path with ':' and '\' turned into '%'; a destination typed in the next run
# replaces it, and the run after that shows the saved destination instead of the script's.
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
printf 'payload\r\n' >"$src/payload.txt"
first="$QOR_CASE_DIR/first"
second="$QOR_CASE_DIR/second"
wfirst=$(wpath "$first")
wsecond=$(wpath "$second")
name=$(printf '%s' "$wfirst" | tr ':\\/' '%%%')

key='HKCU\Software\Ambrel SFX'
forget() { timeout 120 wine reg delete "$key" /v "$name" /f >/dev/null 2>&1 || true; }
trap forget EXIT
forget

cat >"$QOR_CASE_DIR/script.txt" <<SCRIPT
SavePath
Path=$wfirst
SCRIPT
"$qorpack" create -q --sfx "$module" --script "$QOR_CASE_DIR/script.txt" "$QOR_CASE_DIR/setup.exe" -C "$src" .

saved() { timeout 120 wine reg query "$key" /v "$name" 2>/dev/null | tr -d '\r' | sed -n "s/^ *.* REG_SZ *//p"; }

set +e
timeout 120 wine "$QOR_CASE_DIR/setup.exe" -s
code=$?
set -e
[ "$code" -eq 0 ] || { echo "exit code $code"; exit 1; }
cmp "$src/payload.txt" "$first/payload.txt" || { echo "not installed into the script's Path"; exit 1; }
[ "$(saved)" = "$wfirst" ] || { echo "saved: '$(saved)', expected '$wfirst'"; exit 1; }

cat >plan-type.txt <<PLAN
start setup.exe
wait start
text 101
type 101 $wsecond
press 1
exit
PLAN
drive plan-type.txt out-type.txt
expect out-type.txt "TEXT 101 \"$wfirst\""
expect out-type.txt 'EXIT 0'
cmp "$src/payload.txt" "$second/payload.txt" || { echo "not installed into the typed folder"; exit 1; }
[ "$(saved)" = "$wsecond" ] || { echo "saved: '$(saved)', expected '$wsecond'"; exit 1; }

cat >plan-show.txt <<PLAN
start setup.exe
wait start
text 101
press 2
exit
PLAN
drive plan-show.txt out-show.txt
expect out-show.txt "TEXT 101 \"$wsecond\""
expect out-show.txt 'EXIT 255'
echo "the destination was saved and offered again"
