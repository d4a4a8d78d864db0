#!/usr/bin/env bash
# TempMode with a console program as Setup: started by the installer, it gets a console of its
# own that can outlive it for a moment, in the temporary folder. The installer waits for the
# folder's last user, within bounds, and removes the folder.
set -eu
. "$(dirname "$0")/lib.sh"

console="$QOR_WIN32_DIR/test-programs/qor_recorder_console.exe"
[ -f "$console" ] || { echo "missing $console"; exit 1; }
src="$QOR_CASE_DIR/src"
mkdir -p "$src"
cp "$console" "$src/tool.exe"
printf 'payload\r\n' >"$src/payload.txt"

temp=$(ls -d "$WINEPREFIX"/drive_c/users/*/Temp | grep -v /Public/ | head -n1)
folders() { (cd "$temp" && ls -d QorSFX* 2>/dev/null | sort) || true; }
before=$(folders)

printf 'TempMode\r\nSetup=tool.exe look=payload.txt\r\n' >"$QOR_CASE_DIR/script.txt"
"$qorpack" create -q --sfx "$module" --script "$QOR_CASE_DIR/script.txt" "$QOR_CASE_DIR/setup.exe" -C "$src" .
for run in 1 2 3; do
    rm -f "$record"
    set +e
    (cd "$QOR_CASE_DIR" && timeout 120 wine setup.exe)
    code=$?
    set -e
    [ "$code" -eq 0 ] || { echo "run $run: exit code $code"; exit 1; }
    expect "$record" 'present=payload.txt'
    [ "$(folders)" = "$before" ] || { echo "run $run: temporary folders left: $(folders)"; exit 1; }
done
echo "the temporary folder went after a console Setup"
