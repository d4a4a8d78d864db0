#!/usr/bin/env bash
# The bare module, with no archive behind it, run silently: it finds no archive in its own file,
# so a silent run shows the error box, then the start dialog with the log and "Close"; closed,
# it ends with the warning code 1 and has created nothing in the destination (its current
# folder).
set -eu
. "$(dirname "$0")/lib.sh"

[ -f "$module" ] || { echo "missing $module"; exit 1; }

# A copy under a name with a space checks that the quoted program name is stepped over.
cp "$module" "$QOR_CASE_DIR/bare module.exe"
dest="$QOR_CASE_DIR/dest"
mkdir -p "$dest"
n=0
for args in "-s" "/S" "-s extra args"; do
    n=$((n + 1))
    cat >"$dest/plan.txt" <<PLAN
start "$(wpath "$QOR_CASE_DIR/bare module.exe")" $args
wait message
text 65535
press 1
wait start
text 1
text 103
shot log-$n
press 1
exit
PLAN
    ( cd "$dest" && drive plan.txt "$QOR_CASE_DIR/out-$n.txt" )
    rm -f "$dest/plan.txt"
    out="$QOR_CASE_DIR/out-$n.txt"
    expect "$out" 'TEXT 65535 "Errors encountered while performing the operation'
    expect "$out" 'TEXT 1 "Close"'
    expect "$out" 'TEXT 103 "The archive is either in unknown format or damaged'
    expect "$out" 'EXIT 1'
done
if [ -n "$(ls -A "$dest")" ]; then
    echo "the module wrote into its destination:"
    ls -lA "$dest"
    exit 1
fi
