#!/usr/bin/env bash
# A translation whose messages read other arguments than the English ones (a block put together
# by hand: qorpack refuses such a file): the installer shows the English text for those entries
# and the translation for the others, and installs as usual instead of faulting at its first
# file. qorpack's refusal names the entry.
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
printf 'one\r\n' >"$src/one.txt"
printf 'two\r\n' >"$src/two.txt"
dest="$QOR_CASE_DIR/dest"
mkdir -p "$dest"
printf 'Path=%s\r\n' "$(wpath "$dest")" >"$QOR_CASE_DIR/script.txt"

# The keys of "Extracting %s", "Close" and "All OK" from qorpack's template.
"$qorpack" translation-template "$QOR_CASE_DIR/template.txt"
key() { tr -d "\r" <"$QOR_CASE_DIR/template.txt" | grep -A1 -xF "; $1" | tail -n1 | cut -c1-8; }
extracting=$(key 'Extracting %s')
close=$(key 'Close')
[ ${#extracting} = 8 ] && [ ${#close} = 8 ] || { echo "keys not found"; exit 1; }
# Every directive reads a word the caller never passed and takes it for a string.
bad=$(printf '%%s%.0s' $(seq 64))
printf '***messages***\r\n%s="%s"\r\n%s="Zu"\r\n' "$extracting" "$bad" "$close" >"$QOR_CASE_DIR/tr.txt"

set +e
"$qorpack" create -q --sfx "$module" --translation "$QOR_CASE_DIR/tr.txt" --script "$QOR_CASE_DIR/script.txt" \
    "$QOR_CASE_DIR/refused.exe" -C "$src" . 2>"$QOR_CASE_DIR/refused.txt"
code=$?
set -e
[ "$code" = 2 ] || { echo "qorpack took the translation: exit $code"; exit 1; }
grep -qF "$extracting" "$QOR_CASE_DIR/refused.txt" || { echo "the refusal does not name the key"; cat "$QOR_CASE_DIR/refused.txt"; exit 1; }

# The same block put between the module and the archive by hand.
"$qorpack" create -q --script "$QOR_CASE_DIR/script.txt" "$QOR_CASE_DIR/a.qor" -C "$src" .
cat "$module" "$QOR_CASE_DIR/tr.txt" "$QOR_CASE_DIR/a.qor" >"$QOR_CASE_DIR/setup.exe"
cat >"$QOR_CASE_DIR/plan.txt" <<PLAN
start $(wpath "$QOR_CASE_DIR/setup.exe")
wait start
press 1
exit 30000
PLAN
drive "$QOR_CASE_DIR/plan.txt" "$QOR_CASE_DIR/out.txt" || true
expect "$QOR_CASE_DIR/out.txt" 'EXIT 0'
cmp "$src/one.txt" "$dest/one.txt" && cmp "$src/two.txt" "$dest/two.txt" || { echo "not installed"; exit 1; }
echo "mismatched translations fell back to English"
