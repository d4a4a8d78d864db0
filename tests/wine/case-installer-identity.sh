#!/usr/bin/env bash
# qorpack writes what an installer declares into its copy of the module: the execution level
# (from --elevation, or from where the script installs), the icon and the version strings. A
# reader of our own checks the result: the manifest's level and its DPI, system and long-path
# entries, the icon group, the version strings and fixed numbers, the section table, the image
# size and the checksum; the module's own file stays as it was. Refused input writes nothing.
# The rewritten module then installs silently and the archive behind it tests clean.
set -eu
qorpack="$QOR_HOST_DIR/qorpack"
module="$QOR_WIN32_DIR/qorsfx.exe"
[ -x "$qorpack" ] || { echo "missing $qorpack"; exit 1; }
[ -f "$module" ] || { echo "missing $module"; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
cd "$QOR_CASE_DIR"
module_sum=$(sha256sum <"$module")
mkdir -p src && printf 'payload\r\n' > src/readme.txt

# An icon of two images, one a bitmap and one PNG, made here and not by qorpack.
python3 - <<'PY'
import struct, zlib
def bmp(size):
    head = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return head + bytes([0x20, 0x80, 0xE0, 0xFF]) * size * size + bytes(((size + 31) // 32) * 4 * size)
def png(size):
    raw = b''.join(b'\0' + bytes([0xE0, 0x40, 0x20, 0xFF]) * size for _ in range(size))
    chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
images = [(16, bmp(16)), (48, png(48))]
out = struct.pack('<HHH', 0, 1, len(images))
at = 6 + 16 * len(images)
for size, data in images:
    out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), at)
    at += len(data)
open('brand.ico', 'wb').write(out + b''.join(d for _, d in images))
PY

# Options and scripts against the level the manifest must ask for.
levels_ok=1
while IFS='|' read -r name options script level; do
    printf '%b' "$script" > "script-$name.txt"
    # shellcheck disable=SC2086
    "$qorpack" create $options --script "script-$name.txt" --sfx "$module" "$name.exe" -C src . > "$name.out"
    grep -q "execution level: $level" "$name.out" || { echo "FAIL $name: qorpack said $(cat "$name.out")"; levels_ok=0; }
    echo "$name $level" >> levels.txt
done <<'TABLE'
user|--elevation user|Path=MyApp\r\n|asInvoker
admin|--elevation admin|Path=.\\here\r\n|requireAdministrator
highest|--elevation highest||highestAvailable
below-pf||Title=x\r\nPath=Vendor\\App\r\n|requireAdministrator
pf-variable||Path="%ProgramFiles%\\App"\r\n|requireAdministrator
pf-absolute||Path=C:\\Program Files (x86)\\App\r\n|requireAdministrator
dot-relative||Path=.\\App\r\n|asInvoker
tempmode||Path=App\r\nTempMode\r\n|asInvoker
elsewhere||Path=D:\\Tools\\App\r\n|asInvoker
no-path||Title=x\r\n|asInvoker
TABLE
[ "$levels_ok" = 1 ] || exit 1

"$qorpack" create -q --sfx "$module" --icon brand.ico \
    --version-info "ProductName=Frobnicator Pro" --version-info ProductVersion=2.7.1 \
    --version-info "FileVersion=2.7.1.44" --version-info "CompanyName=Acme Caf$(printf '\303\251')" \
    --version-info "LegalCopyright=(c) 2026 Acme" --version-info "FileDescription=Frobnicator setup" \
    branded.exe -C src .

python3 - "$module" <<PY
import re, struct, sys
sys.path.insert(0, '$here/lib')
from peread import Pe, version_info, icon_group
failures = []
def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what)
    if not ok:
        failures.append(what)

original = Pe(open(sys.argv[1], 'rb').read())
for line in open('levels.txt'):
    name, level = line.split()
    pe = Pe(open(name + '.exe', 'rb').read())
    manifest = pe.resources()[(24, 1)][1].decode('utf-8')
    got = re.findall(r'<requestedExecutionLevel[^>]*level="([^"]*)"', manifest)
    check(got == [level], '%s: level %s (got %s)' % (name, level, got))

pe = Pe(open('branded.exe', 'rb').read())
res = pe.resources()
manifest = res[(24, 1)][1].decode('utf-8')
check('<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>' in manifest,
      'system-wide DPI awareness for older systems')
check(re.search(r'<dpiAwareness[^>]*>PerMonitorV2, System</dpiAwareness>', manifest) is not None,
      'per-monitor DPI awareness v2, system-wide as fallback')
check(re.search(r'<longPathAware[^>]*>true</longPathAware>', manifest) is not None, 'long-path aware')
os_ids = re.findall(r'<supportedOS Id="\{([^}]*)\}"', manifest)
check('8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' in os_ids and len(os_ids) == 5,
      'supported systems from Vista to 10 and 11 (%d entries)' % len(os_ids))
check('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' in manifest, 'common controls 6 kept')

icons = icon_group(res, 100)
ico = open('brand.ico', 'rb').read()
want = []
for i in range(struct.unpack_from('<H', ico, 4)[0]):
    w, _, _, _, _, bits, size, at = struct.unpack_from('<BBBBHHII', ico, 6 + 16 * i)
    want.append((w, w, bits, ico[at:at + size]))
check(icons == want, 'icon group 100 holds the two images of brand.ico')
check(len([k for k in res if k[0] == 3]) == 2, 'no icon images of the module left behind')
check(sorted(k for k in res if k[0] != 3) == sorted(k for k in original.resources() if k[0] != 3),
      'the other resources (dialogs, manifest, version) are all still there')
