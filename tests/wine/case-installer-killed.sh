#!/usr/bin/env bash
# An installer killed while it writes a large file over an existing one: the old file is still
# there, whole and unchanged, because the new one is written under a temporary name beside it and
# takes the name only once it is complete.
set -eu
. "$(dirname "$0")/lib.sh"
[ -x "$qorpack" ] || { echo "missing $qorpack"; exit 1; }
[ -f "$module" ] || { echo "missing $module"; exit 1; }

cd "$QOR_CASE_DIR"
rm -rf src out && mkdir -p src out
head -c 400000000 /dev/zero > src/payload.bin
printf 'Overwrite=1\n' > script.txt
"$qorpack" create --method store --script script.txt --sfx "$module" installer.exe -C src payload.bin
rm -f src/payload.bin
printf 'the old payload\n' > out/payload.bin

( cd out && exec timeout 120 wine "$QOR_CASE_DIR/installer.exe" -s ) &
runner=$!
# Stopped as soon as the new file's bytes have started to arrive, wherever they go.
writing() {
    [ -n "$(find out -name 'payload.bin.qorpack-*.part' -size +1M 2>/dev/null)" ] ||
        [ "$(stat -c %s out/payload.bin 2>/dev/null || echo 0)" != 16 ]
}
stopped=no
for _ in $(seq 3000); do
    if writing; then
        pkill -KILL -P "$runner" 2>/dev/null || true
        kill -KILL "$runner" 2>/dev/null || true
        stopped=yes
        break
    fi
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.01
done
wait "$runner" 2>/dev/null || true
[ "$stopped" = yes ] || { echo "the installer ended before it could be stopped"; exit 1; }

ls -la out
[ "$(cat out/payload.bin)" = "the old payload" ] || { echo "the old file was lost"; exit 1; }
rm -rf out installer.exe  # 400 MB each
echo "killed mid-file, the old file is intact"
