"""Icon glyphs, each drawn into a square box of side s with one stroke weight.

Every glyph takes (canvas, x, y, s, color, stroke) and draws in the box whose top-left
corner is (x, y); coordinates inside are fractions of s, so one source serves 12, 16, 24
and larger boxes alike.
"""

from raster import (sd_arc, sd_circle, sd_polygon, sd_polyline, sd_rrect, sd_segment,
                    sd_stroke, sd_subtract, sd_union, sd_intersect)


def _P(s, *pts):
    return [(px * s, py * s) for px, py in pts]


def play(c, x, y, s, col, w):
    c.fill(sd_polygon(_P(s, (0.34, 0.24), (0.78, 0.5), (0.34, 0.76))), col, x, y)


def pause(c, x, y, s, col, w):
    c.fill(sd_rrect(0.30 * s, 0.25 * s, 0.42 * s, 0.75 * s, 0.04 * s), col, x, y)
    c.fill(sd_rrect(0.58 * s, 0.25 * s, 0.70 * s, 0.75 * s, 0.04 * s), col, x, y)


def stop(c, x, y, s, col, w):
    c.fill(sd_rrect(0.28 * s, 0.28 * s, 0.72 * s, 0.72 * s, 0.06 * s), col, x, y)


def fullscreen(c, x, y, s, col, w):
    a, b = 0.2, 0.8
    k = 0.2
    for px, py, dx, dy in ((a, a, 1, 1), (b, a, -1, 1), (a, b, 1, -1), (b, b, -1, -1)):
        c.fill(sd_polyline(_P(s, (px, py + dy * k), (px, py), (px + dx * k, py)), w), col, x, y)


def _speaker(c, x, y, s, col, w):
    c.fill(sd_polygon(_P(s, (0.14, 0.38), (0.30, 0.38), (0.50, 0.20), (0.50, 0.80),
                          (0.30, 0.62), (0.14, 0.62))), col, x, y)


def volume(c, x, y, s, col, w):
    _speaker(c, x, y, s, col, w)
    c.fill(sd_arc(0.50 * s, 0.5 * s, 0.16 * s, -45, 45, w), col, x, y)
    c.fill(sd_arc(0.50 * s, 0.5 * s, 0.31 * s, -50, 50, w), col, x, y)


def mute(c, x, y, s, col, w):
    _speaker(c, x, y, s, col, w)
    c.fill(sd_segment(0.62 * s, 0.38 * s, 0.86 * s, 0.62 * s, w), col, x, y)
    c.fill(sd_segment(0.86 * s, 0.38 * s, 0.62 * s, 0.62 * s, w), col, x, y)


def split(c, x, y, s, col, w):
    # a cut line through a clip: two blocks and the blade between them
    c.fill(sd_stroke(sd_rrect(0.12 * s, 0.34 * s, 0.40 * s, 0.66 * s, 0.04 * s), w), col, x, y)
    c.fill(sd_stroke(sd_rrect(0.60 * s, 0.34 * s, 0.88 * s, 0.66 * s, 0.04 * s), w), col, x, y)
    c.fill(sd_segment(0.5 * s, 0.16 * s, 0.5 * s, 0.84 * s, w), col, x, y)


def edit(c, x, y, s, col, w):
    body = sd_polygon(_P(s, (0.66, 0.16), (0.84, 0.34), (0.38, 0.80), (0.20, 0.62)))
    c.fill(sd_stroke(body, w), col, x, y)
    c.fill(sd_polygon(_P(s, (0.20, 0.62), (0.38, 0.80), (0.14, 0.86))), col, x, y)


