"""A small anti-aliased raster canvas for the skin images (python3 stdlib only).

Shapes are signed distance functions (negative inside); a pixel's coverage is
clamp(0.5 - d) at its centre, which gives one pixel of smoothing at every edge
and keeps edges that lie on pixel boundaries crisp.  Colours are (r, g, b, a)
with 0..255 channels; the canvas stores premultiplied floats and composes
every shape with source-over.
"""

import math
import struct
import zlib


def hex_color(text, alpha=255):
    text = text.lstrip('#')
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


def with_alpha(color, alpha):
    return (color[0], color[1], color[2], int(round(alpha)))


def scale_alpha(color, factor):
    return (color[0], color[1], color[2], int(round(color[3] * factor)))


def lighten(color, percent):
    """Move a colour's HSL lightness by percent points (negative darkens)."""
    r, g, b = (c / 255.0 for c in color[:3])
    mx, mn = max(r, g, b), min(r, g, b)
    l = (mx + mn) / 2
    if mx == mn:
        h = s = 0.0
    else:
        d = mx - mn
        s = d / (2 - mx - mn) if l > 0.5 else d / (mx + mn)
        if mx == r:
            h = (g - b) / d + (6 if g < b else 0)
        elif mx == g:
            h = (b - r) / d + 2
        else:
            h = (r - g) / d + 4
        h /= 6
    l = min(1.0, max(0.0, l + percent / 100.0))

    def hue(p, q, t):
        t %= 1.0
        if t < 1 / 6:
            return p + (q - p) * 6 * t
        if t < 1 / 2:
            return q
        if t < 2 / 3:
            return p + (q - p) * (2 / 3 - t) * 6
        return p
    if s == 0:
        r = g = b = l
    else:
        q = l * (1 + s) if l < 0.5 else l + s - l * s
        p = 2 * l - q
        r, g, b = hue(p, q, h + 1 / 3), hue(p, q, h), hue(p, q, h - 1 / 3)
    return (int(round(r * 255)), int(round(g * 255)), int(round(b * 255)), color[3])


def mix(c1, c2, t):
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c1, c2))


# --- signed distance functions -------------------------------------------------------

def sd_rrect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    bx, by = (x1 - x0) / 2, (y1 - y0) / 2
    r = max(0.0, min(r, bx, by))

    def d(x, y):
        qx = abs(x - cx) - bx + r
        qy = abs(y - cy) - by + r
        out = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return out + min(max(qx, qy), 0.0) - r
    return d, (x0, y0, x1, y1)


def sd_circle(cx, cy, r):
    return (lambda x, y: math.hypot(x - cx, y - cy) - r), (cx - r, cy - r, cx + r, cy + r)


def sd_segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy
    h = width / 2

    def d(x, y):
        t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - h
    return d, (min(ax, bx) - h, min(ay, by) - h, max(ax, bx) + h, max(ay, by) + h)


def sd_polyline(points, width):
    segs = [sd_segment(a[0], a[1], b[0], b[1], width) for a, b in zip(points, points[1:])]
    return sd_union(*segs)


def sd_polygon(points):
    """Convex or concave polygon, exact distance with winding for the sign."""
    n = len(points)

    def d(x, y):
        best = float('inf')
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            ll = ex * ex + ey * ey
            t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / ll))
            best = min(best, math.hypot(x - ax - t * ex, y - ay - t * ey))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (by - ay):
                inside = not inside
        return -best if inside else best
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return d, (min(xs), min(ys), max(xs), max(ys))


def sd_arc(cx, cy, radius, a0, a1, width):
    """Stroke of a circle arc from angle a0 to a1 (degrees, counter-clockwise, y down)."""
    h = width / 2
    p0 = (cx + radius * math.cos(math.radians(a0)), cy - radius * math.sin(math.radians(a0)))
    p1 = (cx + radius * math.cos(math.radians(a1)), cy - radius * math.sin(math.radians(a1)))
    span = (a1 - a0) % 360 or 360

    def d(x, y):
        ang = math.degrees(math.atan2(cy - y, x - cx))
        if (ang - a0) % 360 <= span:
            return abs(math.hypot(x - cx, y - cy) - radius) - h
        return min(math.hypot(x - p0[0], y - p0[1]), math.hypot(x - p1[0], y - p1[1])) - h
    return d, (cx - radius - h, cy - radius - h, cx + radius + h, cy + radius + h)


