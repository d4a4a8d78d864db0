#!/usr/bin/env python3
"""Where the bytes of the module come from, by section and by subsystem.

    python3 scripts/module-size.py [build/win32/qorsfx.map [build/win32/qorsfx.exe]]

Reads the linker's map (resources/CMakeLists.txt writes it beside the module) and the module's
section table. Sizes per input are the bytes the linker placed from it; the file sizes of the
sections also count the alignment to 512 bytes each section is padded to.
"""
import collections
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUBSYSTEMS = ('platform', 'report', 'file', 'crypt', 'unpack', 'archive', 'extract', 'shell', 'textview')


def source_dirs():
    """Object name (Foo.cpp.obj) to the subsystem whose folder holds Foo.cpp."""
    where = {}
    for sub in SUBSYSTEMS:
        for folder, _, files in os.walk(os.path.join(ROOT, sub)):
            for f in files:
                if f.endswith('.cpp'):
                    where.setdefault(f + '.obj', sub)
    return where


def owner(path, where):
    m = re.search(r'\(([^()]+)\)$', path)
    member = m.group(1) if m else os.path.basename(path)
    layer = re.search(r'libqor_(\w+)\.a\(', path)
    if layer and layer.group(1) in SUBSYSTEMS:
        return layer.group(1)
    if member in where and 'qorsfx.dir' in path:
        return where[member]
    if 'libgcc' in path:
        return 'runtime: libgcc'
    if 'libstdc++' in path:
        return 'runtime: libstdc++'
    if 'libmingwex' in path:
        return 'runtime: mingwex'
    if 'libmingw' in path or re.search(r'/crt[^/]*\.o$', path):
        return 'runtime: start-up'
    if path.startswith('LONG'):
        return 'linker: list ends'
    if re.search(r'lib(msvcrt|kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|uuid)', path):
        return 'import stubs and ids'
    return 'other: ' + os.path.basename(path)


def parse_map(path):
    where = source_dirs()
    sizes = collections.defaultdict(lambda: collections.defaultdict(int))
    started = False
    section = None
    pending = None
    for line in open(path, encoding='utf-8', errors='replace'):
        line = line.rstrip('\n')
        if line.startswith('Linker script and memory map'):
            started = True
            continue
        if not started:
            continue
        m = re.match(r'^(\.\S+)\s+0x[0-9a-f]+\s+0x[0-9a-f]+', line)
        if m:
            section = m.group(1)
            continue
        m = re.match(r'^ (\S+)\s*$', line)
        if m:
            pending = m.group(1)
            continue
        m = re.match(r'^ (\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$', line)
        if m and (m.group(1) or pending) and section:
            size = int(m.group(2), 16)
            if size:
                sizes[section][owner(m.group(3).strip(), where)] += size
        pending = None
    return sizes


def pe_sections(path):
    data = open(path, 'rb').read()
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    count, optsize = struct.unpack_from('<H', data, pe + 6)[0], struct.unpack_from('<H', data, pe + 20)[0]
    out = []
    for i in range(count):
        s = pe + 24 + optsize + 40 * i
        name = data[s:s + 8].rstrip(b'\0').decode()
        vsize, _, rawsize = struct.unpack_from('<III', data, s + 8)
        out.append((name, vsize, rawsize))
    return len(data), out


RESOURCE_TYPES = {1: 'cursor', 2: 'bitmap', 3: 'icon', 4: 'menu', 5: 'dialog', 6: 'string',
                  14: 'icon group', 16: 'version', 24: 'manifest'}


def resources(path):
    """Bytes of resource data by type (the directory itself is not counted)."""
    data = open(path, 'rb').read()
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    count, optsize = struct.unpack_from('<H', data, pe + 6)[0], struct.unpack_from('<H', data, pe + 20)[0]
    opt = pe + 24
    rsrc_rva = struct.unpack_from('<I', data, opt + 96 + 8 * 2)[0]
    for i in range(count):
        s = opt + optsize + 40 * i
        vsize, va, _, raw = struct.unpack_from('<IIII', data, s + 8)
        if va <= rsrc_rva < va + vsize:
            base = raw + rsrc_rva - va
            break
    else:
        return {}

    def entries(table):
        named, ids = struct.unpack_from('<HH', data, base + table + 12)
        for k in range(named + ids):
            yield struct.unpack_from('<II', data, base + table + 16 + 8 * k)

    sizes = collections.defaultdict(int)

    def walk(table, kind):
        for _, target in entries(table):
            if target & 0x80000000:
                walk(target & 0x7FFFFFFF, kind)
            else:
                sizes[kind] += struct.unpack_from('<I', data, base + target + 4)[0]

    for ident, target in entries(0):
        walk(target & 0x7FFFFFFF, RESOURCE_TYPES.get(ident, str(ident)))
    return sizes


def main():
    build = os.path.join(ROOT, 'build', 'win32')
    map_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(build, 'qorsfx.map')
    exe_path = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(map_path), 'qorsfx.exe')
    total, sections = pe_sections(exe_path)
    print('%s: %d bytes' % (exe_path, total))
    print('%-10s %9s %9s' % ('section', 'in memory', 'in file'))
    for name, vsize, rawsize in sections:
        print('%-10s %9d %9d' % (name, vsize, rawsize))
    sizes = parse_map(map_path)
    shown = ['.text', '.rdata', '.data', '.eh_frame', '.idata', '.bss']
    owners = sorted({o for s in shown for o in sizes.get(s, {})},
                    key=lambda o: -sum(sizes[s].get(o, 0) for s in shown if s != '.bss'))
    print()
    print('%-26s' % 'by subsystem' + ''.join('%9s' % s for s in shown))
    for o in owners:
        print('%-26s' % o + ''.join('%9d' % sizes[s].get(o, 0) for s in shown))
    print('%-26s' % 'total' + ''.join('%9d' % sum(sizes[s].values()) for s in shown))
    print()
    print('resources: ' + ', '.join('%s %d' % kv for kv in sorted(resources(exe_path).items(), key=lambda kv: -kv[1])))


if __name__ == '__main__':
    main()
