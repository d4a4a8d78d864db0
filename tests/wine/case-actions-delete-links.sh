#!/usr/bin/env bash
# Delete meets links in the destination (host symbolic links, which Wine follows for every call
# on their names): a link to a folder and a link to a file named by Delete, a link inside a tree
# Delete removes, and a mask that matches links. What they point to is never touched; a link is
# removed as a link where the system can do that and left (with a log line) where it cannot, and
# the rest of each Delete still happens.
set -eu
. "$(dirname "$0")/lib.sh"

src="$QOR_CASE_DIR/src"
mkdir -p "$src"
printf 'payload\r\n' >"$src/payload.txt"

outside="$QOR_CASE_DIR/outside"
mkdir -p "$outside/folder/sub"
printf 'far\r\n' >"$outside/folder/far.txt"
printf 'deep\r\n' >"$outside/folder/sub/deep.txt"
printf 'file\r\n' >"$outside/file.txt"
printf 'masked\r\n' >"$outside/masked.log"

dest="$QOR_CASE_DIR/dest"
mkdir -p "$dest/tree/sub"
printf 'x\r\n' >"$dest/tree/a.txt"
printf 'own\r\n' >"$dest/own.log"
ln -s "$outside/folder" "$dest/lnk"
ln -s "$outside/file.txt" "$dest/lfile"
ln -s "$outside/folder" "$dest/tree/sub/inner"
ln -s "$outside/masked.log" "$dest/link.log"

wdest=$(wpath "$dest")
cat >"$QOR_CASE_DIR/script.txt" <<SCRIPT
Path=$wdest
Delete=lnk
Delete=lfile
Delete=tree
Delete=*.log
SCRIPT
"$qorpack" create -q --sfx "$module" --script "$QOR_CASE_DIR/script.txt" "$QOR_CASE_DIR/setup.exe" -C "$src" .

set +e
timeout 120 wine "$QOR_CASE_DIR/setup.exe" -s >"$QOR_CASE_DIR/out.txt" 2>&1
code=$?
set -e
[ "$code" -eq 0 ] || { echo "exit code $code"; exit 1; }

for f in folder/far.txt folder/sub/deep.txt file.txt masked.log; do
    [ -f "$outside/$f" ] || { echo "deleted through a link: $f"; ls -lR "$outside" "$dest"; exit 1; }
done
[ -d "$outside/folder/sub" ] || { echo "a folder deleted through a link"; exit 1; }
[ ! -e "$dest/own.log" ] || { echo "the mask left the destination's own file"; exit 1; }
[ ! -e "$dest/tree/a.txt" ] || { echo "the tree's own file stayed"; exit 1; }
# Each link is gone or still a link; none was replaced or turned into what it pointed to.
for l in lnk lfile tree/sub/inner link.log; do
    if [ -e "$dest/$l" ] || [ -L "$dest/$l" ]; then
        [ -L "$dest/$l" ] || { echo "$l is no longer a link"; exit 1; }
    fi
done
[ -f "$dest/payload.txt" ] || { echo "not extracted"; exit 1; }
echo "Delete removed nothing through a link"