def sd_stroke(shape, width):
    d0, box = shape
    h = width / 2
    return (lambda x, y: abs(d0(x, y)) - h), (box[0] - h, box[1] - h, box[2] + h, box[3] + h)


def sd_union(*shapes):
    fns = [s[0] for s in shapes]
    box = (min(s[1][0] for s in shapes), min(s[1][1] for s in shapes),
           max(s[1][2] for s in shapes), max(s[1][3] for s in shapes))
    return (lambda x, y: min(f(x, y) for f in fns)), box


def sd_subtract(shape, cut):
    f, g = shape[0], cut[0]
    return (lambda x, y: max(f(x, y), -g(x, y))), shape[1]


def sd_intersect(shape, other):
    f, g = shape[0], other[0]
    return (lambda x, y: max(f(x, y), g(x, y))), shape[1]


def sd_translate(shape, dx, dy):
    f, b = shape
    return (lambda x, y: f(x - dx, y - dy)), (b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy)


# --- canvas --------------------------------------------------------------------------

class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def _blend(self, i, color, cov):
        a = color[3] / 255.0 * cov
        if a <= 0:
            return
        p = self.px[i]
        k = 1.0 - a
        p[0] = color[0] / 255.0 * a + p[0] * k
        p[1] = color[1] / 255.0 * a + p[1] * k
        p[2] = color[2] / 255.0 * a + p[2] * k
        p[3] = a + p[3] * k

    def fill(self, shape, color, ox=0, oy=0, clip=None, hard=False):
        """Compose a shape, offset by (ox, oy); clip limits it to a pixel rectangle.

        hard turns the edge into whole pixels (coverage >= 0.5), for edges that become a
        window region where a half-transparent pixel would show a fringe."""
        d, box = shape
        x0 = max(0, int(math.floor(box[0] + ox)) - 1)
        y0 = max(0, int(math.floor(box[1] + oy)) - 1)
        x1 = min(self.width, int(math.ceil(box[2] + ox)) + 1)
        y1 = min(self.height, int(math.ceil(box[3] + oy)) + 1)
        if clip:
            x0, y0 = max(x0, clip[0]), max(y0, clip[1])
            x1, y1 = min(x1, clip[2]), min(y1, clip[3])
        for y in range(y0, y1):
            row = y * self.width
            fy = y + 0.5 - oy
            for x in range(x0, x1):
                cov = 0.5 - d(x + 0.5 - ox, fy)
                if cov <= 0:
                    continue
                if cov > 1:
                    cov = 1.0
                if hard:
                    cov = 1.0 if cov >= 0.5 else 0.0
                self._blend(row + x, color, cov)

    def rect(self, x0, y0, x1, y1, color):
        """Axis-aligned fill of whole pixels."""
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self._blend(y * self.width + x, color, 1.0)

    def pixel(self, x, y, color, cov=1.0):
        if 0 <= x < self.width and 0 <= y < self.height:
            self._blend(y * self.width + x, color, cov)

    def blit(self, other, dx, dy):
        for y in range(other.height):
            ty = y + dy
            if not 0 <= ty < self.height:
                continue
            for x in range(other.width):
                tx = x + dx
                if not 0 <= tx < self.width:
                    continue
                s = other.px[y * other.width + x]
                if s[3] <= 0:
                    continue
                p = self.px[ty * self.width + tx]
                k = 1.0 - s[3]
                for c in range(4):
                    p[c] = s[c] + p[c] * k

    def opacity(self, factor):
        for p in self.px:
            for c in range(4):
                p[c] *= factor

    def rgba_rows(self):
        rows = []
        for y in range(self.height):
            row = bytearray()
            for x in range(self.width):
                r, g, b, a = self.px[y * self.width + x]
                if a > 0:
                    row += bytes((min(255, int(round(r / a * 255))), min(255, int(round(g / a * 255))),
                                  min(255, int(round(b / a * 255))), min(255, int(round(a * 255)))))
                else:
                    row += b'\0\0\0\0'
            rows.append(bytes(row))
        return rows

    def save_png(self, path):
        write_png(path, self.width, self.height, self.rgba_rows())


def write_png(path, width, height, rows):
    raw = b''.join(b'\0' + r for r in rows)

    def chunk(tag, data):
        body = tag + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)
    data = (b'\x89PNG\r\n\x1a\n'
            + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))
    with open(path, 'wb') as f:
        f.write(data)


