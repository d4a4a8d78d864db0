#!/usr/bin/env bash
# The bare module, with no archive behind it, run silently: it finds no archive in its own file,
# so the extraction pass extracts nothing and the module ends by itself with the warning code 1;
# it creates nothing in the destination (its current folder). Interactive runs open the start
# dialog and are driven elsewhere.
set -eu
expected=1

module="$QOR_WIN32_DIR/qorsfx.exe"
[ -f "$module" ] || { echo "missing $module"; exit 1; }

# A copy under a name with a space checks that the quoted program name is stepped over.
cp "$module" "$QOR_CASE_DIR/bare module.exe"
dest="$QOR_CASE_DIR/dest"
mkdir -p "$dest"
for args in "-s" "/S" "-s extra args"; do
    set +e
    # shellcheck disable=SC2086
    ( cd "$dest" && timeout 120 wine "$QOR_CASE_DIR/bare module.exe" $args )
    code=$?
    set -e
    echo "args '$args': exit $code"
    [ "$code" -eq "$expected" ] || { echo "expected exit $expected"; exit 1; }
done
if [ -n "$(ls -A "$dest")" ]; then
    echo "the module wrote into its destination:"
    ls -lA "$dest"
    exit 1
fi
