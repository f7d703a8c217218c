#!/usr/bin/env python3
"""Writes res/vexo.ico: the tray icon's monitor outline as a 32x32 icon."""
import struct
import sys

# Half-open pixel rectangles: screen edges, neck and foot.
RECTS = [(3, 5, 29, 8), (3, 20, 29, 23), (3, 8, 6, 20), (26, 8, 29, 20), (14, 23, 18, 26), (9, 26, 23, 29)]
SIZE = 32
COLOUR = (0x40, 0x40, 0x40)  # darker than the tray's light grey so it reads on light folders


def pixels():
    rows = []
    for y in range(SIZE):
        row = b""
        for x in range(SIZE):
            on = any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in RECTS)
            r, g, b = COLOUR
            row += struct.pack("BBBB", b, g, r, 255) if on else b"\0\0\0\0"
        rows.append(row)
    return b"".join(reversed(rows))  # BMP rows run bottom-up


def main(path):
    xor = pixels()
    and_mask = b"\0" * (SIZE * SIZE // 8)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    image = header + xor + and_mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "res/vexo.ico")