def read_png_rgba(path):
    """Reads back an 8-bit RGBA PNG written by write_png (for the contact sheet)."""
    with open(path, 'rb') as f:
        data = f.read()
    pos = 8
    idat = b''
    width = height = 0
    while pos < len(data):
        n = struct.unpack('>I', data[pos:pos + 4])[0]
        tag = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if tag == b'IHDR':
            width, height = struct.unpack('>II', body[:8])
        elif tag == b'IDAT':
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * 4
    rows = []
    prev = bytearray(stride)
    for y in range(height):
        ft = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if ft == 1:
                line[i] = (line[i] + a) & 255
            elif ft == 2:
                line[i] = (line[i] + b) & 255
            elif ft == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ft == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


# A 5 x 7 pixel font for format labels on profile icons (identifiers, never translated).
FONT5X7 = {
    'A': ['01110', '10001', '10001', '11111', '10001', '10001', '10001'],
    'B': ['11110', '10001', '10001', '11110', '10001', '10001', '11110'],
    'C': ['01110', '10001', '10000', '10000', '10000', '10001', '01110'],
    'D': ['11110', '10001', '10001', '10001', '10001', '10001', '11110'],
    'E': ['11111', '10000', '10000', '11110', '10000', '10000', '11111'],
    'F': ['11111', '10000', '10000', '11110', '10000', '10000', '10000'],
    'G': ['01110', '10001', '10000', '10111', '10001', '10001', '01111'],
    'H': ['10001', '10001', '10001', '11111', '10001', '10001', '10001'],
    'I': ['01110', '00100', '00100', '00100', '00100', '00100', '01110'],
    'J': ['00111', '00010', '00010', '00010', '00010', '10010', '01100'],
    'K': ['10001', '10010', '10100', '11000', '10100', '10010', '10001'],
    'L': ['10000', '10000', '10000', '10000', '10000', '10000', '11111'],
    'M': ['10001', '11011', '10101', '10101', '10001', '10001', '10001'],
    'N': ['10001', '10001', '11001', '10101', '10011', '10001', '10001'],
    'O': ['01110', '10001', '10001', '10001', '10001', '10001', '01110'],
    'P': ['11110', '10001', '10001', '11110', '10000', '10000', '10000'],
    'Q': ['01110', '10001', '10001', '10001', '10101', '10010', '01101'],
    'R': ['11110', '10001', '10001', '11110', '10100', '10010', '10001'],
    'S': ['01111', '10000', '10000', '01110', '00001', '00001', '11110'],
    'T': ['11111', '00100', '00100', '00100', '00100', '00100', '00100'],
    'U': ['10001', '10001', '10001', '10001', '10001', '10001', '01110'],
    'V': ['10001', '10001', '10001', '10001', '10001', '01010', '00100'],
    'W': ['10001', '10001', '10001', '10101', '10101', '10101', '01010'],
    'X': ['10001', '10001', '01010', '00100', '01010', '10001', '10001'],
    'Y': ['10001', '10001', '01010', '00100', '00100', '00100', '00100'],
    'Z': ['11111', '00001', '00010', '00100', '01000', '10000', '11111'],
    '0': ['01110', '10001', '10011', '10101', '11001', '10001', '01110'],
    '1': ['00100', '01100', '00100', '00100', '00100', '00100', '01110'],
    '2': ['01110', '10001', '00001', '00010', '00100', '01000', '11111'],
    '3': ['11111', '00010', '00100', '00010', '00001', '10001', '01110'],
    '4': ['00010', '00110', '01010', '10010', '11111', '00010', '00010'],
    '5': ['11111', '10000', '11110', '00001', '00001', '10001', '01110'],
    '6': ['00110', '01000', '10000', '11110', '10001', '10001', '01110'],
    '7': ['11111', '00001', '00010', '00100', '01000', '01000', '01000'],
    '8': ['01110', '10001', '10001', '01110', '10001', '10001', '01110'],
    '9': ['01110', '10001', '10001', '01111', '00001', '00010', '01100'],
    '+': ['00000', '00100', '00100', '11111', '00100', '00100', '00000'],
    '-': ['00000', '00000', '00000', '11111', '00000', '00000', '00000'],
    ' ': ['00000'] * 7,
}


def text_width(text, scale):
    return max(0, len(text) * 6 - 1) * scale


def draw_text(canvas, text, x, y, scale, color):
    for ch in text.upper():
        glyph = FONT5X7.get(ch, FONT5X7[' '])
        for gy, line in enumerate(glyph):
            for gx, bit in enumerate(line):
                if bit == '1':
                    canvas.rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale,
                                y + (gy + 1) * scale, color)
        x += 6 * scale
