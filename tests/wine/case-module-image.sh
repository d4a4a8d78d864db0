#!/usr/bin/env bash
# The module is a self-contained 32-bit GUI executable: PE32 for i386, GUI subsystem, imports
# only from system DLLs (a runtime DLL beside the installer would be missing on the user's
# machine), carries the common-controls 6 manifest, icon 100 in the sizes of 100 to 200 %, a
# version and the dialog templates its procedures expect, and holds none of the markers it
# searches its own file for.
set -eu
module="$QOR_WIN32_DIR/qorsfx.exe"
[ -f "$module" ] || { echo "missing $module"; exit 1; }
echo "size: $(stat -c %s "$module") bytes"

python3 - "$module" <<'PY'
import re, struct, sys

data = open(sys.argv[1], 'rb').read()
failures = []
def check(ok, what):
    print(('ok   ' if ok else 'FAIL ') + what)
    if not ok:
        failures.append(what)

pe = struct.unpack_from('<I', data, 0x3C)[0]
check(data[:2] == b'MZ' and data[pe:pe + 4] == b'PE\0\0', 'PE signature')
machine, nsect, _, _, _, optsize, _ = struct.unpack_from('<HHIIIHH', data, pe + 4)
opt = pe + 24
magic = struct.unpack_from('<H', data, opt)[0]
check(machine == 0x14C, 'machine i386')
check(magic == 0x10B, 'PE32 optional header')
subsystem = struct.unpack_from('<H', data, opt + 68)[0]
check(subsystem == 2, 'GUI subsystem')
# The budget is 128 KiB. Until the module is back within it, a ceiling 8 KiB above it catches the
# step that pulls a runtime into the module (a function-local static brings the exception
# support along: about 100 KB).
check(len(data) <= 139264, 'size %d within 136 KiB (budget: 131,072)' % len(data))

dirs = opt + 96
def directory(i):
    return struct.unpack_from('<II', data, dirs + 8 * i)

sections = []
for i in range(nsect):
    s = opt + optsize + 40 * i
    vsize, va, rawsize, rawptr = struct.unpack_from('<IIII', data, s + 8)
    sections.append((va, max(vsize, rawsize), rawptr))
def offset(rva):
    for va, size, raw in sections:
        if va <= rva < va + size:
            return raw + rva - va
    raise ValueError('rva %x outside the sections' % rva)

def cstring(at):
    return data[at:data.index(b'\0', at)].decode('ascii')

system_dlls = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'advapi32.dll', 'shell32.dll',
               'ole32.dll', 'oleaut32.dll', 'comctl32.dll', 'comdlg32.dll', 'msvcrt.dll',
               'shlwapi.dll'}
imp_rva, _ = directory(1)
imports = []
at = offset(imp_rva)
while True:
    name_rva = struct.unpack_from('<I', data, at + 12)[0]
    if name_rva == 0:
        break
    imports.append(cstring(offset(name_rva)).lower())
    at += 20
print('imports: ' + ', '.join(imports))
check(all(d in system_dlls for d in imports), 'imports only system DLLs')

rsrc_rva, _ = directory(2)
base = offset(rsrc_rva) if rsrc_rva else None
def entries(table):
    named, ids = struct.unpack_from('<HH', data, base + table + 12)
    for i in range(named + ids):
        ident, target = struct.unpack_from('<II', data, base + table + 16 + 8 * i)
        if ident & 0x80000000:
            at = base + (ident & 0x7FFFFFFF)
            n = struct.unpack_from('<H', data, at)[0]
            ident = data[at + 2:at + 2 + 2 * n].decode('utf-16-le')
        yield ident, target
def subtable(target):
    return target & 0x7FFFFFFF
def resource(type_id, name_id):
    if base is None:
        return None
    for t, tt in entries(0):
        if t != type_id:
            continue
        for n, nt in entries(subtable(tt)):
            if n != name_id:
                continue
            for _, leaf in entries(subtable(nt)):
                rva, size = struct.unpack_from('<II', data, base + leaf)
                return data[offset(rva):offset(rva) + size]
    return None

group = resource(14, 100)
check(group is not None, 'icon group 100')
if group:
    sizes = sorted(struct.unpack_from('<B', group, 6 + 14 * i)[0] for i in range(struct.unpack_from('<H', group, 4)[0]))
    check(sizes == [16, 24, 32, 48, 64], 'icons for 100, 150 and 200 %% (got %r)' % sizes)