def trash(c, x, y, s, col, w):
    c.fill(sd_segment(0.20 * s, 0.28 * s, 0.80 * s, 0.28 * s, w), col, x, y)
    c.fill(sd_polyline(_P(s, (0.40, 0.28), (0.42, 0.17), (0.58, 0.17), (0.60, 0.28)), w), col, x, y)
    c.fill(sd_polyline(_P(s, (0.28, 0.34), (0.32, 0.84), (0.68, 0.84), (0.72, 0.34)), w), col, x, y)
    c.fill(sd_segment(0.44 * s, 0.42 * s, 0.45 * s, 0.74 * s, w * 0.8), col, x, y)
    c.fill(sd_segment(0.56 * s, 0.42 * s, 0.55 * s, 0.74 * s, w * 0.8), col, x, y)


def close_gap(c, x, y, s, col, w):
    c.fill(sd_segment(0.12 * s, 0.22 * s, 0.12 * s, 0.78 * s, w), col, x, y)
    c.fill(sd_segment(0.88 * s, 0.22 * s, 0.88 * s, 0.78 * s, w), col, x, y)
    for sgn in (1, -1):
        bx = 0.5 - sgn * 0.30
        tip = 0.5 - sgn * 0.06
        c.fill(sd_segment(bx * s, 0.5 * s, tip * s, 0.5 * s, w), col, x, y)
        c.fill(sd_polyline(_P(s, (tip - sgn * 0.12, 0.38), (tip, 0.5), (tip - sgn * 0.12, 0.62)), w),
               col, x, y)


def _magnifier(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_circle(0.42 * s, 0.42 * s, 0.24 * s), w), col, x, y)
    c.fill(sd_segment(0.60 * s, 0.60 * s, 0.84 * s, 0.84 * s, w * 1.3), col, x, y)


def zoom_in(c, x, y, s, col, w):
    _magnifier(c, x, y, s, col, w)
    c.fill(sd_segment(0.31 * s, 0.42 * s, 0.53 * s, 0.42 * s, w), col, x, y)
    c.fill(sd_segment(0.42 * s, 0.31 * s, 0.42 * s, 0.53 * s, w), col, x, y)


def zoom_out(c, x, y, s, col, w):
    _magnifier(c, x, y, s, col, w)
    c.fill(sd_segment(0.31 * s, 0.42 * s, 0.53 * s, 0.42 * s, w), col, x, y)


def undo(c, x, y, s, col, w, mirror=False):
    def X(v):
        return (1 - v) if mirror else v
    # an arc from the arrow head round to the bottom
    c.fill(sd_polyline(_P(s, (X(0.22), 0.42), (X(0.62), 0.42)), w), col, x, y)
    a0, a1 = (-90, 90) if not mirror else (90, 270)
    c.fill(sd_arc(X(0.62) * s, 0.58 * s, 0.16 * s, a0, a1, w), col, x, y)
    c.fill(sd_segment(X(0.62) * s, 0.74 * s, X(0.40) * s, 0.74 * s, w), col, x, y)
    c.fill(sd_polyline(_P(s, (X(0.36), 0.28), (X(0.22), 0.42), (X(0.36), 0.56)), w), col, x, y)


def redo(c, x, y, s, col, w):
    undo(c, x, y, s, col, w, mirror=True)


def export(c, x, y, s, col, w):
    c.fill(sd_polyline(_P(s, (0.22, 0.50), (0.22, 0.80), (0.78, 0.80), (0.78, 0.50)), w), col, x, y)
    c.fill(sd_segment(0.5 * s, 0.18 * s, 0.5 * s, 0.62 * s, w), col, x, y)
    c.fill(sd_polyline(_P(s, (0.34, 0.33), (0.5, 0.18), (0.66, 0.33)), w), col, x, y)


def plus(c, x, y, s, col, w):
    c.fill(sd_segment(0.5 * s, 0.22 * s, 0.5 * s, 0.78 * s, w), col, x, y)
    c.fill(sd_segment(0.22 * s, 0.5 * s, 0.78 * s, 0.5 * s, w), col, x, y)


def minus(c, x, y, s, col, w):
    c.fill(sd_segment(0.22 * s, 0.5 * s, 0.78 * s, 0.5 * s, w), col, x, y)


