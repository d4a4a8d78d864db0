#!/usr/bin/env python3
"""Draws the module's icon (100): the small and large icon sizes of 100, 150 and 200 %.

The icon is committed next to this script so that the build needs no Python; run it again only
after changing the drawing:  python3 resources/images/draw.py
The side picture of the dialogs is drawn by the module itself for the size it is shown at
(shell/win32/DialogArt.cpp), from the same arrow and tray.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The artwork lives on a 32-unit canvas: a rounded blue tile, a white arrow into a white tray.
BLUE_TOP = (0x3B, 0x82, 0xD6)
BLUE_BOTTOM = (0x1B, 0x4F, 0x9C)
WHITE = (0xFF, 0xFF, 0xFF)


def in_rounded_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x < x1 and y0 <= y < y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_arrow(x, y):
    if 13 <= x < 19 and 5 <= y < 15:
        return True
    # Head: a triangle from y = 14 (width 16) down to its point at (16, 22).
    if 14 <= y < 22:
        half = 8 * (22 - y) / 8
        return abs(x - 16) < half
    return False


def in_tray(x, y):
    if 7 <= x < 25 and 24 <= y < 27:
        return True
    return (7 <= x < 10 or 22 <= x < 25) and 19 <= y < 27


def shade(y):
    t = min(max((y - 2) / 28, 0), 1)
    return tuple(round(a + (b - a) * t) for a, b in zip(BLUE_TOP, BLUE_BOTTOM))


def sample_icon(x, y):
    """Colour and coverage of one point of the 32-unit canvas."""
    if not in_rounded_rect(x, y, 1, 1, 31, 31, 6):
        return (0, 0, 0), 0.0
    if in_arrow(x, y) or in_tray(x, y):
        return WHITE, 1.0
    return shade(y), 1.0


def render_icon(size, grid=4):
    """Rows top-down of (b, g, r, a), supersampled so that the small size stays smooth."""
    scale = 32 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            cover = 0.0
            for sy in range(grid):
                for sx in range(grid):
                    colour, a = sample_icon((px + (sx + 0.5) / grid) * scale,
                                            (py + (sy + 0.5) / grid) * scale)
                    cover += a
                    for i in range(3):
                        acc[i] += colour[i] * a
            n = grid * grid
            alpha = cover / n
            if cover:
                r, g, b = (round(c / cover) for c in acc)
            else:
                r = g = b = 0
            row.append((b, g, r, round(alpha * 255)))
        rows.append(row)
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filtered(kind, row, prior, bpp=4):
    """One scanline under PNG filter `kind` (0 none, 1 sub, 2 up, 3 average, 4 Paeth)."""
    out = bytearray()
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prior[i]
        c = prior[i - bpp] if i >= bpp else 0
        pred = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
        out.append((x - pred) & 0xFF)
    return bytes([kind]) + bytes(out)


def smallest_idat(rows):
    """The image data compressed under whichever filter choice packs it smallest: every size is
    carried by every installer, so the few hundred bytes a better filter saves are worth the search."""
    zero = bytes(len(rows[0]))
    priors = [zero] + rows[:-1]
    choices = []
    for kind in range(5):
        choices.append([filtered(kind, row, prior) for row, prior in zip(rows, priors)])
    # Per row, the filter whose output has the smallest sum of signed magnitudes (the usual guess).
    guess = [min((choices[k][i] for k in range(5)),
                 key=lambda f: sum(v if v < 128 else 256 - v for v in f[1:])) for i in range(len(rows))]
    choices.append(guess)
    best = None
    for lines in choices:
        for level in (9,):
            for strategy in (zlib.Z_DEFAULT_STRATEGY, zlib.Z_FILTERED):
                z = zlib.compressobj(level, zlib.DEFLATED, 15, 9, strategy)
                data = z.compress(b''.join(lines)) + z.flush()
                if best is None or len(data) < len(best):
                    best = data
    return best


def icon_image(size):
    """One image as PNG: for this artwork a third of the bitmap with its mask at 32 pixels and a
    twentieth at 64, which is what lets the module carry every size from 100 % to 200 %."""
    rows = [bytes(c for b, g, r, a in row for c in (r, g, b, a)) for row in render_icon(size)]

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', smallest_idat(rows)) + chunk(b'IEND', b''))


def write_icon(path, sizes):
    images = [icon_image(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


if __name__ == '__main__':
    write_icon(os.path.join(HERE, 'module.ico'), [16, 24, 32, 48, 64])