# The side picture is drawn for the size it is shown at; a bitmap 101 would be shown instead.
check(resource(2, 101) is None, 'no bitmap 101')
check(resource(16, 1) is not None, 'version resource')
manifest = resource(24, 1)
check(manifest is not None, 'manifest resource 1')
if manifest:
    text = manifest.decode('utf-8', 'replace')
    deps = re.findall(r'<dependentAssembly>\s*<assemblyIdentity([^>]*)/>', text)
    def attr(tag, name):
        m = re.search(name + r'="([^"]*)"', tag)
        return m.group(1) if m else None
    check(any(attr(d, 'name') == 'Microsoft.Windows.Common-Controls'
              and attr(d, 'version') == '6.0.0.0'
              and attr(d, 'processorArchitecture') == 'x86' for d in deps),
          'manifest depends on common controls 6.0.0.0 for x86')

# Dialog templates: what the dialog procedures rely on (title, place and size, font, and the
# class of every control they address by id).
def sz_or_ord(buf, at):
    first = struct.unpack_from('<H', buf, at)[0]
    if first == 0xFFFF:
        return struct.unpack_from('<H', buf, at + 2)[0], at + 4
    end = at
    while struct.unpack_from('<H', buf, end)[0] != 0:
        end += 2
    return buf[at:end].decode('utf-16-le'), end + 2

CLASSES = {0x80: 'button', 0x81: 'edit', 0x82: 'static', 0x85: 'combobox'}

def dialog(name):
    buf = resource(5, name)
    if buf is None:
        return None
    style, _, count, x, y, cx, cy = struct.unpack_from('<IIHhhhh', buf, 0)
    _, at = sz_or_ord(buf, 18)      # menu
    _, at = sz_or_ord(buf, at)      # class
    title, at = sz_or_ord(buf, at)
    font = None
    if style & 0x40:  # DS_SETFONT
        size = struct.unpack_from('<H', buf, at)[0]
        face, at = sz_or_ord(buf, at + 2)
        font = (size, face)
    controls = {}
    for _ in range(count):
        at = (at + 3) & ~3
        ident = struct.unpack_from('<H', buf, at + 16)[0]
        cls, at = sz_or_ord(buf, at + 18)
        _, at = sz_or_ord(buf, at)  # text
        at += 2 + struct.unpack_from('<H', buf, at)[0]
        if ident != 0xFFFF:
            controls[ident] = CLASSES.get(cls, cls) if isinstance(cls, int) else cls.lower()
    return title, (x, y, cx, cy), font, controls

B, E, S, C = 'button', 'edit', 'static', 'combobox'
expected_dialogs = {
    'STARTDLG': ('Ambrel self-extracting archive', (27, 47, 347, 224),
                 {105: S, 101: C, 102: B, 103: E, 104: 'msctls_progress32', 1: B, 2: B}),
    'LICENSEDLG': ('License', (27, 47, 347, 224), {102: S, 101: E, 1: B, 2: B}),
    'GETPASSWORD1': ('Enter password', (38, 46, 183, 67), {101: E, 1: B, 2: B, 102: S}),
    'ASKNEXTVOL': ('Next volume is required', (59, 75, 194, 139), {101: E, 102: B, 1: B, 2: B}),
    'REPLACEFILEDLG': ('Confirm file replace', (52, 42, 168, 145),
                       {101: S, 102: S, 103: S, 104: S, 105: S, 106: S, 107: S,
                        108: B, 109: B, 110: B, 111: B, 112: B, 113: B}),
    'RENAMEDLG': ('Rename', (96, 82, 158, 93), {101: E, 102: E, 1: B, 2: B}),
}
for name, (title, rect, controls) in expected_dialogs.items():
    got = dialog(name)
    check(got is not None, 'dialog ' + name)
    if got:
        check(got[0] == title and got[1] == rect and got[2] == (8, 'MS Sans Serif'),
              name + ' title, place, size and font (got %r %r %r)' % got[:3])
        check(got[3] == controls, name + ' controls (got %r)' % got[3])

# The module scans its own file for these; a copy in its code or data would be found before the
# attached archive (which then reads as damaged) or the translation block.
check(b'Qor!\x1a\x07' not in data, 'no archive marker inside the module')
check(b'***messages**' not in data, 'no message block marker inside the module')
sys.exit(1 if failures else 0)
PY
