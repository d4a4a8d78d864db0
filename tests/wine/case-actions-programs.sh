#!/usr/bin/env bash
# Presetup and Setup of silent installers, seen by a recording program the installers carry:
# a quoted program with spaces and switches gets the module's switches appended, runs in the
# destination with "sfxname" naming the installer, and Presetup (a program already in the
# destination) is waited for before anything is extracted; Setup runs afterwards. A program named without ".exe" or written
# "name.exe/switch" is found in the destination, and by its full path there even when a program
# of the same name lies beside the installer. A Presetup program that does not exist starts
# nothing and the installation goes on; an ".inf" is started with the verb "Install".
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src/My Tools"
cp "$recorder" "$src/My Tools/rec.exe"
cp "$recorder" "$src/rec.exe"
printf 'payload\r\n' >"$src/payload.txt"
printf '[Version]\r\nSignature="$Chicago$"\r\n' >"$src/driver.inf"

# Installers live in their own folder, with a decoy "rec.exe" beside them that must never run.
inst="$QOR_CASE_DIR/installers"
mkdir -p "$inst"
printf 'not a program\r\n' >"$inst/rec.exe"

build() {  # name, script text; files already in the destination are replaced without asking
    printf 'Overwrite=1\r\n%s' "$2" >"$QOR_CASE_DIR/$1.txt"
    "$qorpack" create -q --sfx "$module" --script "$QOR_CASE_DIR/$1.txt" "$inst/$1.exe" -C "$src" .
}
install() {  # name, destination; runs silently with one extra switch of our own
    rm -f "$record"
    set +e
    (cd "$inst" && timeout 120 wine "$1.exe" -s lang=de)
    code=$?
    set -e
    [ "$code" -eq 0 ] || { echo "$1: exit code $code"; exit 1; }
    # Setup is not waited for: give the recorder a moment to finish its record.
    local ends
    for _ in $(seq 50); do
        ends=$(grep -c '^end$' "$record" 2>/dev/null || true)
        [ "${ends:-0}" -ge "$3" ] && break
        sleep 0.2
    done
    cat "$record"
}

# Presetup runs before extraction, so its program is one an earlier installation left behind.
dest="$QOR_CASE_DIR/dest one"
mkdir -p "$dest/My Tools"
cp "$recorder" "$dest/My Tools/rec.exe"
wdest=$(wpath "$dest")
build order "Path=$wdest
Presetup=\"My Tools\\rec.exe\" pre \"two words\" sleep=1500 look=payload.txt
Setup=rec post
"
install order "$dest" 2
# The presetup program: the quotes gone from its name, the script's words, then the module's.
expect "$record" "start=\"$wdest\\My Tools\\rec.exe\"  pre \"two words\" sleep=1500 look=payload.txt -s lang=de"
expect "$record" "cwd=$wdest"
expect "$record" "sfxname=$(wpath "$inst/order.exe")"
# Waited for: it finished before extraction began.
expect "$record" "absent=payload.txt"
# The setup program by its full path in the destination (not the decoy beside the installer),
# after the presetup one had finished.
expect "$record" "start=\"$wdest\\rec.exe\" post -s lang=de"
[ "$(grep -n '^done=' "$record" | cut -d: -f1)" -lt "$(grep -n '^start=.* post' "$record" | cut -d: -f1)" ] ||
    { echo "setup ran before presetup finished"; exit 1; }
diff -r "$src" "$dest" || { echo "not extracted"; exit 1; }

# A switch written onto the program's name, and a presetup program that exists nowhere.
dest="$QOR_CASE_DIR/dest two"
wdest=$(wpath "$dest")
build switch "Path=$wdest
Presetup=missing.exe x
Setup=rec.exe/q
"
install switch "$dest" 1
expect "$record" "start=\"$wdest\\rec.exe\" /q -s lang=de"
[ "$(grep -c '^start=' "$record")" -eq 1 ] || { echo "something else was started"; exit 1; }
diff -r "$src" "$dest" || { echo "not extracted after a missing presetup program"; exit 1; }

# An ".inf" goes to the handler of its "Install" verb, not to the one it opens with. A stand-in
# handler records which verb was used; the system's own class comes back afterwards.
restore_inf() {
    timeout 120 wine reg add 'HKCR\.inf' /ve /d inffile /f >/dev/null 2>&1
    timeout 120 wine reg delete 'HKCR\QorTestInf' /f >/dev/null 2>&1
}
trap restore_inf EXIT
wrec=$(wpath "$dest/rec.exe")
timeout 120 wine reg add 'HKCR\.inf' /ve /d QorTestInf /f >/dev/null
timeout 120 wine reg add 'HKCR\QorTestInf\shell' /ve /d open /f >/dev/null
timeout 120 wine reg add 'HKCR\QorTestInf\shell\open\command' /ve /d "\"$wrec\" verb=open \"%1\"" /f >/dev/null
timeout 120 wine reg add 'HKCR\QorTestInf\shell\Install\command' /ve /d "\"$wrec\" verb=install \"%1\"" /f >/dev/null
build inf "Path=$wdest
Setup=driver.inf
"
install inf "$dest" 1
expect "$record" "verb=install \"$wdest\\driver.inf\""
reject "$record" "verb=open"
echo "presetup and setup programs started as written"
