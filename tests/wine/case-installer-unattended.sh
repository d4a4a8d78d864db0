#!/usr/bin/env bash
# A silent run never waits for a person: whatever it meets, it ends by itself without showing a
# window, tells the outcome by its exit code and leaves the story in its log file. Existing files
# are replaced (each replacement logged) unless the script's Overwrite keeps them; a password that
# is needed and not given, and a volume that is not there, end the run as their cancelled prompts
# would; a destination that cannot be made ends it with the create error; a fatal error (the
# header password) ends it at once, without the dialog that waits for "Close".
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
printf 'new a\n' >"$src/a.txt"
printf 'new b\n' >"$src/b.txt"
inst="$QOR_CASE_DIR/installers"
mkdir -p "$inst"
pack() {  # name, script text or "", further qorpack options
    local name=$1 script=$2
    shift 2
    if [ -n "$script" ]; then
        printf '%s' "$script" >"$inst/$name.txt"
        set -- --script "$inst/$name.txt" "$@"
    fi
    "$qorpack" create -q "$@" --sfx "$module" "$inst/$name.exe" -C "$src" .
}
# A fresh destination, holding old copies of a.txt and b.txt with "old".
fresh() {
    dest="$QOR_CASE_DIR/dest-$1"
    rm -rf "$dest" && mkdir -p "$dest"
    if [ "${2:-}" = old ]; then
        printf 'old a\n' >"$dest/a.txt"
        printf 'old b\n' >"$dest/b.txt"
    fi
    wdest=$(wpath "$dest")
    log="$QOR_CASE_DIR/$1.log"
    wlog=$(wpath "$log")
    rm -f "$log"
}
same() { cmp -s "$1" "$2" || { echo "$2 differs from $1"; exit 1; }; }
nothing_in() { [ -z "$(ls -A "$1")" ] || { echo "files left in $1:"; ls -A "$1"; exit 1; }; }
exits() { [ "$code" = "$1" ] || { echo "exit code $code, expected $1"; exit 1; }; }

# Existing files without Overwrite: replaced, as Yes to All, one log line each. Silent=1 of the
# script makes the run silent as the switch does.
pack replace "Silent=1
"
fresh replace old
unattended "$QOR_CASE_DIR/replace.seen" "\"$(wpath "$inst/replace.exe")\" -d\"$wdest\" /LOG=\"$wlog\""
exits 0
same "$src/a.txt" "$dest/a.txt"; same "$src/b.txt" "$dest/b.txt"
expect "$log" "Replacing a.txt"
expect "$log" "Replacing b.txt"
log_ends "$log" 0

# The script's Overwrite=2 keeps them (a run that extracted nothing ends with the warning code),
# Overwrite=0 (ask) is answered as above.
pack keep "Overwrite=2
"
fresh keep old
unattended "$QOR_CASE_DIR/keep.seen" "\"$(wpath "$inst/keep.exe")\" -s -d\"$wdest\" -log\"$wlog\""
exits 1
[ "$(cat "$dest/a.txt")" = "old a" ] || { echo "a.txt was replaced"; exit 1; }
reject "$log" "Replacing"
log_ends "$log" 1
pack ask "Overwrite=0
"
fresh ask old
unattended "$QOR_CASE_DIR/ask.seen" "\"$(wpath "$inst/ask.exe")\" -s -d\"$wdest\" -log\"$wlog\""
exits 0
same "$src/b.txt" "$dest/b.txt"
expect "$log" "Replacing b.txt"

# Encrypted entries without -p: no prompt; the entry is reported and nothing extracted, the code
# of a cancelled password prompt (1: no file was extracted).
pack data "" -p secret
fresh data
unattended "$QOR_CASE_DIR/data.seen" "\"$(wpath "$inst/data.exe")\" -s -d\"$wdest\" /LOG=\"$wlog\""
exits 1
nothing_in "$dest"
expect "$log" "No password given for a.txt"
expect "$log" "Wrong password for a.txt"
log_ends "$log" 1

# Encrypted headers without -p: the script cannot be read; a cancelled prompt there is the
# fatal user break, which ends the run at once.
pack headers "Path=C:\\never
" -p secret --encrypt-headers
fresh headers
unattended "$QOR_CASE_DIR/headers.seen" "\"$(wpath "$inst/headers.exe")\" -s /LOG=\"$wlog\""
exits 255
expect "$log" "No password given for $(wpath "$inst/headers.exe")"
log_ends "$log" 255

# A volume that is not there: no prompt, the run ends as when the prompt is cancelled (the file
# split across the missing volume fails its check, code 3, and is not left behind).
vols="$QOR_CASE_DIR/vols"
rm -rf "$vols" && mkdir -p "$vols/src"
printf 'first\n' >"$vols/src/first.txt"
head -c 600000 /dev/urandom >"$vols/src/split.bin"
"$qorpack" create -q --method store --volume-size $(($(stat -c %s "$module") + 150000)) --sfx "$module" \
    "$vols/setup.exe" -C "$vols/src" .
rm "$vols/setup.q00"
fresh volume
unattended "$QOR_CASE_DIR/volume.seen" "\"$(wpath "$vols/setup.exe")\" -s -d\"$wdest\" /LOG=\"$wlog\""
exits 3
same "$vols/src/first.txt" "$dest/first.txt"
[ ! -e "$dest/split.bin" ] || { echo "the cut file was left behind"; exit 1; }
expect "$log" "Cannot open $(wpath "$vols")\\setup.q00"
expect "$log" "The required volume is absent"
log_ends "$log" 3

# The log is written as the run goes: a run killed halfway leaves the lines so far.
many="$QOR_CASE_DIR/many"
mkdir -p "$many"
head -c 40000000 /dev/urandom | split -b 8000 -a 4 - "$many/f"
"$qorpack" create -q -m store --sfx "$module" "$inst/many.exe" -C "$many" .
fresh killed
printf 'start "%s" -s -d"%s" /LOG="%s"\nsleep 1500\nkill\n' "$(wpath "$inst/many.exe")" "$wdest" "$wlog" \
    >"$QOR_CASE_DIR/killed.plan"
drive "$QOR_CASE_DIR/killed.plan" "$QOR_CASE_DIR/killed.seen"
lines=$(grep -c ' Extracting f' "$log" || true)
echo "killed after $lines logged files of $(find "$many" -type f | wc -l)"
[ "$lines" -gt 0 ] || { echo "nothing logged before the kill"; exit 1; }
[ "$(find "$dest" -type f | wc -l)" -ge "$((lines - 1))" ] || { echo "more logged than extracted"; exit 1; }
reject "$log" "Exit code"

# A destination below a file cannot be made: no box, the reason in the log, the create error.
blocker="$QOR_CASE_DIR/blocker"
printf 'x' >"$blocker"
pack plain ""
fresh blocked
unattended "$QOR_CASE_DIR/blocked.seen" "\"$(wpath "$inst/plain.exe")\" -s -d\"$(wpath "$blocker")\\inner\" /LOG=\"$wlog\""
exits 9
expect "$log" "\"$(wpath "$blocker")\\inner\" folder is not accessible"
log_ends "$log" 9
echo "every silent run ended by itself"
