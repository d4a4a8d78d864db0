#!/usr/bin/env bash
# Installers that cannot give every file: the run ends with the warning code 1 and a log line
# that says what is wrong, never with success. An archive whose header block is missing still
# extracts its first file; an installer made of a later volume of a set names the file that
# begins in the volume before. A comment whose header claims 2 GiB is not allocated: the
# installer goes on without a script.
set -eu
. "$(dirname "$0")/lib.sh"
[ -x "$qorpack" ] || { echo "missing $qorpack"; exit 1; }
[ -f "$module" ] || { echo "missing $module"; exit 1; }
module_size=$(stat -c %s "$module")

cd "$QOR_CASE_DIR"
rm -rf src vol && mkdir -p src vol
printf 'first\n' > src/a-first.txt
head -c 300000 /dev/urandom > src/split.bin
printf 'last\n' > src/z-last.txt

# Runs INSTALLER silently in a fresh out/; its log goes to lost.log, the exit code to $code.
run_silently() {
    rm -rf out lost.log && mkdir -p out
    ( cd out && unattended "$QOR_CASE_DIR/seen.txt" "\"$(wpath "$QOR_CASE_DIR/$1")\" -s /LOG=\"$(wpath "$QOR_CASE_DIR/lost.log")\"" &&
        echo "$code" >"$QOR_CASE_DIR/code.txt" )
    code=$(cat code.txt)
    echo "$1: installer exit code $code"
}

# The archive header block cut out of a built installer.
"$qorpack" create --method store --sfx "$module" whole.exe -C src a-first.txt z-last.txt
python3 - "$module_size" <<'PY'
import sys
data = open("whole.exe", "rb").read()
at = data.find(b"Qor!\x1a\x07\x00", int(sys.argv[1]) - 16)
assert at > 0 and data[at + 9] == 0x73, "archive header not found"
open("headless.exe", "wb").write(data[:at + 7] + data[at + 20:])
PY
run_silently headless.exe
[ "$code" = 1 ] || { echo "expected exit 1"; exit 1; }
expect lost.log 'The archive header is corrupt'
log_ends lost.log 1
[ -f out/a-first.txt ] && [ -f out/z-last.txt ] || { echo "a file of the headless archive was lost"; exit 1; }

# The last volume of a set, made into an installer of its own.
"$qorpack" create --method store --volume-size $((module_size + 150000)) --sfx "$module" \
    vol/setup.exe -C src .
last=$(ls vol/setup.q* | sort | tail -n1)
cat "$module" "$last" > later.exe
run_silently later.exe
[ "$code" = 1 ] || { echo "expected exit 1"; exit 1; }
expect lost.log 'split.bin begins in a previous volume and was not extracted'
log_ends lost.log 1
[ -f out/z-last.txt ] || { echo "the file after the continued part was lost"; exit 1; }

# A stored script whose header claims 0x7FFFFFF0 bytes (the header CRC made to match).
printf 'Title=Claimed\r\n' > script.txt
"$qorpack" create --method store --script script.txt --sfx "$module" commented.exe -C src a-first.txt
python3 - "$module_size" <<'PY'
import struct, sys, zlib
data = bytearray(open("commented.exe", "rb").read())
at = data.find(b"Qor!\x1a\x07\x00", int(sys.argv[1]) - 16) + 20
assert data[at + 2] == 0x7A, "comment entry not found"
size = struct.unpack_from("<H", data, at + 5)[0]
struct.pack_into("<I", data, at + 11, 0x7FFFFFF0)
struct.pack_into("<H", data, at, zlib.crc32(bytes(data[at + 2:at + size])) & 0xFFFF)
open("claimed.exe", "wb").write(data)
PY
run_silently claimed.exe
[ "$code" = 0 ] || { echo "expected exit 0 (no script, the files extracted)"; exit 1; }
reject lost.log 'Not enough memory'
[ -f out/a-first.txt ] || { echo "the file was not extracted"; exit 1; }
echo "losses reported with a warning, the claimed comment not allocated"
