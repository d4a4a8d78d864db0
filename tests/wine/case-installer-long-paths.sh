#!/usr/bin/env bash
# Names beyond MAX_PATH: a destination of about 200 characters and entries nested in folders
# whose names make the full paths over 400 characters long (a file name of 200 characters
# among them) are all written, silently, with their bytes and the folder tree as packed. The
# Windows qorpack extracts them there too, each file written beside under a temporary name and
# renamed (both names long, or one long and one short).
set -eu
qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
[ -x "$qorpack" ] || { echo "missing $qorpack"; exit 1; }
cd "$QOR_CASE_DIR"

long() { printf "%s%0$(($2 - ${#1}))d" "$1" 0; }  # NAME padded with zeroes to LENGTH characters
part1=$(long folder-one- 60)
part2=$(long folder-two- 70)
file=$(long file-with-a-long-name- 196).txt
mkdir -p "src/$part1/$part2" "src/$part1/empty-$part2"
printf 'deep inside\r\n' > "src/$part1/$part2/$file"
head -c 200000 /dev/urandom > "src/$part1/$part2/data.bin"
printf 'top\r\n' > src/top.txt

# The destination: this case's folder, then folders up to about 200 characters.
dest="$QOR_CASE_DIR/$(long destination- 80)/$(long below- 80)"
wdest=$(winepath -w "$dest" 2>/dev/null)
printf 'Path=%s\r\n' "$wdest" > script.txt
longest=$((${#wdest} + 1 + ${#part1} + 1 + ${#part2} + 1 + ${#file}))
echo "destination: ${#wdest} characters; longest full name: $longest characters"
[ "${#wdest}" -lt 258 ] && [ "$longest" -gt 400 ] || { echo "FAIL the names are not long enough"; exit 1; }

"$qorpack" create -q --script script.txt --sfx "$module" setup.exe -C src .
set +e
timeout 120 wine setup.exe -s
code=$?
set -e
[ "$code" -eq 0 ] || { echo "FAIL installer exit code $code"; exit 1; }
diff -r src "$dest" || { echo "FAIL the installed tree differs"; exit 1; }
echo "ok   every name written, the longest $longest characters"

# Again with qorpack for Windows, over the installed tree (every file replaced).
set +e
timeout 120 wine "$QOR_WIN32_DIR/qorpack.exe" x -q -o setup.exe -C "$wdest"
code=$?
set -e
[ "$code" -eq 0 ] || { echo "FAIL qorpack.exe extract: exit code $code"; exit 1; }
diff -r src "$dest" || { echo "FAIL the tree extracted by qorpack.exe differs"; exit 1; }
echo "ok   qorpack.exe replaced every file through its temporary name"
