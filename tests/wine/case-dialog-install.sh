#!/usr/bin/env bash
# An installer with a script (title, text, license, destination), used through its dialogs as a
# person would: the license is shown and accepted, the start dialog shows the script's title,
# text and destination, Install extracts there and the process ends with 0. A typed
# destination is used instead of the script's; a declined license ends with 255 and nothing
# extracted; without a script the default text and the current folder are shown.
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src/docs"
printf 'read me\r\n' >"$src/readme.txt"
seq 1 5000 >"$src/docs/numbers.txt"
dest="$QOR_CASE_DIR/dest"
demo_script "$QOR_CASE_DIR/script.txt" "$dest"
"$qorpack" create --sfx "$module" --script "$QOR_CASE_DIR/script.txt" "$QOR_CASE_DIR/setup.exe" -C "$src" .

# Accept the license, keep the script's destination.
cat >plan-accept.txt <<PLAN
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
state 101
state 102
shot start
press 1
exit
PLAN
drive plan-accept.txt out-accept.txt
expect out-accept.txt 'TITLE "Demo license"'
# Shown as the browser lays it out: a single line end is a space.
expect out-accept.txt 'TEXT 101 "You may use this demo. "'
expect out-accept.txt 'TITLE "Demo Setup"'
expect out-accept.txt "TEXT 101 \"$(wpath "$dest" | sed 's/\\/\\\\/g; s/\\\\/\\/g')\""
expect out-accept.txt 'Welcome to the'
expect out-accept.txt 'STATE 101 enabled=1'
expect out-accept.txt 'EXIT 0'
diff -r "$src" "$dest" || { echo "extracted tree differs"; exit 1; }

# A typed destination wins over the script's.
typed="$QOR_CASE_DIR/typed dest"
cat >plan-typed.txt <<PLAN
start setup.exe
wait license
press 1
wait start
type 101 $(wpath "$typed")
press 1
exit
PLAN
drive plan-typed.txt out-typed.txt
expect out-typed.txt 'EXIT 0'
diff -r "$src" "$typed" || { echo "typed destination differs"; exit 1; }

# Declining the license ends the installer with 255 before anything is extracted.
rm -rf "$dest"
cat >plan-decline.txt <<PLAN
start setup.exe
wait license
press 2
exit
PLAN
drive plan-decline.txt out-decline.txt
expect out-decline.txt 'EXIT 255'
[ ! -e "$dest" ] || { echo "declined, yet $dest exists"; exit 1; }

# No script: the default text, the current folder as destination; Cancel ends with 255.
"$qorpack" create --sfx "$module" "$QOR_CASE_DIR/plain.exe" -C "$src" .
cat >plan-plain.txt <<PLAN
start plain.exe
wait start
title
text 101
text 103
shot default-text
press 2
exit
PLAN
drive plan-plain.txt out-plain.txt
expect out-plain.txt 'TITLE "Ambrel self-extracting archive"'
expect out-plain.txt "TEXT 101 \"$(wpath "$QOR_CASE_DIR")\""
# The default help text is HTML; without a browser engine it is shown as plain text.
expect out-plain.txt 'Press Install button to start extraction.'
expect out-plain.txt 'EXIT 255'
[ ! -e "$QOR_CASE_DIR/readme.txt" ] || { echo "cancelled, yet extracted"; exit 1; }
echo "dialogs drove the installation"
