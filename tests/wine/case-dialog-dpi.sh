#!/usr/bin/env bash
# The dialogs at 100, 150 and 200 % (the prefix's LogPixels at 96, 144 and 192): the license,
# the start dialog and the password prompt grow with the DPI, every control stays inside its
# dialog, and the side picture fills its control at the control's own size. Screenshots of
# each go to the shots folder (dialog-dpi-DPI-license.png ...).
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
printf 'scaled\n' >"$src/a.txt"
demo_script "$QOR_CASE_DIR/script.txt" "$QOR_CASE_DIR/dest"
"$qorpack" create -q -p secret --script "$QOR_CASE_DIR/script.txt" --sfx "$module" \
    "$QOR_CASE_DIR/setup.exe" -C "$src" .

set_dpi() {
    timeout 60 wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
# The prefix is shared by the cases that follow: it goes back to 96 whatever happens here.
trap 'set_dpi 96' EXIT

for dpi in 96 144 192; do
    set_dpi "$dpi"
    rm -rf "$QOR_CASE_DIR/dest"
    cat >"$QOR_CASE_DIR/plan-$dpi.txt" <<PLAN
start "$(wpath "$QOR_CASE_DIR/setup.exe")"
wait license
rect 0
rect 102
rect 1
rect 2
shot $dpi-license
press 1
wait start
rect 0
rect 105
rect 101
rect 102
rect 103
rect 104
rect 1
rect 2
shot $dpi-start
press 1
wait password
rect 0
rect 101
rect 1
rect 2
shot $dpi-password
type 101 secret
press 1
exit
PLAN
    drive "$QOR_CASE_DIR/plan-$dpi.txt" "$QOR_CASE_DIR/seen-$dpi.txt" || { echo "FAIL the driver at $dpi"; exit 1; }
    expect "$QOR_CASE_DIR/seen-$dpi.txt" 'EXIT 0'
    cmp "$src/a.txt" "$QOR_CASE_DIR/dest/a.txt"
done

# Each dialog's rectangles: the window first, then its controls, at each DPI.
python3 - "$QOR_CASE_DIR" <<'PY'
import re, sys
failures = []
def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what)
    if not ok:
        failures.append(what)

def dialogs(path):
    """[(window rect, {id: rect})] in the order the plan met the dialogs."""
    out = []
    for line in open(path):
        m = re.match(r'RECT (\d+) (-?\d+) (-?\d+) (-?\d+) (-?\d+)', line.strip())
        if not m:
            continue
        ident, *rect = map(int, m.groups())
        if ident == 0:
            out.append((rect, {}))
        else:
            out[-1][1][ident] = rect
    return out

seen = {dpi: dialogs('%s/seen-%d.txt' % (sys.argv[1], dpi)) for dpi in (96, 144, 192)}
names = ('license', 'start', 'password')
for dpi in (96, 144, 192):
    for name, (window, controls) in zip(names, seen[dpi]):
        inside = all(window[0] <= r[0] and window[1] <= r[1] and r[2] <= window[2] and r[3] <= window[3]
                     for r in controls.values())
        check(inside, '%d dpi %s: every control inside the dialog' % (dpi, name))
for dpi in (144, 192):
    for i, name in enumerate(names):
        base, now = seen[96][i][0], seen[dpi][i][0]
        ratio = (now[2] - now[0]) / (base[2] - base[0])
        check(abs(ratio - dpi / 96) < 0.2, '%s at %d dpi %.2f times as wide as at 96' % (name, dpi, ratio))
        for ident, r in seen[dpi][i][1].items():
            b = seen[96][i][1][ident]
            w = (r[2] - r[0]) / max(1, b[2] - b[0])
            check(abs(w - dpi / 96) < 0.25, '%s control %d at %d dpi: %.2f times as wide' % (name, ident, dpi, w))
sys.exit(1 if failures else 0)
PY
