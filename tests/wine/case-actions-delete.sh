#!/usr/bin/env bash
# Delete in a silent installer, before extraction: a mask takes the matching files, a folder
# name takes the whole tree (the archive's copy is extracted afresh), a running program that
# cannot be deleted is moved to "name.0.tmp" (the next free number when that is taken) and
# scheduled for deletion at restart, and values that reach outside the destination (a parent
# step, an absolute path) delete nothing there and are logged.
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src/tree"
printf 'new\r\n' >"$src/tree/new.txt"
printf 'payload\r\n' >"$src/payload.txt"

dest="$QOR_CASE_DIR/dest"
mkdir -p "$dest/tree/sub" "$dest/logs"
printf 'a\r\n' >"$dest/old1.log"
printf 'b\r\n' >"$dest/OLD2.LOG"
printf 'keep\r\n' >"$dest/keep.txt"
printf 'x\r\n' >"$dest/tree/a.txt"
printf 'y\r\n' >"$dest/tree/sub/b.txt"
printf 'z\r\n' >"$dest/logs/inner.log"
printf 'taken\r\n' >"$dest/held.exe.0.tmp"
cp "$recorder" "$dest/held.exe"
printf 'outside\r\n' >"$QOR_CASE_DIR/outside.txt"
printf 'outside\r\n' >"$QOR_CASE_DIR/absolute.txt"

wdest=$(wpath "$dest")
cat >"$QOR_CASE_DIR/script.txt" <<SCRIPT
Path=$wdest
Delete=*.log
Delete=tree
Delete=held.exe
Delete=..\\outside.txt
Delete=$(wpath "$QOR_CASE_DIR/absolute.txt")
SCRIPT
"$qorpack" create -q --sfx "$module" --script "$QOR_CASE_DIR/script.txt" "$QOR_CASE_DIR/setup.exe" -C "$src" .

clear_pending() {
    timeout 120 wine reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager' \
        /v PendingFileRenameOperations /f >/dev/null 2>&1 || true
}
clear_pending
# held.exe runs (it is its own image) until the flag appears.
flag="$QOR_CASE_DIR/release.flag"
(cd "$dest" && timeout 120 wine held.exe hold keep.txt "$(wpath "$flag")") &
holder=$!
release() { : >"$flag"; wait "$holder" 2>/dev/null || true; clear_pending; }
trap release EXIT
for _ in $(seq 100); do grep -q '^held=' "$record" 2>/dev/null && break; sleep 0.1; done
grep -q '^held=keep.txt' "$record" || { echo "the holder did not start"; exit 1; }

set +e
timeout 120 wine "$QOR_CASE_DIR/setup.exe" -s >"$QOR_CASE_DIR/out.txt" 2>&1
code=$?
set -e
[ "$code" -eq 0 ] || { echo "exit code $code"; exit 1; }

[ ! -e "$dest/old1.log" ] && [ ! -e "$dest/OLD2.LOG" ] || { echo "mask left matching files"; exit 1; }
[ -f "$dest/logs/inner.log" ] || { echo "a mask reached into a sub-folder"; exit 1; }
[ -f "$dest/keep.txt" ] || { echo "keep.txt deleted"; exit 1; }
[ ! -e "$dest/tree/sub" ] && [ ! -e "$dest/tree/a.txt" ] || { echo "tree not deleted"; ls -R "$dest/tree"; exit 1; }
cmp "$src/tree/new.txt" "$dest/tree/new.txt" || { echo "tree not extracted afresh"; exit 1; }
[ ! -e "$dest/held.exe" ] || { echo "held.exe still there"; exit 1; }
cmp "$recorder" "$dest/held.exe.1.tmp" || { echo "held.exe not moved to held.exe.1.tmp"; ls "$dest"; exit 1; }
grep -q taken "$dest/held.exe.0.tmp" || { echo "an existing .0.tmp was overwritten"; exit 1; }
timeout 120 wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
    /v PendingFileRenameOperations >"$QOR_CASE_DIR/pending.txt" 2>&1 || true
grep -qF 'held.exe.1.tmp' "$QOR_CASE_DIR/pending.txt" || { echo "not scheduled for restart"; cat "$QOR_CASE_DIR/pending.txt"; exit 1; }
[ -f "$QOR_CASE_DIR/outside.txt" ] || { echo "a parent step deleted outside the destination"; exit 1; }
[ -f "$QOR_CASE_DIR/absolute.txt" ] || { echo "an absolute path deleted outside the destination"; exit 1; }
echo "Delete acted inside the destination"
