#!/usr/bin/env bash
# The bare module, with no archive behind it, ends on its own in silent mode and reports its
# exit code through Wine. Today start-up and shutdown are all there is, so the code is 0
# (nothing recorded, nothing cancelled); once the start dialog opens its own file, a module
# without an archive reports the damaged-archive code 2 instead.
set -eu
expected=0

module="$QOR_WIN32_DIR/qorsfx.exe"
[ -f "$module" ] || { echo "missing $module"; exit 1; }

# A copy under a name with a space checks that the quoted program name is stepped over.
cp "$module" "$QOR_CASE_DIR/bare module.exe"
for args in "-s" "/S" "-s extra args"; do
    set +e
    # shellcheck disable=SC2086
    timeout 120 wine "$QOR_CASE_DIR/bare module.exe" $args
    code=$?
    set -e
    echo "args '$args': exit $code"
    [ "$code" -eq "$expected" ] || { echo "expected exit $expected"; exit 1; }
done
