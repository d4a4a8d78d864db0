#!/usr/bin/env bash
# Text outside the code page survives the whole installer: a UTF-8 script (stored as UTF-16)
# with a Greek, Cyrillic and accented title, text, license and destination shows every character
# in the dialogs (read back through the wide calls), installs into that folder, puts a shortcut
# of such a name there, remembers the folder and offers it again; a destination typed with such
# characters is taken as typed, and so is one given on the command line of a silent run.
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
printf 'payload\r\n' >"$src/a.txt"
drive_c="$WINEPREFIX/drive_c"
dest="$drive_c/t6 Ω dir"
typed="$drive_c/t6 Привет Ω"
rm -rf "$dest" "$typed"

key='HKCU\Software\Ambrel SFX'
name='C%%t6 Ω dir'
forget() { timeout 120 wine reg delete "$key" /f >/dev/null 2>&1 || true; }
trap forget EXIT
forget

printf '%s\r\n' 'Title=Café Ω Setup' 'Text=Привет' 'License=Лицензия Ω' '{' 'Согласие ΑΒΓ é' '}' \
    'Path=C:\t6 Ω dir' 'SavePath' 'Shortcut=D,a.txt,t6 Ω links,,Ярлык Ω' >"$QOR_CASE_DIR/script.txt"
"$qorpack" create -q --sfx "$module" --script "$QOR_CASE_DIR/script.txt" "$QOR_CASE_DIR/setup.exe" -C "$src" . \
    >"$QOR_CASE_DIR/create.txt"

cat >plan-first.txt <<'PLAN'
start setup.exe
wait license
title
text 101
shot license
press 1
wait start
title
text 101
text 103
shot start
press 1
exit
PLAN
drive plan-first.txt out-first.txt
expect out-first.txt 'TITLE "Лицензия Ω"'
expect out-first.txt 'TEXT 101 "Согласие ΑΒΓ é'
expect out-first.txt 'TITLE "Café Ω Setup"'
expect out-first.txt 'TEXT 101 "C:\t6 Ω dir"'
expect out-first.txt 'TEXT 103 "Привет'
expect out-first.txt 'EXIT 0'
cmp "$src/a.txt" "$dest/a.txt" || { echo "not installed into the Unicode folder"; exit 1; }
desktop=$(find "$drive_c/users" -type d -path '*/Desktop/t6 Ω links' | head -1)
[ -n "$desktop" ] && [ -f "$desktop/Ярлык Ω.lnk" ] || { echo "no shortcut of the Unicode name"; exit 1; }

# The next run offers the saved folder; a typed one outside the code page is taken as typed,
# and the log shows it.
# The folder picker opens on the folder in the field and keeps the script's folder name below
# the one chosen.
mkdir -p "$drive_c/t6 pick"
cat >plan-typed.txt <<'PLAN'
start setup.exe
wait license
press 1
wait start
text 101
type 101 C:\t6 pick
press 102
wait browse
shot browse
press 1
gone browse
wait start
text 101
type 101 C:\t6 Привет Ω
press 1
exit
PLAN
drive plan-typed.txt out-typed.txt
expect out-typed.txt 'TEXT 101 "C:\t6 Ω dir"'
expect out-typed.txt 'TEXT 101 "C:\t6 pick\t6 Ω dir"'
expect out-typed.txt 'EXIT 0'
cmp "$src/a.txt" "$typed/a.txt" || { echo "not installed into the typed folder"; exit 1; }

cat >plan-saved.txt <<'PLAN'
start setup.exe
wait license
press 1
wait start
text 101
shot saved
press 2
exit
PLAN
drive plan-saved.txt out-saved.txt
expect out-saved.txt 'TEXT 101 "C:\t6 Привет Ω"'
expect out-saved.txt 'EXIT 255'

# A silent run given a destination and a log file outside the code page on its command line:
# the switches are read wide, the files land in that folder and the log is written where asked.
given="$drive_c/t6 Ж dir"
rm -rf "$given"
unattended "$QOR_CASE_DIR/given.seen" "\"$(wpath "$QOR_CASE_DIR/setup.exe")\" -s -d\"C:\t6 Ж dir\" -log\"C:\t6 Ж dir.log\""
[ "$code" = 0 ] || { echo "the silent run ended with $code"; exit 1; }
cmp "$src/a.txt" "$given/a.txt" || { echo "not installed into the folder given with -d"; exit 1; }
expect "$drive_c/t6 Ж dir.log" "Exit code 0"
expect "$drive_c/t6 Ж dir.log" '-d"C:\t6 Ж dir"'
rm -rf "$dest" "$typed" "$desktop" "$drive_c/t6 pick" "$given" "$drive_c/t6 Ж dir.log"
echo "every character shown, installed, linked and saved"