def rotate(c, x, y, s, col, w, clockwise=False):
    if clockwise:
        c.fill(sd_arc(0.5 * s, 0.54 * s, 0.26 * s, -200, 60, w), col, x, y)
        hx, hy = 0.5 + 0.26 * 0.5, 0.54 - 0.26 * 0.866
        c.fill(sd_polyline(_P(s, (hx - 0.16, hy - 0.05), (hx, hy), (hx - 0.04, hy + 0.16)), w), col, x, y)
    else:
        c.fill(sd_arc(0.5 * s, 0.54 * s, 0.26 * s, 120, 380, w), col, x, y)
        hx, hy = 0.5 - 0.26 * 0.5, 0.54 - 0.26 * 0.866
        c.fill(sd_polyline(_P(s, (hx + 0.16, hy - 0.05), (hx, hy), (hx + 0.04, hy + 0.16)), w), col, x, y)


def rotate_cw(c, x, y, s, col, w):
    rotate(c, x, y, s, col, w, clockwise=True)


def flip_h(c, x, y, s, col, w):
    for k in range(5):
        y0 = 0.14 + k * 0.16
        c.fill(sd_segment(0.5 * s, y0 * s, 0.5 * s, (y0 + 0.08) * s, w * 0.8), col, x, y)
    c.fill(sd_polygon(_P(s, (0.40, 0.24), (0.40, 0.76), (0.12, 0.76))), col, x, y)
    c.fill(sd_stroke(sd_polygon(_P(s, (0.60, 0.24), (0.60, 0.76), (0.88, 0.76))), w), col, x, y)


def flip_v(c, x, y, s, col, w):
    for k in range(5):
        x0 = 0.14 + k * 0.16
        c.fill(sd_segment(x0 * s, 0.5 * s, (x0 + 0.08) * s, 0.5 * s, w * 0.8), col, x, y)
    c.fill(sd_polygon(_P(s, (0.24, 0.40), (0.76, 0.40), (0.76, 0.12))), col, x, y)
    c.fill(sd_stroke(sd_polygon(_P(s, (0.24, 0.60), (0.76, 0.60), (0.76, 0.88))), w), col, x, y)


def sun(c, x, y, s, col, w, big=False):
    r = 0.18 if big else 0.13
    c.fill(sd_circle(0.5 * s, 0.5 * s, r * s), col, x, y)
    import math
    n = 8
    r0, r1 = (r + 0.08, r + 0.22) if big else (r + 0.1, r + 0.2)
    for k in range(n):
        a = math.radians(k * 360 / n)
        c.fill(sd_segment((0.5 + r0 * math.cos(a)) * s, (0.5 + r0 * math.sin(a)) * s,
                          (0.5 + r1 * math.cos(a)) * s, (0.5 + r1 * math.sin(a)) * s, w * 0.8),
               col, x, y)


def sun_big(c, x, y, s, col, w):
    sun(c, x, y, s, col, w, big=True)


