#!/usr/bin/env bash
# An installer built with a translation block (from qorpack's template, edited): the license
# dialog, the start dialog and the password prompt show translated titles and button texts,
# are laid out right to left and enlarged by the block's factors (measured against the same
# installer without a block), and the log's lines, the wrong-password prompt and the Close
# button come out translated (the block's code page read back in full through the wide calls).
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
printf 'secret data\r\n' >"$src/data.txt"
demo_script "$QOR_CASE_DIR/script.txt" "$QOR_CASE_DIR/dest"

# set SECTION ENGLISH TRANSLATION: the entry below the comment "; ENGLISH" in the template's
# section ("Messages", "Dialog NAME" or "Layout").
"$qorpack" translation-template "$QOR_CASE_DIR/template.txt"
tr -d '\r' <"$QOR_CASE_DIR/template.txt" >translation.txt
set_entry() {
    awk -v section="$1" -v english="$2" -v text="$3" '
        /^; ---- / { current = substr($0, 8); sub(/:.*/, "", current) }
        hit { sub(/=".*"$/, "=\"" text "\""); hit = 0 }
        index(current, section) == 1 && $0 == "; " english { hit = 1 }
        { print }' translation.txt >translation.new && mv translation.new translation.txt
    grep -qF "=\"$3\"" translation.txt || { echo "no entry '$2' in $1"; exit 1; }
}
set_entry "Dialog STARTDLG" "size of STARTDLG in percent of the English one, WIDTH*HEIGHT" "120*110"
set_entry "Dialog STARTDLG" "Install" "Installieren"
set_entry "Dialog STARTDLG" "Cancel" "Abbrechen"
set_entry "Dialog STARTDLG" "Installation progress" "Fortschritt"
set_entry "Dialog LICENSEDLG" "size of LICENSEDLG in percent of the English one, WIDTH*HEIGHT" "120*110"
set_entry "Dialog LICENSEDLG" "Accept" "Annehmen"
set_entry "Dialog LICENSEDLG" "Decline" "Ablehnen"
set_entry "Dialog GETPASSWORD1" "Enter password" "Passwort eingeben"
set_entry "Dialog GETPASSWORD1" "OK" "Weiter"
set_entry "Dialog GETPASSWORD1" "Cancel" "Abbrechen"
set_entry "Messages" "Extracting %s" "Entpacke %s"
set_entry "Messages" "Wrong password" "Falsches Passwort"
set_entry "Messages" "Close" "Schließen"
set_entry "Layout" "LTR" "RTL"

"$qorpack" create -q -p=secret --sfx "$module" --script script.txt --translation translation.txt \
    --translation-codepage 1252 \
    setup.exe -C "$src" .
"$qorpack" create -q -p=secret --sfx "$module" --script script.txt english.exe -C "$src" .

# The English installer for the measures.
cat >plan-english.txt <<PLAN
start english.exe
wait license
rect 0
rect 1
press 1
wait start
exstyle 0
rect 0
rect 1
shot english-start
press 2
exit
PLAN
drive plan-english.txt out-english.txt
expect out-english.txt 'EXIT 255'

cat >plan.txt <<PLAN
start setup.exe
wait license
title
text 1
text 2
exstyle 0
rect 0
rect 1
shot license
press 1
wait start
title
text 1
text 2
text 103
exstyle 0
rect 0
rect 1
shot start
press 1
wait password
title
text 1
text 2
exstyle 0
shot password
type 101 wrong
press 1
next password
text 102
shot password-again
press 2
wait start
text 103
text 1
shot log
press 1
exit
PLAN
drive plan.txt out.txt
expect out.txt 'TITLE "Demo license"'
expect out.txt 'TEXT 1 "Annehmen"'
expect out.txt 'TEXT 2 "Ablehnen"'
expect out.txt 'TEXT 1 "Installieren"'
expect out.txt 'TEXT 2 "Abbrechen"'
expect out.txt 'TITLE "Passwort eingeben"'
expect out.txt 'TEXT 1 "Weiter"'
expect out.txt 'Welcome to the demo.'
expect out.txt 'Entpacke data.txt'
expect out.txt 'TEXT 102 "Falsches Passwort"'
expect out.txt 'TEXT 1 "Schließen"'
reject out.txt 'Extracting'
# Right to left: every dialog carries the layout style.
layout=$(grep -c '^EXSTYLE 0 0x..[4-7cdef]' out.txt || true)
[ "$layout" -eq 3 ] || { echo "right-to-left style on $layout of 3 dialogs"; grep EXSTYLE out.txt; exit 1; }
reject out-english.txt 'EXSTYLE 0 0x004'

# Geometry: the translated dialogs and their buttons are 120 % as wide and 110 % as high as the
# English ones (a few pixels of rounding allowed).
sizes() { awk -v id="$2" '$1 == "RECT" && $2 == id { print $5 - $3, $6 - $4 }' "$1"; }
check_scale() {
    local english=$1 translated=$2 what=$3
    awk -v e="$english" -v t="$translated" -v what="$what" 'BEGIN {
        split(e, a, " "); split(t, b, " ")
        ok = (b[1] * 100 >= a[1] * 120 - 400) && (b[1] * 100 <= a[1] * 120 + 400) &&
             (b[2] * 100 >= a[2] * 110 - 400) && (b[2] * 100 <= a[2] * 110 + 400)
        printf "%s: English %s, translated %s\n", what, e, t
        exit ok ? 0 : 1 }'
}
for id in 0 1; do
    english=($(sizes out-english.txt "$id"))
    translated=($(sizes out.txt "$id"))
    # The license dialog's lines come first, then the start dialog's.
    check_scale "${english[0]} ${english[1]}" "${translated[0]} ${translated[1]}" "license $id"
    check_scale "${english[2]} ${english[3]}" "${translated[2]} ${translated[3]}" "start $id"
done
echo "translated, scaled and right-to-left dialogs"
