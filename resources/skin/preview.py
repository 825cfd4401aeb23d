#!/usr/bin/env python3
"""Lays a few skin items out as they would stand in a window, for looking at the skin.

    preview.py SKIN_FOLDER OUT.png

Reads the skin files' items the way the engine does for the parts used here (sliced
states with their margins) and composes a mock dialog at 96 dpi.
"""

import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from raster import Canvas, read_png_rgba, draw_text, hex_color  # noqa: E402


def load_items(folder):
    items = {}
    for name in os.listdir(folder):
        if not name.endswith('.xml'):
            continue
        for it in ET.parse(os.path.join(folder, name)).getroot():
            if it.tag != 'Item':
                continue
            g = it.find('Graphic')
            parts = {}
            run = 0
            for p in it.findall('Part'):
                pid = int(p.get('id', run))
                run = pid + 1
                states = []
                for s in p.findall('State'):
                    if s.get('Width') is None:
                        states.append(None)
                        continue
                    m = s.find('Margins')
                    mm = tuple(int(m.get(k, 0)) for k in ('Left', 'Top', 'Right', 'Bottom')) if m is not None else (0, 0, 0, 0)
                    states.append((int(s.get('Left')), int(s.get('Top')), int(s.get('Width')), int(s.get('Height')), mm))
                parts[pid] = (p, states)
            items[it.get('name')] = (g.get('Name') if g is not None else None, parts)
    return items