def contrast(c, x, y, s, col, w, strong=False):
    c.fill(sd_stroke(sd_circle(0.5 * s, 0.5 * s, 0.36 * s), w * 0.8), col, x, y)
    half = sd_intersect(sd_circle(0.5 * s, 0.5 * s, 0.36 * s),
                        sd_rrect(0.5 * s, 0, s, s, 0))
    c.fill(half, col if strong else (col[0], col[1], col[2], col[3] // 3), x, y)


def contrast_strong(c, x, y, s, col, w):
    contrast(c, x, y, s, col, w, strong=True)


def drop(c, x, y, s, col, w, fill=None):
    shape = sd_union(sd_circle(0.5 * s, 0.6 * s, 0.26 * s),
                     sd_polygon(_P(s, (0.5, 0.12), (0.74, 0.5), (0.26, 0.5))))
    if fill:
        c.fill(shape, fill, x, y)
    c.fill(sd_stroke(shape, w * 0.8), col, x, y)


def fade_in(c, x, y, s, col, w):
    c.fill(sd_polygon(_P(s, (0.14, 0.80), (0.86, 0.22), (0.86, 0.80))), (col[0], col[1], col[2], col[3] // 3), x, y)
    c.fill(sd_polyline(_P(s, (0.14, 0.80), (0.86, 0.22)), w), col, x, y)
    c.fill(sd_segment(0.12 * s, 0.82 * s, 0.88 * s, 0.82 * s, w), col, x, y)


def fade_out(c, x, y, s, col, w):
    c.fill(sd_polygon(_P(s, (0.14, 0.22), (0.86, 0.80), (0.14, 0.80))), (col[0], col[1], col[2], col[3] // 3), x, y)
    c.fill(sd_polyline(_P(s, (0.14, 0.22), (0.86, 0.80)), w), col, x, y)
    c.fill(sd_segment(0.12 * s, 0.82 * s, 0.88 * s, 0.82 * s, w), col, x, y)


def chevron(c, x, y, s, col, w, direction='down'):
    pts = {'down': ((0.28, 0.40), (0.5, 0.62), (0.72, 0.40)),
           'up': ((0.28, 0.60), (0.5, 0.38), (0.72, 0.60)),
           'left': ((0.60, 0.28), (0.38, 0.5), (0.60, 0.72)),
           'right': ((0.40, 0.28), (0.62, 0.5), (0.40, 0.72))}[direction]
    c.fill(sd_polyline(_P(s, *pts), w), col, x, y)


def check(c, x, y, s, col, w):
    c.fill(sd_polyline(_P(s, (0.24, 0.52), (0.42, 0.70), (0.76, 0.32)), w * 1.2), col, x, y)


def cross(c, x, y, s, col, w):
    c.fill(sd_segment(0.3 * s, 0.3 * s, 0.7 * s, 0.7 * s, w), col, x, y)
    c.fill(sd_segment(0.7 * s, 0.3 * s, 0.3 * s, 0.7 * s, w), col, x, y)


def win_minimize(c, x, y, s, col, w):
    c.fill(sd_segment(0.2 * s, 0.55 * s, 0.8 * s, 0.55 * s, 1.0), col, x, y)


def win_maximize(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_rrect(0.2 * s + 0.5, 0.2 * s + 0.5, 0.8 * s - 0.5, 0.8 * s - 0.5, 1.0), 1.0), col, x, y)


def win_restore(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_rrect(0.2 * s + 0.5, 0.34 * s + 0.5, 0.66 * s - 0.5, 0.8 * s - 0.5, 1.0), 1.0), col, x, y)
    c.fill(sd_polyline(_P(s, (0.34, 0.34), (0.34, 0.2), (0.8, 0.2), (0.8, 0.66), (0.66, 0.66)), 1.0), col, x, y)


def win_close(c, x, y, s, col, w):
    c.fill(sd_segment(0.22 * s, 0.22 * s, 0.78 * s, 0.78 * s, 1.2), col, x, y)
    c.fill(sd_segment(0.78 * s, 0.22 * s, 0.22 * s, 0.78 * s, 1.2), col, x, y)


def film(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_rrect(0.16 * s, 0.22 * s, 0.84 * s, 0.78 * s, 0.06 * s), w), col, x, y)
    for k in range(4):
        fx = 0.24 + k * 0.16
        c.fill(sd_rrect(fx * s, 0.27 * s, (fx + 0.07) * s, 0.34 * s, 0.01 * s), col, x, y)
        c.fill(sd_rrect(fx * s, 0.66 * s, (fx + 0.07) * s, 0.73 * s, 0.01 * s), col, x, y)
    c.fill(sd_polygon(_P(s, (0.44, 0.41), (0.58, 0.5), (0.44, 0.59))), col, x, y)


def note(c, x, y, s, col, w):
    c.fill(sd_circle(0.36 * s, 0.70 * s, 0.10 * s), col, x, y)
    c.fill(sd_circle(0.70 * s, 0.62 * s, 0.10 * s), col, x, y)
    c.fill(sd_segment(0.455 * s, 0.70 * s, 0.455 * s, 0.24 * s, w), col, x, y)
    c.fill(sd_segment(0.795 * s, 0.62 * s, 0.795 * s, 0.18 * s, w), col, x, y)
    c.fill(sd_polygon(_P(s, (0.43, 0.22), (0.82, 0.14), (0.82, 0.26), (0.43, 0.34))), col, x, y)


def document(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_polygon(_P(s, (0.24, 0.14), (0.60, 0.14), (0.76, 0.30), (0.76, 0.86),
                                     (0.24, 0.86))), w), col, x, y)
    c.fill(sd_polyline(_P(s, (0.60, 0.14), (0.60, 0.30), (0.76, 0.30)), w), col, x, y)


def info(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_circle(0.5 * s, 0.5 * s, 0.40 * s), w), col, x, y)
    c.fill(sd_circle(0.5 * s, 0.31 * s, 0.045 * s), col, x, y)
    c.fill(sd_segment(0.5 * s, 0.44 * s, 0.5 * s, 0.70 * s, w * 1.2), col, x, y)


def disk(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_polygon(_P(s, (0.18, 0.18), (0.70, 0.18), (0.82, 0.30), (0.82, 0.82),
                                     (0.18, 0.82))), w), col, x, y)
    c.fill(sd_stroke(sd_rrect(0.32 * s, 0.18 * s, 0.62 * s, 0.38 * s, 0), w), col, x, y)
    c.fill(sd_stroke(sd_rrect(0.30 * s, 0.54 * s, 0.70 * s, 0.82 * s, 0), w), col, x, y)


