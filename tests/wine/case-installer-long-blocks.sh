#!/usr/bin/env bash
# Long License blocks: one just within what the installer keeps is shown whole, its last line
# included; one beyond it is refused by qorpack, which names its size and the limit.
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
printf 'x\r\n' >"$src/a.txt"
# 1000 lines of 63 bytes (CR LF included), then one that makes the block 65535 bytes, the most
# the installer keeps, ending in " END OF TEXT.".
license() {
    python3 -c "import sys
lines = ['License=Long', '{'] + ['line %05d ' % i + 'y' * 50 for i in range(1000)]
lines += ['y' * (65535 - 63 * 1000 - 2 - 13) + ' END OF TEXT.', '}']
sys.stdout.write('\r\n'.join(lines) + '\r\n')" >"$1"
}
license "$QOR_CASE_DIR/fits.txt"
"$qorpack" create -q --sfx "$module" --script "$QOR_CASE_DIR/fits.txt" "$QOR_CASE_DIR/setup.exe" -C "$src" .

cat >plan.txt <<PLAN
start "$(wpath "$QOR_CASE_DIR/setup.exe")"
wait license
text 101
press 2
exit
PLAN
drive plan.txt out.txt >/dev/null
grep -q '^TEXT 101 "line 00000 .* END OF TEXT\.' out.txt || { echo "the license was cut"; exit 1; }
expect out.txt 'EXIT 255'

# One byte more is refused.
sed 's/ END OF TEXT\./ END OF TEXT../' "$QOR_CASE_DIR/fits.txt" >"$QOR_CASE_DIR/over.txt"
set +e
"$qorpack" create -q --sfx "$module" --script "$QOR_CASE_DIR/over.txt" "$QOR_CASE_DIR/over.exe" -C "$src" . \
    2>"$QOR_CASE_DIR/over.err"
code=$?
set -e
[ "$code" -eq 2 ] || { echo "qorpack took a block over the limit (exit $code)"; exit 1; }
expect "$QOR_CASE_DIR/over.err" 'the License block of line 1 is 65536 bytes; the installer shows at most 65535'
[ ! -e "$QOR_CASE_DIR/over.exe" ] || { echo "an installer was written anyway"; exit 1; }
echo "a full block shown whole, one over it refused"