for key in [k for k in res if k[0] in (5, 6)]:
    check(res[key] == original.resources()[key], 'resource %r unchanged' % (key,))

fixed_file, fixed_product, strings = version_info(res[(16, 1)][1])
check(strings.get('ProductName') == 'Frobnicator Pro', 'ProductName')
check(strings.get('CompanyName') == 'Acme Caf\u00e9', 'CompanyName in UTF-16 (%r)' % strings.get('CompanyName'))
check(strings.get('LegalCopyright') == '(c) 2026 Acme' and strings.get('FileDescription') == 'Frobnicator setup',
      'LegalCopyright and FileDescription')
check(strings.get('OriginalFilename') == 'qorsfx.exe', 'strings not given keep their values')
check(fixed_product == (2, 7, 1, 0) and fixed_file == (2, 7, 1, 44),
      'fixed versions follow the strings (%r %r)' % (fixed_file, fixed_product))

for name in ['branded'] + [l.split()[0] for l in open('levels.txt')]:
    pe = Pe(open(name + '.exe', 'rb').read())
    ok = True
    prev_end = None
    for s in sorted(pe.sections, key=lambda s: s['va']):
        ok &= s['va'] % pe.section_alignment == 0
        if s['rawsize']:
            ok &= s['rawsize'] % pe.file_alignment == 0 and s['rawptr'] % pe.file_alignment == 0
            ok &= prev_end is None or s['rawptr'] == prev_end
            prev_end = s['rawptr'] + s['rawsize']
    last = max(pe.sections, key=lambda s: s['va'])
    span = last['va'] + max(last['vsize'], last['rawsize'])
    ok &= pe.size_of_image == (span + pe.section_alignment - 1) // pe.section_alignment * pe.section_alignment
    rva, size = pe.directory(2)
    rsrc = [s for s in pe.sections if s['va'] == rva]
    ok &= len(rsrc) == 1 and rsrc[0]['vsize'] == size and size <= rsrc[0]['rawsize']
    reloc_rva, reloc_size = pe.directory(5)
    reloc = [s for s in pe.sections if s['va'] == reloc_rva]
    ok &= len(reloc) == 1 and reloc[0]['rawsize'] >= reloc_size
    ok &= pe.data[reloc[0]['rawptr']:reloc[0]['rawptr'] + reloc_size] == \
        original.data[original.offset(original.directory(5)[0]):][:reloc_size]
    inited = sum(s['rawsize'] for s in pe.sections if s['name'] not in ('.text', '.bss') and s['rawsize'])
    check(ok, name + ': sections aligned and in a row, SizeOfImage, resource and relocation directories')
    check(pe.checksum == pe.computed_checksum(), name + ': checksum over the whole file (%08x)' % pe.checksum)
    check(pe.size_of_init_data - original.size_of_init_data == (rsrc[0]['rawsize'] -
          [s for s in original.sections if s['name'] == '.rsrc'][0]['rawsize']), name + ': SizeOfInitializedData')
sys.exit(1 if failures else 0)
PY

# Refused input: an error naming the problem, code 2, and no installer.
refused() {
    local what=$1; shift
    set +e
    "$qorpack" create -q --sfx "$module" "$@" refused.exe -C src . 2> refused.err
    local code=$?
    set -e
    if [ "$code" -ne 2 ] || ! grep -q "$what" refused.err || [ -e refused.exe ]; then
        echo "FAIL refused ($*): code $code, $(cat refused.err)"; exit 1
    fi
    echo "ok   refused: $(cat refused.err)"
}
printf 'plain text, no icon\n' > notanicon.ico
refused "not an icon file" --icon notanicon.ico
head -c 40 brand.ico > cut.ico
refused "not an icon file" --icon cut.ico
refused "too long" --version-info "ProductName=$(head -c 300 /dev/zero | tr '\0' x)"
refused "unknown version key 'Comments'" --version-info Comments=hello
refused "'user', 'admin' or 'highest'" --elevation root

[ "$(sha256sum <"$module")" = "$module_sum" ] || { echo "FAIL the module file changed"; exit 1; }
echo "ok   module file unchanged"

# The Windows qorpack writes the same module for the same options.
set +e
timeout 120 wine "$QOR_WIN32_DIR/qorpack.exe" create -q --sfx "$(winepath -w "$module" 2>/dev/null)" --icon brand.ico \
    --version-info "ProductName=Frobnicator Pro" --version-info ProductVersion=2.7.1 \
    --version-info "FileVersion=2.7.1.44" --version-info "CompanyName=Acme Caf$(printf '\303\251')" \
    --version-info "LegalCopyright=(c) 2026 Acme" --version-info "FileDescription=Frobnicator setup" \
    branded-win.exe -C src .
code=$?
set -e
[ "$code" -eq 0 ] || { echo "FAIL qorpack.exe: exit code $code"; exit 1; }
python3 - <<PY
import sys
sys.path.insert(0, '$here/lib')
from peread import Pe
host, win = Pe(open('branded.exe', 'rb').read()), Pe(open('branded-win.exe', 'rb').read())
field = host.opt + 64
same = lambda pe: pe.data[:field] + pe.data[field + 4:pe.image_end()]
if same(host) != same(win):
    sys.exit('FAIL qorpack.exe wrote another module than qorpack')
print('ok   qorpack.exe writes the same module')
PY

"$qorpack" test -q branded.exe
mkdir out
set +e
( cd out && timeout 120 wine ../branded.exe -s )
code=$?
set -e
[ "$code" -eq 0 ] && cmp src/readme.txt out/readme.txt || { echo "FAIL branded installer: exit $code"; exit 1; }
echo "ok   the branded installer installs"
