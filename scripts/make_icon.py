#!/usr/bin/env python3
"""Draws the setup program's icon (a blue box with a white arrow into a gold tray) and writes it
as a Windows .ico with 32x32 and 16x16 images in 16 colours (4 bits per pixel, with a
transparency mask), the format every Windows version shows.

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

# Palette (RGB). Index 0 is the colour under transparent pixels.
PALETTE = [
    (0, 0, 0),          # 0 transparent
    (16, 32, 96),       # 1 border
    (40, 80, 170),      # 2 blue, bottom
    (52, 100, 196),     # 3
    (66, 122, 220),     # 4
    (84, 146, 238),     # 5 blue, top
    (255, 255, 255),    # 6 arrow
    (240, 190, 48),     # 7 tray
    (150, 110, 20),     # 8 tray edge
] + [(0, 0, 0)] * 7


def inside_rounded(x, y, lo, hi, r):
    """Point (x, y) inside the square [lo, hi]^2 with corners rounded by radius r."""
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_arrow(x, y):
    if 0.42 <= x <= 0.58 and 0.16 <= y <= 0.48:
        return True
    if 0.46 <= y <= 0.70:  # head: apex (0.5, 0.70), base y 0.46 from x 0.26 to 0.74
        half = 0.24 * (0.70 - y) / 0.24
        return abs(x - 0.5) <= half
    return False


def in_tray(x, y):
    bottom = 0.22 <= x <= 0.78 and 0.76 <= y <= 0.84
    posts = (0.22 <= x <= 0.30 or 0.70 <= x <= 0.78) and 0.62 <= y <= 0.84
    return bottom or posts


def colour_at(x, y, pixel):
    """Palette index of the point (x, y) in unit coordinates; pixel is one pixel's size."""
    if not inside_rounded(x, y, 0.04, 0.96, 0.18):
        return 0
    if not inside_rounded(x, y, 0.04 + pixel, 0.96 - pixel, 0.18 - pixel):
        return 1
    if in_arrow(x, y):
        return 6
    if in_tray(x, y):
        edge = not (in_tray(x + pixel, y) and in_tray(x - pixel, y) and in_tray(x, y + pixel) and in_tray(x, y - pixel))
        return 8 if edge else 7
    return 5 - min(3, int(y * 4))


def image(size):
    """BITMAPINFOHEADER, palette, 4-bit pixels and 1-bit mask of one icon image (bottom-up)."""
    pixel = 1.0 / size
    rows = [[colour_at((i + 0.5) * pixel, (j + 0.5) * pixel, pixel) for i in range(size)] for j in range(size)]
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    colour_row_bytes = ((size * 4 + 31) // 32) * 4
    mask_row_bytes = ((size + 31) // 32) * 4
    colours = b''
    mask = b''
    for row in reversed(rows):
        packed = bytearray(colour_row_bytes)
        bits = bytearray(mask_row_bytes)
        for i, c in enumerate(row):
            packed[i // 2] |= c << (4 if i % 2 == 0 else 0)
            if c == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        colours += bytes(packed)
        mask += bytes(bits)
    return header + palette + colours + mask


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sizes = [32, 16]
    images = [image(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s, s, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    with open(sys.argv[1], 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
