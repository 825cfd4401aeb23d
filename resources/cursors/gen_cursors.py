#!/usr/bin/env python3
"""Draws the program's own cursors and writes them with a resource script.

    gen_cursors.py OUTPUT_FOLDER

Writes one monochrome 32x32 .cur file per cursor and cursors.rc, which names each file
by its absolute path, for windres.
"""

import math
import os
import struct
import sys

SIZE = 32
CLEAR, BLACK, WHITE = 0, 1, 2


def blank():
    return [[CLEAR] * SIZE for _ in range(SIZE)]


def inside_polygon(x, y, pts):
    """Even-odd rule at the pixel centre."""
    px, py = x + 0.5, y + 0.5
    hit = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def fill_polygon(img, pts, colour):
    for y in range(SIZE):
        for x in range(SIZE):
            if inside_polygon(x, y, pts):
                img[y][x] = colour


def outline(img, colour=BLACK):
    """A one-pixel border of colour around every white pixel."""
    marks = []
    for y in range(SIZE):
        for x in range(SIZE):
            if img[y][x] != CLEAR:
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < SIZE and 0 <= ny < SIZE and img[ny][nx] == WHITE:
                    marks.append((x, y))
                    break
    for x, y in marks:
        img[y][x] = colour


def arrow_pointer(img):
    pts = [(0, 0), (0, 16), (4, 12), (7, 19), (9, 18), (6, 11), (11, 11)]
    fill_polygon(img, [(x + 1, y + 1) for x, y in pts], WHITE)


def drag_multi():
    img = blank()
    arrow_pointer(img)
    # two stacked sheets below the pointer: several items are being dragged
    for ox, oy in ((14, 18), (11, 21)):
        for y in range(oy, oy + 9):
            for x in range(ox, ox + 12):
                img[y][x] = WHITE
    outline(img)
    # the front sheet's own edge over the back one
    ox, oy = 11, 21
    for x in range(ox - 1, ox + 13):
        img[oy - 1][x] = BLACK
    for y in range(oy - 1, oy + 10):
        img[y][ox + 12] = BLACK
    return img, (1, 1)


def auto_scroll(direction):
    img = blank()
    c = 15.5
    for y in range(SIZE):
        for x in range(SIZE):
            if math.hypot(x + 0.5 - c, y + 0.5 - c) <= 10.5:
                img[y][x] = WHITE
    # the arrow: a triangle pointing the way the view scrolls
    tri = [(16, 7), (23, 17), (9, 17)]
    turn = {'up': 0, 'right': 90, 'down': 180, 'left': 270}[direction]
    a = math.radians(turn)
    rot = [(c + (x - c) * math.cos(a) - (y - c) * math.sin(a), c + (x - c) * math.sin(a) + (y - c) * math.cos(a))
           for x, y in tri]
    fill_polygon(img, rot, BLACK)
    outline(img)
    return img, (15, 15)


def trim_edge(left):
    """A clip edge with an arrow off it: the in point (left) or the out point (right)."""
    img = blank()
    bar = 15
    for y in range(6, 26):
        for x in (bar - 1, bar, bar + 1):
            img[y][x] = WHITE
    # the bracket's feet point into the clip
    inside = 1 if left else -1
    for k in range(1, 5):
        for y in (6, 7, 24, 25):
            img[y][bar + inside * (k + 1)] = WHITE
    # the arrow points the way the edge moves
    way = -1 if left else 1
    tip = bar + way * 13
    for x in range(min(bar, tip), max(bar, tip) + 1):
        img[15][x] = img[16][x] = WHITE
    head = [(tip, 15.5), (tip - way * 5, 10.5), (tip - way * 5, 20.5)]
    fill_polygon(img, [(x + (0.5 if way > 0 else 0), y) for x, y in head], WHITE)
    outline(img)
    return img, (bar, 15)


def cur_bytes(img, hotspot):
    rows_xor, rows_and = [], []
    for y in reversed(range(SIZE)):  # bottom-up rows
        xor_bits = and_bits = 0
        for x in range(SIZE):
            bit = 1 << (SIZE - 1 - x)
            if img[y][x] == CLEAR:
                and_bits |= bit
            elif img[y][x] == WHITE:
                xor_bits |= bit
        rows_xor.append(struct.pack('>I', xor_bits))
        rows_and.append(struct.pack('>I', and_bits))
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    data = header + palette + b''.join(rows_xor) + b''.join(rows_and)
    directory = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 2, 0, hotspot[0], hotspot[1], len(data), 6 + 16)
    return directory + entry + data


CURSORS = [
    ('DragMultiIcon', drag_multi),
    ('AutoScrollUp', lambda: auto_scroll('up')),
    ('AutoScrollDown', lambda: auto_scroll('down')),
    ('AutoScrollLeft', lambda: auto_scroll('left')),
    ('AutoScrollRight', lambda: auto_scroll('right')),
    ('Trim_Left_cur', lambda: trim_edge(True)),
    ('Trim_right_cur', lambda: trim_edge(False)),
]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = os.path.abspath(argv[1])
    os.makedirs(out, exist_ok=True)
    lines = []
    for name, draw in CURSORS:
        img, hotspot = draw()
        path = os.path.join(out, name + '.cur')
        with open(path, 'wb') as f:
            f.write(cur_bytes(img, hotspot))
        lines.append('%s CURSOR "%s"\n' % (name.upper(), path.replace('\\', '/')))
    with open(os.path.join(out, 'cursors.rc'), 'w') as f:
        f.writelines(lines)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
