"""A small reader of 32-bit Windows executables for the cases: headers, sections, resources,
the manifest, the icon group, the version strings and the checksum. Written from the format's
description, apart from qorpack's writer, so that the two check each other."""
import struct


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b'MZ':
            raise ValueError('no MZ header')
        self.nt = struct.unpack_from('<I', data, 0x3C)[0]
        if data[self.nt:self.nt + 4] != b'PE\0\0':
            raise ValueError('no PE signature')
        self.nsect, = struct.unpack_from('<H', data, self.nt + 6)
        optsize, = struct.unpack_from('<H', data, self.nt + 20)
        self.opt = self.nt + 24
        (self.size_of_init_data,) = struct.unpack_from('<I', data, self.opt + 8)
        self.section_alignment, self.file_alignment = struct.unpack_from('<II', data, self.opt + 32)
        self.size_of_image, self.size_of_headers, self.checksum = struct.unpack_from('<III', data, self.opt + 56)
        self.sections = []
        for i in range(self.nsect):
            s = self.opt + optsize + 40 * i
            name = data[s:s + 8].rstrip(b'\0').decode('ascii')
            vsize, va, rawsize, rawptr = struct.unpack_from('<IIII', data, s + 8)
            self.sections.append(dict(name=name, vsize=vsize, va=va, rawsize=rawsize, rawptr=rawptr))

    def directory(self, i):
        return struct.unpack_from('<II', self.data, self.opt + 96 + 8 * i)

    def image_end(self):
        return max(s['rawptr'] + s['rawsize'] for s in self.sections)

    def offset(self, rva):
        for s in self.sections:
            if s['va'] <= rva < s['va'] + max(s['vsize'], s['rawsize']):
                return s['rawptr'] + rva - s['va']
        raise ValueError('rva %x outside the sections' % rva)

    def computed_checksum(self):
        data = self.data
        field = self.opt + 64
        blob = data[:field] + b'\0\0\0\0' + data[field + 4:]
        if len(blob) % 2:
            blob += b'\0'
        total = sum(struct.unpack('<%dH' % (len(blob) // 2), blob))
        while total >> 16:
            total = (total & 0xFFFF) + (total >> 16)
        return total + len(data)

    # Resources as {(type, name): (language, bytes)}; names and types are ints or strings.
    def resources(self):
        rva, _ = self.directory(2)
        base = self.offset(rva)
        data = self.data

        def entries(table):
            named, ids = struct.unpack_from('<HH', data, base + table + 12)
            for i in range(named + ids):
                ident, target = struct.unpack_from('<II', data, base + table + 16 + 8 * i)
                if ident & 0x80000000:
                    at = base + (ident & 0x7FFFFFFF)
                    n, = struct.unpack_from('<H', data, at)
                    ident = data[at + 2:at + 2 + 2 * n].decode('utf-16-le')
                yield ident, target

        out = {}
        for t, tt in entries(0):
            for n, nt in entries(tt & 0x7FFFFFFF):
                for lang, leaf in entries(nt & 0x7FFFFFFF):
                    drva, size = struct.unpack_from('<II', data, base + leaf)
                    out[(t, n)] = (lang, data[self.offset(drva):self.offset(drva) + size])
        return out


def version_info(blob):
    """(fixed file version, fixed product version, {key: value}) of a version resource."""
    def node(at):
        length, vlen, typ = struct.unpack_from('<HHH', blob, at)
        end = blob.index(b'\0\0', at + 6)
        while (end - at - 6) % 2:
            end = blob.index(b'\0\0', end + 1)
        key = blob[at + 6:end].decode('utf-16-le')
        p = (end + 2 + 3) & ~3
        vbytes = vlen * 2 if typ == 1 else vlen
        value = blob[p:p + vbytes]
        p = (p + vbytes + 3) & ~3
        children = []
        while p < at + length:
            child = node(p)
            children.append(child)
            p = (p + child[3] + 3) & ~3
        return key, value, children, length

    key, fixed, children, _ = node(0)
    assert key == 'VS_VERSION_INFO'
    sig, _, fms, fls, pms, pls = struct.unpack_from('<6I', fixed)
    assert sig == 0xFEEF04BD
    split = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}
    for k, _, kids, _ in children:
        if k == 'StringFileInfo':
            for sk, sv, _, _ in kids[0][2]:
                strings[sk] = sv.decode('utf-16-le').rstrip('\0')
    return split(fms, fls), split(pms, pls), strings


def icon_group(resources, group):
    """[(width, height, bits, bytes of the image)] of an icon group."""
    _, blob = resources[(14, group)]
    count, = struct.unpack_from('<H', blob, 4)
    out = []
    for i in range(count):
        w, h, _, _, _, bits, size, ident = struct.unpack_from('<BBBBHHIH', blob, 6 + 14 * i)
        out.append((w or 256, h or 256, bits, resources[(3, ident)][1]))
    return out
