#!/usr/bin/env python3
"""Draws the default pictures of the wizard's look and writes them as 8-bit Windows .bmp files:
the side picture of the welcome and end pages (164 x 314: a blue gradient with the setup
program's box, arrow and tray, drawn large) and the header band picture (49 x 49: the same box on
white). The authoring tool carries both and uses them unless the project names its own pictures.

Usage: make_pictures.py SIDE.bmp BAND.bmp
"""
import struct
import sys

from make_icon import in_arrow, in_tray, inside_rounded

# Palette: 0..191 the side gradient (dark to light blue), then the drawing's colours.
GRADIENT = 192
WHITE, BORDER, TRAY, TRAY_EDGE, SHADE = range(GRADIENT, GRADIENT + 5)
BOX = GRADIENT + 5  # 0..15: the box's blue, top to bottom


def palette():
    p = []
    for i in range(GRADIENT):
        t = i / (GRADIENT - 1)
        p.append((int(8 + 40 * t), int(28 + 90 * t), int(88 + 140 * t)))
    p += [(255, 255, 255), (16, 32, 96), (240, 190, 48), (150, 110, 20), (200, 210, 230)]
    for i in range(16):
        t = i / 15
        p.append((int(84 - 44 * t), int(146 - 66 * t), int(238 - 68 * t)))
    p += [(0, 0, 0)] * (256 - len(p))
    return p


def box(x, y, pixel):
    """Palette index of the box drawing at unit point (x, y), or None outside it."""
    if not inside_rounded(x, y, 0.04, 0.96, 0.18):
        return None
    if not inside_rounded(x, y, 0.04 + pixel, 0.96 - pixel, 0.18 - pixel):
        return BORDER
    if in_arrow(x, y):
        return WHITE
    if in_tray(x, y):
        edge = not (in_tray(x + pixel, y) and in_tray(x - pixel, y) and in_tray(x, y + pixel) and in_tray(x, y - pixel))
        return TRAY_EDGE if edge else TRAY
    return BOX + min(15, int(y * 16))


def side(width, height):
    rows = []
    size = 104  # the box, centred horizontally in the upper third
    left, top = (width - size) // 2, 40
    for j in range(height):
        row = []
        for i in range(width):
            # Diagonal gradient, lighter towards the top right, with faint bands.
            t = 1.0 - (j / height) * 0.8 - (1 - i / width) * 0.2
            band = ((i + j) // 24) % 2
            c = int(max(0.0, min(1.0, t)) * (GRADIENT - 8)) + band * 6
            u, v = (i - left + 0.5) / size, (j - top + 0.5) / size
            drawn = box(u, v, 1.0 / size) if 0 <= u < 1 and 0 <= v < 1 else None
            row.append(drawn if drawn is not None else c)
        rows.append(row)
    return rows


def band(size):
    return [[box((i + 0.5) / size, (j + 0.5) / size, 1.0 / size) or WHITE for i in range(size)] for j in range(size)]


def bmp(rows):
    height, width = len(rows), len(rows[0])
    stride = (width + 3) // 4 * 4
    pixels = b''.join(bytes(r) + b'\0' * (stride - width) for r in reversed(rows))
    colours = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in palette())
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(colours)
    return struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset) + info + colours + pixels


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], 'wb') as f:
        f.write(bmp(side(164, 314)))
    with open(sys.argv[2], 'wb') as f:
        f.write(bmp(band(49)))


if __name__ == '__main__':
    main()