def success(c, x, y, s, col, w):
    c.fill(sd_circle(0.5 * s, 0.5 * s, 0.44 * s), col, x, y)
    c.fill(sd_polyline(_P(s, (0.30, 0.52), (0.44, 0.66), (0.72, 0.36)), max(w, s * 0.07)),
           (255, 255, 255, 255), x, y)


def stopwatch(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_circle(0.5 * s, 0.56 * s, 0.32 * s), w), col, x, y)
    c.fill(sd_segment(0.5 * s, 0.12 * s, 0.5 * s, 0.22 * s, w), col, x, y)
    c.fill(sd_segment(0.42 * s, 0.12 * s, 0.58 * s, 0.12 * s, w), col, x, y)
    c.fill(sd_segment(0.5 * s, 0.56 * s, 0.5 * s, 0.38 * s, w), col, x, y)
    c.fill(sd_segment(0.5 * s, 0.56 * s, 0.63 * s, 0.63 * s, w), col, x, y)


def transition(c, x, y, s, col, w):
    c.fill(sd_polygon(_P(s, (0.14, 0.24), (0.5, 0.5), (0.14, 0.76))), col, x, y)
    c.fill(sd_stroke(sd_polygon(_P(s, (0.86, 0.24), (0.5, 0.5), (0.86, 0.76))), w), col, x, y)


def ellipsis(c, x, y, s, col, w):
    for k in (0.3, 0.5, 0.7):
        c.fill(sd_circle(k * s, 0.55 * s, 0.06 * s), col, x, y)


def gripper(c, x, y, s, col, w):
    for gx, gy in ((0.75, 0.35), (0.55, 0.55), (0.75, 0.55), (0.35, 0.75), (0.55, 0.75), (0.75, 0.75)):
        c.fill(sd_circle(gx * s, gy * s, 0.06 * s), col, x, y)


def tablet(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_rrect(0.22 * s, 0.12 * s, 0.78 * s, 0.88 * s, 0.07 * s), w), col, x, y)
    c.fill(sd_circle(0.5 * s, 0.80 * s, 0.03 * s), col, x, y)


def phone(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_rrect(0.32 * s, 0.12 * s, 0.68 * s, 0.88 * s, 0.07 * s), w), col, x, y)
    c.fill(sd_segment(0.45 * s, 0.19 * s, 0.55 * s, 0.19 * s, w * 0.7), col, x, y)


