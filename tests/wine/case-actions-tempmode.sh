#!/usr/bin/env bash
# TempMode: the installer extracts into a new folder of its own in the user's temporary folder
# (never one that is already there), installs without a click, waits for its Setup program
# (which runs inside that folder with the files present) and removes the folder at the end.
# With a question: Yes installs the same way; No ends with 255 and leaves no folder behind.
# Cancel in the dialog, before or during extraction, leaves no folder either. A folder of the user's whose name begins with
# the tag survives an installer that ends before it made its temporary folder.
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
cp "$recorder" "$src/rec.exe"
printf 'payload\r\n' >"$src/payload.txt"

profile=$(ls -d "$WINEPREFIX"/drive_c/users/*/Temp | grep -v /Public/ | head -n1)
temp=$profile
folders() { (cd "$temp" && ls -d QorSFX* 2>/dev/null | sort) || true; }

# Somebody else's folder under the first free name: the installer must not take it over.
n=0
while [ -e "$temp/QorSFX$n" ]; do n=$((n + 1)); done
planted="$temp/QorSFX$n"
mkdir "$planted"
printf 'theirs\r\n' >"$planted/planted.txt"
trap 'rm -rf "$planted"' EXIT
before=$(folders)

build() {  # name, script
    printf '%s' "$2" >"$QOR_CASE_DIR/$1.txt"
    "$qorpack" create -q --sfx "$module" --script "$QOR_CASE_DIR/$1.txt" "$QOR_CASE_DIR/$1.exe" -C "$src" .
}
no_folder_left() {
    [ "$(folders)" = "$before" ] || { echo "$1: temporary folders left: $(folders)"; exit 1; }
    grep -q theirs "$planted/planted.txt" || { echo "$1: someone else's folder was touched"; exit 1; }
}
check_setup_inside() {  # name
    expect "$record" 'start='
    local cwd
    cwd=$(sed -n 's/^cwd=//p' "$record")
    case "$cwd" in
        'C:\users\'*'\Temp\QorSFX'*) ;;
        *) echo "$1: setup ran in $cwd"; exit 1 ;;
    esac
    [ "${cwd##*\\}" != "QorSFX$n" ] || { echo "$1: took over an existing folder"; exit 1; }
    # Waited for: the files were still there at its end, and the folder went afterwards.
    expect "$record" 'done=sleep=1500'
    expect "$record" 'present=payload.txt'
}

build plain 'TempMode
Setup=rec.exe sleep=1500 look=payload.txt
'
rm -f "$record"
set +e
(cd "$QOR_CASE_DIR" && timeout 120 wine plain.exe)
code=$?
set -e
[ "$code" -eq 0 ] || { echo "plain: exit code $code"; exit 1; }
check_setup_inside plain
no_folder_left plain

build asked 'TempMode=Extract now?@Temp setup
Setup=rec.exe sleep=1500 look=payload.txt
'
rm -f "$record"
cat >plan-yes.txt <<PLAN
start asked.exe
wait message
title
text 65535
press 6
exit
PLAN
drive plan-yes.txt out-yes.txt
expect out-yes.txt 'TITLE "Temp setup"'
expect out-yes.txt "TEXT 65535 \"Extract now?$nbsp\""
expect out-yes.txt 'EXIT 0'
check_setup_inside asked
no_folder_left asked

rm -f "$record"
cat >plan-no.txt <<PLAN
start asked.exe
wait message
press 7
exit
PLAN
drive plan-no.txt out-no.txt
expect out-no.txt 'EXIT 255'
[ ! -e "$record" ] || { echo "declined, yet setup ran"; exit 1; }
no_folder_left declined

# Silent=0 undoes the unattended level TempMode sets, so the dialog waits for a click.
build waiting 'TempMode
Silent=0
'
cat >plan-cancel.txt <<PLAN
start waiting.exe
wait start
text 101
state 101
press 2
exit
PLAN
drive plan-cancel.txt out-cancel.txt
expect out-cancel.txt 'TEXT 101 "C:\users\'
expect out-cancel.txt 'STATE 101 enabled=0'
expect out-cancel.txt 'EXIT 255'
no_folder_left cancelled

# Cancel while extracting (slow to decode, so the click lands in the middle): whether the
# extraction stops at the next entry or through the fatal exit, the folder goes.
slow="$QOR_CASE_DIR/slow"
mkdir -p "$slow"
seq 1 3000000 >"$slow/numbers.txt"
printf 'TempMode\r\n' >"$QOR_CASE_DIR/slow.txt"
"$qorpack" create -q -m ppm --sfx "$module" --script "$QOR_CASE_DIR/slow.txt" "$QOR_CASE_DIR/slow.exe" -C "$slow" .
cat >plan-break.txt <<PLAN
start slow.exe
wait start
sleep 300
press 2
exit
PLAN
drive plan-break.txt out-break.txt
expect out-break.txt 'EXIT 255'
no_folder_left "cancelled while extracting"

# Started in a folder of the user's named like a temporary one, declining the license ends
# the installer before it made its folder: the user's folder stays as it was.
mine="$QOR_CASE_DIR/QorSFX mine"
mkdir -p "$mine"
printf 'mine\r\n' >"$mine/notes.txt"
build licensed 'TempMode
License
{
Terms.
}
'
cat >"$mine/plan-decline.txt" <<PLAN
start $(wpath "$QOR_CASE_DIR/licensed.exe")
wait license
press 2
exit
PLAN
(cd "$mine" && drive plan-decline.txt out-decline.txt)
expect "$mine/out-decline.txt" 'EXIT 255'
[ -f "$mine/notes.txt" ] || { echo "the user's folder was removed"; exit 1; }
no_folder_left license
echo "temporary mode used a folder of its own and removed it"
