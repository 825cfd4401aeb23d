#!/usr/bin/env python3
"""Draws the program's own icons and writes them with a resource script.

    gen_icons.py OUTPUT_FOLDER

Writes OvLiveUpdate.ico (16x16 and 32x32, 32-bit with alpha: a round badge with a downward
arrow) and icons.rc, which names each file by its absolute path, for windres.
"""

import os
import struct
import sys

BADGE = (0x2E, 0x8B, 0x3C)   # green
RIM = (0x1C, 0x5E, 0x27)
ARROW = (0xFF, 0xFF, 0xFF)


def live_update(size):
    """Rows of (r, g, b, a), top row first."""
    c = (size - 1) / 2.0
    r = size / 2.0 - 0.5
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d > r:
                row.append((0, 0, 0, 0))
                continue
            colour = RIM if d > r - max(1, size // 16) else BADGE
            # The arrow: a shaft in the upper half, a head below it.
            u, v = (x - c) / size, (y - c) / size
            shaft = abs(u) <= 0.09 and -0.30 <= v <= 0.02
            head = 0.0 <= v <= 0.28 and abs(u) <= 0.28 - v
            if shaft or head:
                colour = ARROW
            row.append(colour + (255,))
        rows.append(row)
    return rows


def dib(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    mask = bytes(mask_row * size)  # alpha carries the shape
    return header + pixels + mask


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for rows in images:
        data = dib(rows)
        size = len(rows)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs.append(data)
    return out + b"".join(blobs)


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = os.path.abspath(argv[1])
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "OvLiveUpdate.ico")
    with open(path, "wb") as f:
        f.write(ico([live_update(16), live_update(32)]))
    with open(os.path.join(folder, "icons.rc"), "w") as f:
        f.write('OVLIVEUPDATE ICON "%s"\n' % path.replace("\\", "/"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
