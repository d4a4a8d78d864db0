#!/usr/bin/env python3
"""Writes the packed data of the unencrypted, compressed entries of archives as decoder seeds.

    packed-streams.py OUT ARCHIVE...

OUT/lz_decoder/ gets an option byte and the stream of each entry, and, for solid archives, pairs
of consecutive entries (the second decoded as a solid continuation); OUT/ppm_model/ gets the
streams that start with a PPM block.
"""
import os
import struct
import sys

MARKER = bytes([0x51, 0x6F, 0x72, 0x21, 0x1A, 0x07, 0x00])


def entries(data):
    at = data.find(MARKER)
    if at < 0:
        return
    pos = at + len(MARKER)
    arc_flags = None
    while pos + 7 <= len(data):
        _, kind, flags, size = struct.unpack_from('<HBHH', data, pos)
        if size < 7:
            return
        if kind == 0x73:
            arc_flags = flags
            if flags & 0x80:  # encrypted headers: nothing to read in clear
                return
            pos += size
            continue
        extra = 0
        if kind in (0x74, 0x7A) and pos + 32 <= len(data):
            packed, = struct.unpack_from('<I', data, pos + 7)
            if flags & 0x100:
                packed |= struct.unpack_from('<I', data, pos + 32)[0] << 32
            method = data[pos + 25]
            if kind == 0x74 and not flags & 0x4 and method != 0x30 and not flags & 0x3:
                yield data[pos + size:pos + size + packed], bool(flags & 0x10)
            extra = packed
        elif flags & 0x8000:
            extra, = struct.unpack_from('<I', data, pos + 7)
        if kind == 0x7B:
            return
        pos += size + extra


def main():
    out = sys.argv[1]
    for path in sys.argv[2:]:
        name = os.path.basename(path)
        streams = list(entries(open(path, 'rb').read()))
        for i, (stream, _) in enumerate(streams):
            open(os.path.join(out, 'lz_decoder', '%s-%d' % (name, i)), 'wb').write(b'\0' + stream)
            if stream[:1] and stream[0] & 0x80:
                open(os.path.join(out, 'ppm_model', '%s-%d' % (name, i)), 'wb').write(stream)
        for i in range(1, len(streams)):
            (first, _), (second, solid) = streams[i - 1], streams[i]
            if solid:
                seed = bytes([0x10]) + struct.pack('<I', len(first))[:3] + first + second
                open(os.path.join(out, 'lz_decoder', '%s-solid-%d' % (name, i)), 'wb').write(seed)


main()
