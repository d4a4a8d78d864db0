#!/usr/bin/env bash
# The module's own switches: the destination (-d, /D=; quoted with its spaces) over the script's
# Path and a saved destination, and shown by the dialog; the password (-p) for encrypted entries
# and headers, right and wrong, never written anywhere; the log file (-log, /LOG=) in UTF-8 in a
# silent run and a dialog run alike; the list of switches (-?, /?, -h). A Setup program gets the
# silent switch and the switches of its own (whatever their characters), and none of the module's.
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
printf 'payload\r\n' >"$src/payload.txt"
printf 'accent\r\n' >"$src/caf$(printf '\303\251').txt"
cp "$recorder" "$src/rec.exe"
inst="$QOR_CASE_DIR/installers"
mkdir -p "$inst"
path="$QOR_CASE_DIR/script path"
wpath_=$(wpath "$path")
cat >"$inst/script.txt" <<SCRIPT
SavePath
Path=$wpath_
Setup=rec.exe post
SCRIPT
"$qorpack" create -q --script "$inst/script.txt" -p secret --sfx "$module" "$inst/data.exe" -C "$src" .
"$qorpack" create -q --script "$inst/script.txt" -p secret --encrypt-headers --sfx "$module" \
    "$inst/headers.exe" -C "$src" .

# A destination saved for the script's Path by an earlier run.
key='HKCU\Software\Ambrel SFX'
name=$(printf '%s' "$wpath_" | tr ':\\/' '%%%')
saved="$QOR_CASE_DIR/saved place"
forget() { timeout 120 wine reg delete "$key" /v "$name" /f >/dev/null 2>&1 || true; }
trap forget EXIT
timeout 120 wine reg add "$key" /v "$name" /t REG_SZ /d "$(wpath "$saved")" /f >/dev/null

log="$QOR_CASE_DIR/run.log"
wlog=$(wpath "$log")
# A fresh destination $dest for run NAME (its name has a space), and no log or record yet.
place() {
    dest="$QOR_CASE_DIR/given place $1"
    rm -rf "$dest" "$log" "$record"
    wdest=$(wpath "$dest")
}
# A silent run NAME of INSTALLER with SWITCHES.
silent_run() {
    unattended "$QOR_CASE_DIR/$1.seen" "\"$(wpath "$inst/$2")\" $3"
    echo "$1: exit code $code"
}
installed() {
    cmp -s "$src/payload.txt" "$dest/payload.txt" || { echo "$1: not installed into $dest"; exit 1; }
    [ ! -e "$path" ] && [ ! -e "$saved" ] || { echo "$1: installed into Path or the saved place"; exit 1; }
}
# The Setup program is not waited for: give it a moment to finish its record.
recorded() {
    for _ in $(seq 50); do
        grep -q '^end$' "$record" 2>/dev/null && break
        sleep 0.2
    done
    cat "$record"
}

# The right password with each form of the destination; the setup program gets "-s lang=de".
place right
silent_run right data.exe "-s -d\"$wdest\" -psecret /LOG=\"$wlog\" lang=de"
[ "$code" = 0 ] || exit 1
installed right
recorded
expect "$record" "start=\"$wdest\\rec.exe\" post -s lang=de"
reject "$record" "secret"
# The log: the installer and its switches first (the password masked), the names in UTF-8.
head -n1 "$log" | tr -d '\r' | cut -d' ' -f3- >"$QOR_CASE_DIR/first.txt"
printf '%s\n' "$(wpath "$inst/data.exe") -s -d\"$wdest\" -p*** /LOG=\"$wlog\" lang=de" |
    diff - "$QOR_CASE_DIR/first.txt" || { echo "the log's first line"; exit 1; }
expect "$log" "Extracting caf$(printf '\303\251').txt"
reject "$log" "secret"
log_ends "$log" 0
# Remembered for the next run.
timeout 120 wine reg query "$key" /v "$name" | tr -d '\r' | grep -qF "$wdest" ||
    { echo "the given destination was not saved"; exit 1; }
timeout 120 wine reg add "$key" /v "$name" /t REG_SZ /d "$(wpath "$saved")" /f >/dev/null

place headers
# A switch of the setup program's own outside the code page reaches it whole.
silent_run headers headers.exe "/S /D=\"$wdest\" -psecret name=Жд"
[ "$code" = 0 ] || exit 1
installed headers
expect <(recorded) "wstart=\"$wdest\\rec.exe\" post /S name=Жд"

# A wrong password: the entries (or the headers, and with them the script) fail their check; no
# file is left, no setup program runs.
for installer in data headers; do
    place "wrong-$installer"
    silent_run "wrong-$installer" "$installer.exe" "-s -d\"$wdest\" -pwrong -log\"$wlog\""
    [ "$code" = 3 ] || exit 1
    expect "$log" "wrong password ?"
    [ ! -e "$dest/payload.txt" ] || { echo "a file was left after a wrong password"; exit 1; }
    [ ! -e "$record" ] || { echo "the setup program ran after a wrong password"; exit 1; }
    log_ends "$log" 3
done

# A dialog run: the given destination is the folder shown; the log is written there too.
rm -f "$log"
cat >"$QOR_CASE_DIR/dialog.plan" <<PLAN
start "$(wpath "$inst/data.exe")" -d"$(wpath "$QOR_CASE_DIR/shown here")" /LOG="$wlog"
wait start
text 101
press 2
exit
PLAN
drive "$QOR_CASE_DIR/dialog.plan" "$QOR_CASE_DIR/dialog.seen"
expect "$QOR_CASE_DIR/dialog.seen" "TEXT 101 \"$(wpath "$QOR_CASE_DIR/shown here")\""
expect "$QOR_CASE_DIR/dialog.seen" "EXIT 255"
log_ends "$log" 255

# The list of switches, in a silent run too: help was asked for.
for args in "-?" "/?" "-s -h"; do
    cat >"$QOR_CASE_DIR/help.plan" <<PLAN
start "$(wpath "$inst/data.exe")" $args
wait message
title
text 65535
shot help
press 1
exit
PLAN
    drive "$QOR_CASE_DIR/help.plan" "$QOR_CASE_DIR/help.seen"
    expect "$QOR_CASE_DIR/help.seen" 'TITLE "Installer switches"'
    expect "$QOR_CASE_DIR/help.seen" "-d<PATH>, /D=<PATH>"
    expect "$QOR_CASE_DIR/help.seen" "-log<FILE>, /LOG=<FILE>"
    expect "$QOR_CASE_DIR/help.seen" "EXIT 0"
done
[ ! -e "$path" ] && [ ! -e "$saved" ] || { echo "the list of switches installed something"; exit 1; }
echo "the switches took effect and stayed the module's"