class Skin:
    def __init__(self, folder):
        self.folder = folder
        self.items = load_items(folder)
        self.images = {}

    def image(self, name):
        if name not in self.images:
            w, h, rows = read_png_rgba(os.path.join(self.folder, name))
            c = Canvas(w, h)
            for y in range(h):
                for x in range(w):
                    r, g, b, a = rows[y][x * 4:x * 4 + 4]
                    af = a / 255.0
                    c.px[y * w + x] = [r / 255.0 * af, g / 255.0 * af, b / 255.0 * af, af]
            self.images[name] = c
        return self.images[name]

    def draw(self, out, item, pid, index, x, y, w=None, h=None, center=False):
        img_name, parts = self.items[item]
        part, states = parts[pid]
        st = states[index]
        sx, sy, sw, sh, (ml, mt, mr, mb) = st
        w = w or sw
        h = h or sh
        src = self.image(img_name)
        if center:
            x += (w - sw) // 2
            y += (h - sh) // 2
            w, h = sw, sh
            ml = mt = mr = mb = 0
        xs = [(0, ml, 0, ml), (ml, sw - ml - mr, ml, w - ml - mr), (sw - mr, mr, w - mr, mr)]
        ys = [(0, mt, 0, mt), (mt, sh - mt - mb, mt, h - mt - mb), (sh - mb, mb, h - mb, mb)]
        for s0, sn, d0, dn in ys:
            for t0, tn, e0, en in xs:
                if sn <= 0 or tn <= 0 or dn <= 0 or en <= 0:
                    continue
                for yy in range(dn):
                    py = sy + s0 + min(sn - 1, yy * sn // dn)
                    for xx in range(en):
                        px = sx + t0 + min(tn - 1, xx * tn // en)
                        p = src.px[py * src.width + px]
                        if p[3] <= 0:
                            continue
                        ox, oy = x + e0 + xx, y + d0 + yy
                        if 0 <= ox < out.width and 0 <= oy < out.height:
                            q = out.px[oy * out.width + ox]
                            k = 1 - p[3]
                            for c in range(4):
                                q[c] = p[c] + q[c] * k


def main(folder, path):
    sk = Skin(folder)
    W, H = 560, 360
    out = Canvas(W, H)
    text = hex_color('#E6E8EB')
    text2 = hex_color('#A9AEB5')
    sk.draw(out, 'SkinForm', 0, 1, 0, 0, W, H)
    for pid, slot, state in ((4, 2, 0), (5, 1, 1), (6, 0, 0)):
        sk.draw(out, 'SkinForm', pid, state, W - 1 - (slot + 1) * 46, 1)
    draw_text(out, 'EXPORT SETTINGS', 34, 12, 1, text)
    # a row of buttons in their states
    for i in range(5):
        sk.draw(out, 'Button', 0, i, 20 + i * 88, 50, 80, 26)
        draw_text(out, ['NORMAL', 'HOT', 'DOWN', 'OFF', 'FOCUS'][i], 28 + i * 88, 60, 1, text)
    sk.draw(out, 'btnNext', 0, 0, 460, 330 - 40, 80, 28)
    draw_text(out, 'NEXT', 488, 300, 1, hex_color('#FFFFFF'))
    sk.draw(out, 'Button', 0, 0, 370, 290, 80, 28)
    draw_text(out, 'CANCEL', 390, 300, 1, text)
    # edits and combo
    sk.draw(out, 'Edit', 0, 0, 20, 96, 200, 24)
    sk.draw(out, 'Edit', 0, 2, 240, 96, 200, 24)
    draw_text(out, 'MY VIDEO', 28, 105, 1, text)
    sk.draw(out, 'ComboBox', 0, 1, 20, 132, 200, 24)
    sk.draw(out, 'ComboBox', 2, 0, 20 + 200 - 18, 138)
    draw_text(out, 'MP4 VIDEO', 28, 141, 1, text)
    sk.draw(out, 'ButtonEdit', 0, 0, 240, 132, 200, 24)
    sk.draw(out, 'ButtonEdit', 1, 1, 240 + 200 - 21, 134, 19, 20)
    sk.draw(out, 'ButtonEdit', 2, 1, 240 + 200 - 17, 138)
    # check boxes
    sk.draw(out, 'CheckBox', 0, 0, 20, 170)
    draw_text(out, 'MAKE THIS MOVIE PERSONAL', 44, 175, 1, text)
    sk.draw(out, 'CheckBox', 1, 1, 240, 170)
    draw_text(out, 'SHUT DOWN AFTER', 264, 175, 1, text2)
    # sliders and progress
    sk.draw(out, 'AudioTrackBar', 0, 1, 20 + 7, 210, 100, 4)
    sk.draw(out, 'AudioTrackBar', 0, 0, 20 + 100, 210, 100, 4)
    sk.draw(out, 'AudioTrackBar', 1, 1, 20 + 100 - 7, 205)
    sk.draw(out, 'ProgressBar', 0, 1, 240, 202, 120, 16)
    sk.draw(out, 'ProgressBar', 0, 0, 360, 202, 80, 16)
    sk.draw(out, 'VideoTrackBar', 0, 1, 20, 240, 250, 6)
    sk.draw(out, 'VideoTrackBar', 0, 0, 270, 240, 170, 6)
    sk.draw(out, 'VideoTrackBar', 1, 0, 263, 236)
    sk.draw(out, 'VideoTrackBar', 2, 0, 120, 233)
    sk.draw(out, 'VideoTrackBar', 3, 0, 380, 233)
    # tabs and frame
    sk.draw(out, 'TabControl', 1, 0, 20, 286, 330, 60)
    for i, st in enumerate((2, 0, 1)):
        sk.draw(out, 'TabControl', 0, st, 22 + i * 84, 262, 80, 26)
        draw_text(out, ['CROP', 'EFFECT', 'ROTATE'][i], 34 + i * 84, 272, 1, text if st == 2 else text2)
    # player buttons
    for i, name in enumerate(('pyBtnPlay', 'pyBtnStop', 'pyBtnFullSreen', 'BtnPlayVolume', 'TLBtnSplit', 'TLBtnEdit', 'TLBtnRemove')):
        sk.draw(out, name, 0, 1 if i == 2 else 0, 460, 50 + i * 0, 0, 0) if False else None
    x = 460
    for i, name in enumerate(('pyBtnPlay', 'pyBtnStop', 'BtnPlayVolume')):
        sk.draw(out, name, 0, 1 if i == 1 else 0, x, 90 + i * 40)
    # scroll bar
    sk.draw(out, 'ScrollBar', 10, 0, W - 18, 40, 17, 240)
    sk.draw(out, 'ScrollBar', 7, 0, W - 18, 40)
    sk.draw(out, 'ScrollBar', 11, 0, W - 18 + 4, 44)
    sk.draw(out, 'ScrollBar', 8, 1, W - 18, 80, 17, 60)
    sk.draw(out, 'ScrollBar', 9, 0, W - 18, 263)
    sk.draw(out, 'ScrollBar', 12, 0, W - 18 + 4, 267)
    out.save_png(path)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
