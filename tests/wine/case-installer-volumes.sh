#!/usr/bin/env bash
# A multi-volume installer: the module is the first volume, the further volumes sit beside it
# (setup.q00, setup.q01 …, or setup.part2.qor … in the numbered scheme), and a file split
# across them is extracted whole, with exit code 0.
set -eu
qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
[ -x "$qorpack" ] || { echo "missing $qorpack"; exit 1; }
[ -f "$module" ] || { echo "missing $module"; exit 1; }
module_size=$(stat -c %s "$module")
volume=$((module_size + 150000))

cd "$QOR_CASE_DIR"
mkdir -p src/sub
printf 'first\n' > src/first.txt
head -c 700000 /dev/urandom > src/sub/split.bin
printf 'last\n' > src/z-last.txt

for naming in ext numbered; do
    rm -rf "$naming" && mkdir -p "$naming/out"
    "$qorpack" create --method store --volume-size "$volume" --volume-naming "$naming" \
        --sfx "$module" "$naming/setup.exe" -C src .
    ls "$naming"
    count=$(find "$naming" -maxdepth 1 -type f | wc -l)
    [ "$count" -ge 3 ] || { echo "$naming: expected at least three volumes, got $count"; exit 1; }
    set +e
    ( cd "$naming/out" && timeout 120 wine "$QOR_CASE_DIR/$naming/"setup*.exe -s )
    code=$?
    set -e
    echo "$naming: installer exit code $code"
    [ "$code" -eq 0 ] || { echo "expected exit 0"; exit 1; }
    diff -r src "$naming/out" || { echo "$naming: extracted tree differs"; exit 1; }
done
echo "volume sets extracted intact"
