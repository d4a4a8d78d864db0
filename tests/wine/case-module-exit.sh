#!/usr/bin/env bash
# The bare module, with no archive behind it, run silently: it finds no archive in its own file
# and ends by itself with the warning code 1, without a box or a dialog, the reason in its log
# file; it has created nothing in the destination (its current folder).
set -eu
. "$(dirname "$0")/lib.sh"

[ -f "$module" ] || { echo "missing $module"; exit 1; }

# A copy under a name with a space checks that the quoted program name is stepped over.
cp "$module" "$QOR_CASE_DIR/bare module.exe"
dest="$QOR_CASE_DIR/dest"
mkdir -p "$dest"
log="$QOR_CASE_DIR/bare.log"
n=0
for args in "-s" "/S" "-s extra args"; do
    n=$((n + 1))
    rm -f "$log"
    ( cd "$dest" && unattended "$QOR_CASE_DIR/out-$n.txt" \
        "\"$(wpath "$QOR_CASE_DIR/bare module.exe")\" $args -log\"$(wpath "$log")\"" && [ "$code" = 1 ] ) ||
        { echo "'$args': exit code $(sed -n 's/^EXIT //p' "$QOR_CASE_DIR/out-$n.txt"), expected 1"; exit 1; }
    rm -f "$QOR_CASE_DIR/out-$n.txt.plan"
    expect "$log" 'The archive is either in unknown format or damaged'
    log_ends "$log" 1
done
if [ -n "$(ls -A "$dest")" ]; then
    echo "the module wrote into its destination:"
    ls -lA "$dest"
    exit 1
fi
