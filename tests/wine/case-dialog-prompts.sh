#!/usr/bin/env bash
# The extraction's questions, answered through their dialogs: the password of encrypted entries
# (right, wrong and asked again, empty, cancelled) and of encrypted headers, asked once per
# process unless wrong; and every
# answer of the replace question, with the rename dialog.
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
printf 'new a\n' >"$src/a.txt"
printf 'new b\n' >"$src/b.txt"
printf 'new c\n' >"$src/c.txt"
"$qorpack" create -q -p secret --sfx "$module" "$QOR_CASE_DIR/data.exe" -C "$src" .
"$qorpack" create -q -p secret --encrypt-headers --sfx "$module" "$QOR_CASE_DIR/headers.exe" -C "$src" .
"$qorpack" create -q --sfx "$module" "$QOR_CASE_DIR/plain.exe" -C "$src" .

# Runs PLAN (steps after "start INSTALLER") in a fresh folder; the folder is $out afterwards.
run() {
    local name=$1 installer=$2
    out="$QOR_CASE_DIR/$name"
    rm -rf "$out" && mkdir -p "$out"
    if [ -n "${prefill:-}" ]; then
        for f in a b c; do printf 'old %s\n' "$f" >"$out/$f.txt"; done
        # A size worth grouping in the replace question.
        head -c 1234567 /dev/zero >"$out/b.txt"
    fi
    { echo "start \"$(wpath "$QOR_CASE_DIR/$installer")\""; cat; } >"$out/plan.txt"
    ( cd "$out" && drive plan.txt "$QOR_CASE_DIR/$name.seen" )
    rm -f "$out/plan.txt"
    seen="$QOR_CASE_DIR/$name.seen"
}
same() { cmp -s "$1" "$2" || { echo "$1 differs from $2"; exit 1; }; }
holds() { [ "$(cat "$1")" = "$2" ] || { echo "$1 holds '$(cat "$1")', not '$2'"; exit 1; }; }

# Right password: asked once for the three entries.
run data-right data.exe <<'PLAN'
wait start
press 1
wait password
text 102
shot password
type 101 secret
press 1
exit
PLAN
expect "$seen" 'EXIT 0'
same "$src/a.txt" "$out/a.txt"; same "$src/c.txt" "$out/c.txt"

prompts() { grep -c '^WINDOW password' "$seen"; }

# Wrong password: the prompt comes back saying so, and the entry is extracted with the next one.
run data-retry data.exe <<'PLAN'
wait start
press 1
wait password
type 101 Zq7typed
press 1
next password
text 102
shot password-again
type 101 secret
press 1
exit
PLAN
expect "$seen" 'TEXT 102 "Wrong password"'
expect "$seen" 'EXIT 0'
[ "$(prompts)" -eq 2 ] || { echo "$(prompts) password prompts, expected 2"; exit 1; }
same "$src/a.txt" "$out/a.txt"; same "$src/c.txt" "$out/c.txt"

# Three wrong passwords end the run as a cancelled prompt does; nothing damaged is left and the
# typed text is nowhere to be read afterwards (log, titles, controls).
run data-wrong data.exe <<'PLAN'
wait start
press 1
wait password
type 101 Zq7typed
press 1
next password
type 101 Zq7typed
press 1
next password
type 101 Zq7typed
press 1
wait start
title
dump
finish
PLAN
expect "$seen" 'EXIT 255'
expect "$seen" 'Wrong password'
reject "$seen" 'Zq7typed'
[ "$(prompts)" -eq 3 ] || { echo "$(prompts) password prompts, expected 3"; exit 1; }
[ -z "$(ls -A "$out")" ] || { echo "files left after a wrong password"; ls -A "$out"; exit 1; }

