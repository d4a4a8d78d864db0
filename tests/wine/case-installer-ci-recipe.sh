#!/usr/bin/env bash
# The CI recipe of the README, step by step: qorpack installed with cmake --install finds its
# module for --sfx default, the script is checked with --strict and given its version with -D,
# the installer is signed with osslsigncode (a throw-away self-signed certificate here), the
# signature verifies, and the signed installer still installs silently with exit code 0.
set -eu
qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
for f in "$qorpack" "$module"; do [ -e "$f" ] || { echo "missing $f"; exit 1; }; done
for tool in osslsigncode openssl; do command -v "$tool" >/dev/null || { echo "'$tool' not found"; exit 1; }; done
cd "$QOR_CASE_DIR"

# An installed qorpack: bin/qorpack and share/qorsfx/qorsfx.exe under one prefix.
mkdir -p prefix/bin prefix/share/qorsfx
cp "$qorpack" prefix/bin/qorpack
cp "$module" prefix/share/qorsfx/qorsfx.exe

mkdir -p dist/docs
printf 'the program\r\n' > dist/app.txt
seq 1 5000 > dist/docs/numbers.txt
printf 'Title=Example ${VERSION}\r\nSilent=1\r\nOverwrite=1\r\n' > setup.txt
prefix/bin/qorpack create -q --strict -D VERSION=1.2.3 --sfx default --script setup.txt setup.exe -C dist .

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=qorsfx test" -keyout key.pem -out cert.pem 2>/dev/null
osslsigncode sign -certs cert.pem -key key.pem -n "Example 1.2.3" -in setup.exe -out setup-signed.exe >/dev/null
# Self-signed: the signature is checked against its own certificate.
osslsigncode verify -CAfile cert.pem -in setup-signed.exe >/dev/null || { echo "signature does not verify"; exit 1; }
"$qorpack" list setup-signed.exe | grep -q 'Title=Example 1.2.3' || { echo "script not found in the signed installer"; exit 1; }

mkdir out
set +e
( cd out && timeout 120 wine ../setup-signed.exe -s )
code=$?
set -e
echo "signed installer exit code: $code"
[ "$code" -eq 0 ] || { echo "expected exit 0"; exit 1; }
diff -r dist out || { echo "signed installer extracted something else"; exit 1; }
echo "signed installer verifies and installs"
