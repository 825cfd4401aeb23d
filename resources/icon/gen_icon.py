#!/usr/bin/env python3
"""Draws the program's icons and writes the version resource that carries them.

    gen_icon.py OUTPUT_FOLDER MAJOR MINOR PATCH TWEAK

Writes Reelwright.ico (16, 32 and 48 pixels, 32-bit with alpha), OvLiveUpdate.ico (16 and
32 pixels: the live-update window's badge with a downward arrow) and version.rc, which
names them "MAINICON" (the name the window classes load) and "OVLIVEUPDATE" and states the
version.
"""

import os
import struct
import sys


def coverage(size, x, y, inside, samples=4):
    """Share of the pixel's sub-samples that lie inside the shape."""
    hit = 0
    for sy in range(samples):
        for sx in range(samples):
            u = (x + (sx + 0.5) / samples) / size
            v = (y + (sy + 0.5) / samples) / size
            hit += inside(u, v)
    return hit / (samples * samples)


def rounded_square(u, v, r=0.16):
    dx = max(abs(u - 0.5) - (0.5 - r), 0.0)
    dy = max(abs(v - 0.5) - (0.5 - r), 0.0)
    return dx * dx + dy * dy <= r * r


def strip_holes(u, v):
    # Film perforations along the top and bottom edges.
    for edge in (0.11, 0.89):
        if abs(v - edge) < 0.045:
            for i in range(5):
                cx = 0.18 + i * 0.16
                if abs(u - cx) < 0.045:
                    return True
    return False


def play(u, v):
    # A triangle pointing right, centred on the frame.
    a, b, c = (0.38, 0.30), (0.38, 0.70), (0.70, 0.50)

    def side(p, q):
        return (q[0] - p[0]) * (v - p[1]) - (q[1] - p[1]) * (u - p[0])

    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 <= 0 and s2 <= 0 and s3 <= 0) or (s1 >= 0 and s2 >= 0 and s3 >= 0)


def disc(u, v):
    return (u - 0.53) ** 2 + (v - 0.5) ** 2 <= 0.27 ** 2


def badge(u, v):
    return (u - 0.5) ** 2 + (v - 0.5) ** 2 <= 0.47 ** 2


def down_arrow(u, v):
    shaft = abs(u - 0.5) <= 0.09 and 0.20 <= v <= 0.52
    head = 0.50 <= v <= 0.78 and abs(u - 0.5) <= 0.78 - v
    return shaft or head


def update_pixel(size, x, y):
    body = coverage(size, x, y, badge)
    if body == 0:
        return (0, 0, 0, 0)
    # A green badge with a white arrow on it.
    a = coverage(size, x, y, down_arrow)
    colour = tuple(round(c * (1 - a) + 255 * a) for c in (0x2E, 0x8B, 0x3C))
    return colour + (round(body * 255),)


def pixel(size, x, y):
    body = coverage(size, x, y, rounded_square)
    if body == 0:
        return (0, 0, 0, 0)
    # Layers from the back: dark body, orange disc, white triangle; holes cut through.
    colour = (0x24, 0x1A, 0x12)
    d = coverage(size, x, y, disc)
    colour = tuple(round(c * (1 - d) + o * d) for c, o in zip(colour, (0xF0, 0x8A, 0x24)))
    p = coverage(size, x, y, play)
    colour = tuple(round(c * (1 - p) + 255 * p) for c in colour)
    h = coverage(size, x, y, strip_holes)
    alpha = body * (1 - h * 0.85)
    return colour + (round(alpha * 255),)


def icon_image(size, draw=pixel):
    """A BITMAPINFOHEADER image: bottom-up BGRA rows, then the AND mask."""
    rows = []
    for y in range(size - 1, -1, -1):
        row = bytearray()
        for x in range(size):
            r, g, b, a = draw(size, x, y)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    mask_stride = ((size + 31) // 32) * 4
    mask = b"\0" * (mask_stride * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + b"".join(rows) + mask


def write_ico(path, sizes, draw=pixel):
    images = [icon_image(s, draw) for s in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    for img in images:
        out += img
    with open(path, "wb") as f:
        f.write(out)


def rc_path(path):
    return path.replace("\\", "/")


def main():
    out, version = sys.argv[1], [int(n or 0) for n in sys.argv[2:6]]
    os.makedirs(out, exist_ok=True)
    ico = os.path.join(out, "Reelwright.ico")
    write_ico(ico, (16, 32, 48))
    update_ico = os.path.join(out, "OvLiveUpdate.ico")
    write_ico(update_ico, (16, 32), update_pixel)
    dotted = ".".join(str(n) for n in version)
    commas = ",".join(str(n) for n in version)
    with open(os.path.join(out, "version.rc"), "w") as f:
        f.write(f"""MAINICON ICON "{rc_path(ico)}"
OVLIVEUPDATE ICON "{rc_path(update_ico)}"

1 VERSIONINFO
FILEVERSION {commas}
PRODUCTVERSION {commas}
FILEOS 0x40004
FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "FileDescription", "Reelwright video editor"
      VALUE "FileVersion", "{dotted}"
      VALUE "InternalName", "Reelwright"
      VALUE "OriginalFilename", "Reelwright.exe"
      VALUE "ProductName", "Reelwright"
      VALUE "ProductVersion", "{dotted}"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
""")


if __name__ == "__main__":
    main()
