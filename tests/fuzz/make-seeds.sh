#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets from archives qorpack makes: every method, solid,
# encrypted data and headers, volumes, installers with scripts; plus the packed streams of their
# entries for the decoder targets and the scripts for the script reader.
#
#   bash tests/fuzz/make-seeds.sh QORPACK OUT [LZ_SEED_TOOL]
#
# OUT/<target>/ receives the seeds of each target. Inputs are kept small (a few KB, about as
# much unpacked) so that mutations reach the headers and the streams rather than bulk data, and
# so that an input costs about a millisecond: what a target spends goes by the bytes it decodes.
set -eu
qorpack=$1
out=$2
lzseeds=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
password=fuzz-password   # the password the targets decrypt with

rm -rf "$out"
mkdir -p "$out"/{archives,archive_walk,archive_test,encrypted_headers,lz_decoder,ppm_model,script,message_table}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The payload: text, something like code (call operands for the x86 filter), interleaved
# samples (delta filter), noise, an empty file and a folder.
src=$work/src
mkdir -p "$src/sub/deeper" "$src/empty"
for i in $(seq 8); do echo "line $((i % 7)) of the fuzzing payload, word $((i * 37 % 11))"; done > "$src/text.txt"
python3 - "$src" <<'PY'
import random, struct, sys
src = sys.argv[1]
r = random.Random(7)
code = bytearray()
for i in range(60):
    code += bytes([0x55, 0x8B, 0xEC]) if i % 5 else b''
    code += b'\xE8' + struct.pack('<i', r.randrange(-4000, 4000))
    code += bytes(r.randrange(256) for _ in range(r.randrange(3)))
open(src + '/prog.exe', 'wb').write(bytes(code))
samples = bytearray()
for i in range(150):
    v = int(3000 * __import__('math').sin(i / 9.0))
    samples += struct.pack('<hh', v, v // 2)
open(src + '/sound.wav', 'wb').write(bytes(samples))
open(src + '/sub/noise.bin', 'wb').write(bytes(r.randrange(256) for _ in range(100)))
open(src + '/sub/deeper/empty.txt', 'wb').write(b'')
PY
{
    printf 'Title=Fuzz seed\r\nPath=.\\target\\inner\r\nOverwrite=1\r\nSilent=1\r\n'
    printf 'Text\r\n{\r\n<b>Welcome</b> to %%ProgramFiles%%\r\n}\r\n'
    printf 'License=The terms\r\n{\r\nNo warranty.\r\n}\r\n'
    printf 'Setup=tool.exe /quiet\r\nPresetup=prep.bat\r\nDelete=old\\*.tmp\r\nTempMode\r\nSavePath\r\n'
    for i in 1 2 3; do printf 'Shortcut=D, "tool%d.exe", , "Tool %d", "Tools", "icon.ico"\r\n' $i $i; done
} > "$work/script.txt"
{ printf '\377\376'; iconv -f ASCII -t UTF-16LE "$work/script.txt"; } > "$work/script-utf16.txt"
cp "$work/script.txt" "$work/script-utf16.txt" "$out/script/"
printf 'Title=a\r\n' > "$out/script/short.txt"

# A stand-in for the installer module: the reader finds the archive behind leading bytes by
# its marker, and a real module would only make every input large. qorpack takes only what
# looks like the module: a 32-bit x86 program's headers and the module's message texts.
python3 - "$work/module.bin" <<'PY'
import struct, sys
m = bytearray(b'M' * 600)
m[0:2] = b'MZ'
m[0x3C:0x40] = struct.pack('<I', 0x40)
m[0x40:0x44] = b'PE\0\0'
m[0x44:0x46] = struct.pack('<H', 0x014C)
m[0x56:0x58] = struct.pack('<H', 0x0102)
m[0x58:0x5A] = struct.pack('<H', 0x010B)
texts = b'Extracting %s\0The required volume is absent\0Next volume\0'
m[0x100:0x100 + len(texts)] = texts
open(sys.argv[1], 'wb').write(m)
PY

# name|options
cases='store|-m store
lz1|-m lz -l 1
lz3|-m lz -l 3
lz5|-m lz -l 5
ppm|-m ppm
ppm-order|-m ppm:4:1
solid-lz|--solid -m lz
solid-ppm|--solid -m ppm
data-encrypted|-m lz -p '"$password"'
data-encrypted-solid|--solid -m ppm -p '"$password"'
header-encrypted|-m lz -p '"$password"' --encrypt-headers
header-encrypted-script|-m store -p '"$password"' --encrypt-headers --script '"$work/script.txt"'
volumes|-m store -v 3k
volumes-numbered|-m lz -v 2k --volume-naming numbered
installer|-m lz --sfx '"$work/module.bin"' --script '"$work/script.txt"'
installer-utf16|-m ppm --sfx '"$work/module.bin"' --script '"$work/script.txt"' --script-utf16
installer-stored-script|-m store --sfx '"$work/module.bin"' --script '"$work/script-utf16.txt"''
while IFS='|' read -r name opts; do
    mkdir -p "$work/$name"
    eval "set -- $opts"
    "$qorpack" create -q "$@" -C "$src" "$work/$name/a.qor" . >/dev/null
    for f in "$work/$name"/*; do cp "$f" "$out/archives/$name-$(basename "$f")"; done
done <<< "$cases"

cp "$out"/archives/* "$out/archive_walk/"
cp "$out"/archives/* "$out/archive_test/"
# The encrypted-header target encrypts clear headers itself: option byte, then the archive.
for f in "$out"/archives/*; do
    case $f in *header-encrypted*) continue ;; esac
    b=$(basename "$f")
    { printf '\000'; cat "$f"; } > "$out/encrypted_headers/$b"
    { printf '\002'; cat "$f"; } > "$out/encrypted_headers/test-$b"
done

# The packed data of unencrypted entries, cut from the archives by their headers.
python3 "$here/packed-streams.py" "$out" "$out"/archives/*
[ -z "$lzseeds" ] || "$lzseeds" "$out/lz_decoder"

# Translation blocks are not made by any tool yet; the module stand-in and a text start it.
cp "$work/module.bin" "$out/message_table/module.bin"
cp "$work/script.txt" "$out/message_table/text.txt"
rm -rf "$out/archives"
for d in "$out"/*/; do echo "seeds: $(basename "$d") $(ls "$d" | wc -l)"; done
