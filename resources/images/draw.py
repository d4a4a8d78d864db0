#!/usr/bin/env python3
"""Draws the module's icon (100) and side picture (101).

The images are committed next to this script so that the build needs no Python; run it again
only after changing the drawing:  python3 resources/images/draw.py
"""
import os
import struct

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


def icon_image(size):
    rows = render_icon(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes(c for px in row for c in px) for row in reversed(rows))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def write_icon(path, sizes):
    images = [icon_image(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


# The side picture fills the start dialog's picture control (61 x 186 dialog units, about
# 92 x 302 pixels at the dialog font). Every row of the gradient is one colour, so the picture is
# stored run-length encoded with 8 bits a pixel (BI_RLE8, which every Windows version loads as a
# bitmap resource): a row costs a few bytes instead of 46, and the gradient gets a shade per
# step of the colour instead of a few dithered ones.
SIDE_W, SIDE_H = 92, 302
RULE = (0x9C, 0xC3, 0xEE)


def side_colour(x, y):
    # The icon's arrow and tray, drawn large near the top, with a light rule under them.
    ux, uy = (x - 14) / 2, (y - 20) / 2
    if 0 <= ux < 32 and 0 <= uy < 32 and (in_arrow(ux, uy) or in_tray(ux, uy)):
        return WHITE
    if 92 <= y < 94 and 14 <= x < 78:
        return RULE
    return shade(2 + 28 * y / (SIDE_H - 1))


def rle8_row(row):
    """Encoded runs of one row of palette indices (encoded mode only), ending the line."""
    out = bytearray()
    x = 0
    while x < len(row):
        n = 1
        while x + n < len(row) and row[x + n] == row[x] and n < 255:
            n += 1
        out += bytes((n, row[x]))
        x += n
    return out + b'\0\0'


def write_side_bitmap(path):
    rows = [[side_colour(x, y) for x in range(SIDE_W)] for y in range(SIDE_H)]
    pal = sorted({c for row in rows for c in row})
    index = {c: i for i, c in enumerate(pal)}
    pixels = bytearray()
    for row in reversed(rows):
        pixels += rle8_row([index[c] for c in row])
    pixels[-2:] = b'\0\1'  # the last end of line becomes the end of the bitmap
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in pal)
    info = struct.pack('<IiiHHIIiiII', 40, SIDE_W, SIDE_H, 1, 8, 1, len(pixels), 2835, 2835,
                       len(pal), len(pal))
    offset = 14 + len(info) + len(palette)
    head = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    with open(path, 'wb') as f:
        f.write(head + info + palette + bytes(pixels))


if __name__ == '__main__':
    write_icon(os.path.join(HERE, 'module.ico'), [32, 16])
    write_side_bitmap(os.path.join(HERE, 'side.bmp'))