# An empty password counts as none: the entry is reported, the extraction ends, the log stays.
run data-empty data.exe <<'PLAN'
wait start
press 1
wait password
press 1
wait message
press 1
wait start
text 103
press 1
exit
PLAN
expect "$seen" 'Wrong password for a.txt'
expect "$seen" 'EXIT 1'
[ -z "$(ls -A "$out")" ] || { echo "files left without a password"; exit 1; }

# Cancel: the entry is reported in the log; with nothing extracted the run ends with the warning
# code (the user break only stands in for a run that recorded no code at all).
run data-cancel data.exe <<'PLAN'
wait start
press 1
wait password
press 2
wait message
press 1
wait start
press 1
exit
PLAN
expect "$seen" 'EXIT 1'
[ -z "$(ls -A "$out")" ] || { echo "files left after Cancel"; exit 1; }

# Encrypted headers: the password comes before the script can be read, and once only.
run headers headers.exe <<'PLAN'
wait password
type 101 secret
press 1
wait start
press 1
exit
PLAN
expect "$seen" 'EXIT 0'
same "$src/b.txt" "$out/b.txt"

# A wrong header password is asked for again before the script is read; three end the run.
run headers-retry headers.exe <<'PLAN'
wait password
type 101 nope
press 1
next password
text 102
type 101 secret
press 1
wait start
sleep 500
press 1
exit
PLAN
expect "$seen" 'TEXT 102 "Wrong password"'
expect "$seen" 'EXIT 0'
[ "$(prompts)" -eq 2 ] || { echo "$(prompts) password prompts, expected 2"; exit 1; }
same "$src/b.txt" "$out/b.txt"

run headers-wrong headers.exe <<'PLAN'
wait password
type 101 nope
press 1
next password
type 101 nope
press 1
next password
type 101 nope
press 1
finish
PLAN
expect "$seen" 'EXIT 255'
[ "$(prompts)" -eq 3 ] || { echo "$(prompts) password prompts, expected 3"; exit 1; }
[ -z "$(ls -A "$out")" ] || { echo "files left after wrong header passwords"; exit 1; }

# Replace: Yes for a, No for b, Rename c (a first Rename is cancelled and asks again).
prefill=1
run replace-each plain.exe <<'PLAN'
wait start
press 1
wait replace
text 101
text 104
text 105
text 107
shot replace
press 108
next replace
text 101
text 104
press 109
next replace
press 110
wait rename
press 2
next replace
press 110
wait rename
text 101
shot rename
type 102 c-renamed.txt
press 1
exit
PLAN
expect "$seen" 'TEXT 101 "a.txt"'
expect "$seen" 'TEXT 104 "6 bytes"'
expect "$seen" 'TEXT 107 "modified on'
expect "$seen" 'TEXT 101 "b.txt"'
expect "$seen" 'TEXT 104 "1,234,567 bytes"'
expect "$seen" 'EXIT 0'
holds "$out/a.txt" "new a"; holds "$out/c.txt" "old c"
[ "$(stat -c %s "$out/b.txt")" -eq 1234567 ] || { echo "b.txt was replaced"; exit 1; }
holds "$out/c-renamed.txt" "new c"

run replace-all plain.exe <<'PLAN'
wait start
press 1
wait replace
press 111
exit
PLAN
expect "$seen" 'EXIT 0'
holds "$out/a.txt" "new a"; holds "$out/c.txt" "new c"

# Nothing extracted: the warning code.
run replace-none plain.exe <<'PLAN'
wait start
press 1
wait replace
press 112
exit
PLAN
expect "$seen" 'EXIT 1'
holds "$out/a.txt" "old a"; holds "$out/c.txt" "old c"

# Cancel ends the extraction at once; the dialog waits with "Close" until the user has read it.
run replace-cancel plain.exe <<'PLAN'
wait start
press 1
wait replace
press 113
wait start
text 1
press 1
exit
PLAN
expect "$seen" 'TEXT 1 "Close"'
expect "$seen" 'EXIT 255'
holds "$out/a.txt" "old a"
echo "every prompt answered through its dialog"