def player(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_rrect(0.30 * s, 0.12 * s, 0.70 * s, 0.88 * s, 0.08 * s), w), col, x, y)
    c.fill(sd_stroke(sd_circle(0.5 * s, 0.64 * s, 0.12 * s), w), col, x, y)


def tv(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_rrect(0.12 * s, 0.22 * s, 0.88 * s, 0.72 * s, 0.05 * s), w), col, x, y)
    c.fill(sd_segment(0.36 * s, 0.84 * s, 0.64 * s, 0.84 * s, w), col, x, y)


def console(c, x, y, s, col, w):
    body = sd_rrect(0.12 * s, 0.30 * s, 0.88 * s, 0.72 * s, 0.2 * s)
    c.fill(sd_stroke(body, w), col, x, y)
    c.fill(sd_segment(0.26 * s, 0.51 * s, 0.40 * s, 0.51 * s, w), col, x, y)
    c.fill(sd_segment(0.33 * s, 0.44 * s, 0.33 * s, 0.58 * s, w), col, x, y)
    c.fill(sd_circle(0.64 * s, 0.47 * s, 0.035 * s), col, x, y)
    c.fill(sd_circle(0.73 * s, 0.56 * s, 0.035 * s), col, x, y)


def globe(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_circle(0.5 * s, 0.5 * s, 0.36 * s), w), col, x, y)
    c.fill(sd_segment(0.14 * s, 0.5 * s, 0.86 * s, 0.5 * s, w * 0.8), col, x, y)
    c.fill(sd_stroke(sd_rrect(0.34 * s, 0.14 * s, 0.66 * s, 0.86 * s, 0.16 * s), w * 0.8), col, x, y)


def clock(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_circle(0.5 * s, 0.5 * s, 0.36 * s), w), col, x, y)
    c.fill(sd_polyline(_P(s, (0.5, 0.28), (0.5, 0.5), (0.66, 0.6)), w), col, x, y)


def gear(c, x, y, s, col, w):
    import math
    c.fill(sd_stroke(sd_circle(0.5 * s, 0.5 * s, 0.24 * s), w), col, x, y)
    c.fill(sd_stroke(sd_circle(0.5 * s, 0.5 * s, 0.09 * s), w * 0.8), col, x, y)
    for k in range(8):
        a = math.radians(k * 45 + 22.5)
        c.fill(sd_segment((0.5 + 0.26 * math.cos(a)) * s, (0.5 + 0.26 * math.sin(a)) * s,
                          (0.5 + 0.36 * math.cos(a)) * s, (0.5 + 0.36 * math.sin(a)) * s, w * 1.4),
               col, x, y)


def video_site(c, x, y, s, col, w):
    c.fill(sd_rrect(0.12 * s, 0.24 * s, 0.88 * s, 0.76 * s, 0.14 * s), col, x, y)
    c.fill(sd_polygon(_P(s, (0.42, 0.36), (0.64, 0.5), (0.42, 0.64))), (255, 255, 255, 255), x, y)


def arrow_up(c, x, y, s, col, w):
    chevron(c, x, y, s, col, w, 'up')


def arrow_down(c, x, y, s, col, w):
    chevron(c, x, y, s, col, w, 'down')


def arrow_left(c, x, y, s, col, w):
    chevron(c, x, y, s, col, w, 'left')


def arrow_right(c, x, y, s, col, w):
    chevron(c, x, y, s, col, w, 'right')


def picture(c, x, y, s, col, w):
    c.fill(sd_stroke(sd_rrect(0.14 * s, 0.2 * s, 0.86 * s, 0.8 * s, 0.06 * s), w), col, x, y)
    c.fill(sd_circle(0.36 * s, 0.38 * s, 0.07 * s), col, x, y)
    c.fill(sd_polygon(_P(s, (0.2, 0.74), (0.42, 0.5), (0.56, 0.62), (0.66, 0.52), (0.8, 0.74))), col, x, y)
