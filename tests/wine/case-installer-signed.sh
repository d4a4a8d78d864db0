#!/usr/bin/env bash
# An installer signed after building (osslsigncode, a certificate made here with openssl) keeps
# working: the signature verifies, `qorpack test` reads the archive in front of the certificate
# table, and the installer installs silently. Bytes appended after signing (the table then no
# longer reaches the end of the file) change nothing for the archive's search either.
set -eu
qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
[ -x "$qorpack" ] || { echo "missing $qorpack"; exit 1; }
command -v osslsigncode >/dev/null || { echo "missing osslsigncode (scripts/install-deps.sh)"; exit 1; }
cd "$QOR_CASE_DIR"

mkdir -p src/docs
printf 'signed payload\r\n' > src/readme.txt
seq 1 5000 > src/docs/numbers.txt
"$qorpack" create -q --sfx "$module" --version-info "ProductName=Signed test" setup.exe -C src .

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
    -subj "/CN=qorsfx test signer" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
osslsigncode sign -certs cert.pem -key key.pem -n "Signed test" -h sha256 -in setup.exe -out signed.exe
osslsigncode verify -CAfile cert.pem -in signed.exe > verify.txt 2>&1 ||
    { cat verify.txt; echo "FAIL the signature does not verify"; exit 1; }
echo "ok   signature verifies"

# The certificate table is the last thing in the file, behind the archive.
python3 - <<'PY'
import struct
data = open('signed.exe', 'rb').read()
nt = struct.unpack_from('<I', data, 0x3C)[0]
at, size = struct.unpack_from('<II', data, nt + 24 + 96 + 8 * 4)
assert at > len(open('setup.exe', 'rb').read()) - 8 and at + size == len(data), (at, size, len(data))
print('ok   certificate table of %d bytes at the end' % size)
PY

head -c 777 /dev/urandom > tail.bin
cat signed.exe tail.bin > appended.exe
for installer in signed appended; do
    "$qorpack" test -q "$installer.exe" || { echo "FAIL qorpack test $installer.exe"; exit 1; }
    mkdir "out-$installer"
    set +e
    ( cd "out-$installer" && timeout 120 wine "../$installer.exe" -s )
    code=$?
    set -e
    [ "$code" -eq 0 ] || { echo "FAIL $installer.exe: exit code $code"; exit 1; }
    diff -r src "out-$installer" || { echo "FAIL $installer.exe: extracted tree differs"; exit 1; }
    echo "ok   $installer.exe tests clean and installs"
done
