#!/usr/bin/env python3
"""Draws the default skin and writes its files.

    gen_skin.py OUTPUT_FOLDER [--sheet CONTACT_SHEET.png]

Every picture is drawn here from the palette and sizes of style.json; the skin files
(one XML file per group, one PNG per item) go to OUTPUT_FOLDER, which the build lays out
as Skin/Default beside the program.
"""

import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import glyphs as G  # noqa: E402
from raster import (Canvas, hex_color, lighten, mix, scale_alpha, with_alpha, sd_rrect,  # noqa: E402
                    sd_circle, sd_polygon, sd_segment, sd_stroke, draw_text, text_width,
                    read_png_rgba, write_png)
from skinmodel import Item, Part, State, file_xml, tcolor  # noqa: E402

with open(os.path.join(HERE, 'style.json')) as f:
    STYLE = json.load(f)

C = {k: hex_color(v) for k, v in STYLE['palette'].items()}
STEP = STYLE['steps']
SZ = STYLE['sizes']
R = SZ['radius']
W = SZ['stroke']
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def hot(c):
    return lighten(c, STEP['hot'])


def pressed(c):
    return lighten(c, STEP['pressed'])


def luminance(c):
    def ch(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    return 0.2126 * ch(c[0]) + 0.7152 * ch(c[1]) + 0.0722 * ch(c[2])


def readable(text, background, what):
    """Text on a face must stay readable: a contrast ratio of at least 4.5:1."""
    a, b = sorted((luminance(text), luminance(background)), reverse=True)
    ratio = (a + 0.05) / (b + 0.05)
    if ratio < 4.5:
        raise SystemExit('%s: text contrast %.2f:1 is below 4.5:1' % (what, ratio))
    return text


def dim(canvas):
    canvas.opacity(STEP['disabled_opacity'])
    return canvas


# --- faces -----------------------------------------------------------------------------

def face(w, h, fill, border=None, r=R, highlight=True, hard=False):
    """A flat face with a 1-pixel inner border and a faint top highlight."""
    c = Canvas(w, h)
    if border is not None:
        c.fill(sd_rrect(0, 0, w, h, r), border, hard=hard)
        c.fill(sd_rrect(1, 1, w - 1, h - 1, max(0, r - 1)), fill, hard=hard)
    elif fill is not None:
        c.fill(sd_rrect(0, 0, w, h, r), fill, hard=hard)
    if highlight and fill is not None and fill[3] > 0:
        c.fill(sd_rrect(r, 1, w - r, 2, 0), (255, 255, 255, STEP['highlight_alpha']))
    return c


def button_face_states(fill, border, text, focus_border=None, size=(24, 24), disabled_text=None,
                       count=5):
    """normal, hot, down, disabled, focused looks of one sliced push-button face."""
    w, h = size
    m = (4, 4, 4, 4)
    looks = [
        (fill, border),
        (hot(fill), hot(border)),
        (pressed(fill), border),
        (fill, border),
        (fill, focus_border or C['accent']),
    ]
    states = []
    for i, (f, b) in enumerate(looks[:count]):
        if i != 3:
            readable(text, f, 'button face %d' % i)
        cv = face(w, h, f, b, highlight=(i != 2))
        if i == 3:
            dim(cv)
        states.append(State(cv, margins=m,
                            font_color=(disabled_text or C['disabled']) if i == 3 else text))
    return states


def icon_states(draw, box, size, normal, hover_fill=None, icon_hot=None, down_fill=None,
                round_bg=False, base_fill=None):
    """normal, hot, down, disabled looks of an icon button drawn at its own size."""
    w, h = box

    def make(bg, col):
        cv = Canvas(w, h)
        if bg is not None:
            if round_bg:
                cv.fill(sd_circle(w / 2, h / 2, min(w, h) / 2), bg)
            else:
                cv.fill(sd_rrect(0, 0, w, h, R + 1), bg)
        draw(cv, (w - size) // 2, (h - size) // 2, size, col, W)
        return cv
    out = [make(base_fill, normal),
           make(hover_fill if hover_fill is not None else C['raised'], icon_hot or C['text']),
           make(down_fill if down_fill is not None else C['panel'], icon_hot or C['text']),
           dim(make(base_fill, normal))]
    return [State(cv) for cv in out]


def skin_button(name, draw, box, size, **kw):
    item = Item(name)
    part = item.add(Part(fill='none'))
    for s in icon_states(draw, box, size, C['text2'], **kw):
        part.add(s)
    return item


def accent_icon_button(name, draw, box, size):
    """The play-type buttons: a round accent face with a white glyph."""
    item = Item(name)
    part = item.add(Part(fill='none'))
    w, h = box
    for i, bg in enumerate((C['accent'], hot(C['accent']), pressed(C['accent']), C['accent'])):
        cv = Canvas(w, h)
        cv.fill(sd_circle(w / 2, h / 2, min(w, h) / 2), bg)
        draw(cv, (w - size) // 2, (h - size) // 2, size, WHITE, W)
        if i == 3:
            dim(cv)
        part.add(State(cv))
    return item


def primary_button(name):
    """The button a window leads to; its face is the accent shade that keeps white text
    readable (at least 4.5:1)."""
    item = Item(name)
    part = item.add(Part(fill='stretch'))
    for s in button_face_states(C['accent_face'], pressed(C['accent_face']), WHITE,
                                focus_border=lighten(C['accent'], 18), count=5):
        part.add(s)
    return item


def secondary_button(name):
    item = Item(name)
    part = item.add(Part(fill='stretch'))
    for s in button_face_states(C['raised'], C['separator'], C['text']):
        part.add(s)
    return item


def ghost_button(name):
    """A quieter button: no fill until the mouse is over it."""
    item = Item(name)
    part = item.add(Part(fill='stretch'))
    m = (4, 4, 4, 4)
    looks = [(None, C['separator']), (C['raised'], hot(C['separator'])),
             (C['panel'], C['separator']), (None, C['separator'])]
    for i, (f, b) in enumerate(looks):
        cv = face(24, 24, f if f is not None else CLEAR, b, highlight=False)
        if i == 3:
            dim(cv)
        part.add(State(cv, margins=m, font_color=C['disabled'] if i == 3 else C['text']))
    return item


def tab_button(name, active):
    """The tab-like buttons above the media and transition views, and the export pages."""
    item = Item(name)
    part = item.add(Part(fill='stretch'))
    m = (4, 4, 4, 4)
    for i in range(4):
        cv = Canvas(24, 24)
        if active:
            cv.fill(sd_rrect(0, 0, 24, 24, R), C['panel'])
            cv.rect(0, 21, 24, 24, C['accent'])
            col = C['text']
        else:
            bg = (None, C['raised'], C['panel'], None)[i]
            if bg is not None:
                cv.fill(sd_rrect(0, 0, 24, 24, R), bg)
            cv.rect(0, 23, 24, 24, C['separator'])
            col = C['text'] if i in (1, 2) else C['text2']
        if i != 3:
            readable(col, C['panel'] if active or i == 2 else (C['raised'] if i == 1 else C['window']), 'tab %d' % i)
        if i == 3:
            dim(cv)
        part.add(State(cv, margins=m, font_color=C['disabled'] if i == 3 else col))
    return item


def picture_item(name, w, h, draw, fill='center'):
    item = Item(name)
    cv = Canvas(w, h)
    draw(cv, w, h)
    item.add(Part(fill=fill)).add(State(cv))
    return item


def glyph_picture(name, size, glyph, color, box=None):
    bw, bh = box or (size, size)
    return picture_item(name, bw, bh,
                        lambda cv, w, h: glyph(cv, (w - size) // 2, (h - size) // 2, size, color, W))


# --- forms -----------------------------------------------------------------------------

def form_item(name, caption=None, body=None, buttons=True, icon=True):
    """A window look: part 0 frame and background, part 1 caption text, parts 2 to 6 the
    caption buttons (system menu, restore, minimize, maximize, close)."""
    caption = caption or SZ['caption_height']
    body = body or C['panel']
    bw, bh = SZ['caption_button'] if caption >= 28 else (36, caption)
    rad = SZ['window_radius']
    mw = rad + 1
    top = caption + 1
    w, h = mw * 2 + 4, top + 4 + mw
    item = Item(name)
    bg = item.add(Part(pid=0, keeping='Client', shape='Auto', margins=(1, top, 1, 1)))
    for active in (False, True):
        cv = Canvas(w, h)
        edge = C['accent'] if active else C['separator']
        cv.fill(sd_rrect(0, 0, w, h, rad), edge, hard=True)
        cv.fill(sd_rrect(1, 1, w - 1, h - 1, rad - 1), body, hard=True)
        cv.fill(sd_rrect(1, 1, w - 1, top + rad, rad - 1), C['window'], hard=True)
        cv.rect(1, top, w - 1, h - mw, body)
        if body != C['window']:
            cv.rect(1, top - 1, w - 1, top, C['raised'])
        bg.add(State(cv, margins=(mw, top, mw, mw)))
    cap = item.add(Part(pid=1, pos={'RelPos': 5, 'X': 32 if icon else 10, 'Y': 1,
                                    'X2': 3 * bw - 50 + 4, 'Height': caption}))
    cap.add(State(kind='box', font_color=C['text2']))
    cap.add(State(kind='box', font_color=C['text']))
    if not buttons:
        return item
    sysmenu = item.add(Part(pid=2, pos={'RelPos': 0, 'X': 9, 'Y': 1 + (caption - 16) // 2,
                                        'Width': 16, 'Height': 16}))
    if not icon:
        sysmenu.pos = {}
    order = ((3, G.win_restore, 1), (4, G.win_minimize, 2), (5, G.win_maximize, 1), (6, G.win_close, 0))
    for pid, glyph, slot in order:
        part = item.add(Part(pid=pid, pos={'RelPos': 1, 'X': 1 + slot * bw, 'Y': 1,
                                           'Width': bw, 'Height': bw and caption}))
        for i in range(4):
            cv = Canvas(bw, caption)
            if i in (1, 2):
                if pid == 6:
                    cv.rect(0, 0, bw, caption, C['close'] if i == 1 else lighten(C['close'], -8))
                else:
                    cv.rect(0, 0, bw, caption, C['raised'] if i == 1 else C['panel'])
            col = WHITE if (pid == 6 and i in (1, 2)) else (C['text'] if i else C['text2'])
            glyph(cv, (bw - 10) // 2, (caption - 10) // 2, 10, col, 1)
            if i == 3:
                dim(cv)
            part.add(State(cv))
    return item


def close_button_item(name):
    """A caption close button with a look of its own, placed like the form's."""
    bw, bh = SZ['caption_button']
    item = Item(name)
    part = item.add(Part(pos={'RelPos': 1, 'X': 1, 'Y': 1, 'Width': bw, 'Height': bh}))
    for i in range(4):
        cv = Canvas(bw, bh)
        if i in (1, 2):
            cv.rect(0, 0, bw, bh, C['close'] if i == 1 else lighten(C['close'], -8))
        G.win_close(cv, (bw - 10) // 2, (bh - 10) // 2, 10, WHITE if i in (1, 2) else C['text'], 1)
        if i == 3:
            dim(cv)
        part.add(State(cv))
    return item


def borderless_item(name, w=None, h=None, art=None):
    item = Item(name)
    rad = SZ['window_radius']
    m = rad + 3
    w = w or m * 2 + 4
    h = h or m * 2 + 4
    part = item.add(Part(pid=0, keeping='Client', shape='Auto'))
    cv = Canvas(w, h)
    cv.fill(sd_rrect(0, 0, w, h, rad), C['separator'], hard=True)
    cv.fill(sd_rrect(1, 1, w - 1, h - 1, rad - 1), C['panel'], hard=True)
    if art:
        art(cv, w, h)
    part.add(State(cv, margins=(m, m, m, m)))
    return item


def splash_art(cv, w, h):
    """The splash picture: a dark field with a film strip and a play mark; the version
    label sits at the bottom left, so that corner stays plain."""
    for y in range(1, h - 1):
        t = y / h
        cv.rect(1, y, w - 1, y + 1, mix(C['window'], C['panel'], t * 0.6))
    # a film strip crossing the upper right part
    strip_y0, strip_y1 = 70, 150
    cv.fill(sd_polygon([(200, strip_y0), (w - 1, strip_y0 - 40), (w - 1, strip_y1 - 40),
                        (200, strip_y1)]), with_alpha(C['raised'], 255))
    for k in range(16):
        x = 214 + k * 20
        if x > w - 14:
            break
        dy = (x - 200) * 40 / (w - 201)
        for yy in (strip_y0 + 8 - dy, strip_y1 - 16 - dy):
            cv.fill(sd_rrect(x, yy, x + 9, yy + 7, 1.5), C['window'])
    cv.fill(sd_circle(150, 110, 52), C['accent'])
    cv.fill(sd_circle(150, 110, 52 - 1), hot(C['accent']))
    cv.fill(sd_polygon([(134, 84), (176, 110), (134, 136)]), WHITE)
    cv.rect(24, 190, 260, 192, with_alpha(C['accent'], 255))


# --- controls --------------------------------------------------------------------------

def edit_frame_states(fill=None):
    fill = fill or C['input']
    m = (3, 3, 3, 3)
    out = []
    for i, border in enumerate((C['separator'], C['disabled'], C['accent'], C['separator'])):
        cv = face(16, 16, fill, border, highlight=False)
        if i == 3:
            dim(cv)
        out.append(State(cv, margins=m))
    return out


def edit_item(name):
    item = Item(name)
    part = item.add(Part(fill='stretch'))
    for s in edit_frame_states():
        part.add(s)
    return item


def dropdown_item(name, glyph=G.arrow_down, frame_fill=None):
    """Frame, button and glyph parts of the combo box and the button edit."""
    item = Item(name)
    frame = item.add(Part(fill='stretch'))
    for s in edit_frame_states(frame_fill):
        frame.add(s)
    button = item.add(Part(fill='stretch'))
    for i in range(4):
        cv = Canvas(20, 20)
        if i in (1, 2):
            cv.fill(sd_rrect(1, 1, 19, 19, R - 1), C['raised'] if i == 1 else C['panel'])
        if i == 3:
            dim(cv)
        button.add(State(cv, margins=(3, 3, 3, 3)))
    g = item.add(Part(fill='none'))
    for i, col in enumerate((C['text2'], C['text'], C['text'], C['text2'])):
        cv = Canvas(12, 12)
        glyph(cv, 0, 0, 12, col, W)
        if i == 3:
            dim(cv)
        g.add(State(cv))
    return item


# --- combo box -------------------------------------------------------------------------

class FontPart(Part):
    """A part that also names the font colour of its control's text."""

    def __init__(self, font_color, **kw):
        super().__init__(**kw)
        self.font_color = font_color

    def xml(self, indent):
        head, sep, rest = super().xml(indent).partition('>\n')
        return head + sep + '%s  <Font Color="%s" />\n' % (indent, tcolor(self.font_color)) + rest


def combo_item(name):
    """The drop-down item whose face colour and light text the combo box, its edit and its
    list take, so that typed and listed text reads on the dark face."""
    item = dropdown_item(name, frame_fill=C['raised'])
    frame = item.parts[0]
    frame.states[0].color = C['raised']
    item.parts[0] = FontPart(readable(C['text'], C['raised'], name + ' text'), fill=frame.fill,
                             states=frame.states)
    # The button lights up one step from the face it sits on (the shared one is drawn for
    # the darker edit face).
    button = item.parts[1]
    for i, st in enumerate(button.states):
        cv = Canvas(20, 20)
        if i in (1, 2):
            cv.fill(sd_rrect(1, 1, 19, 19, R - 1), hot(C['raised']) if i == 1 else pressed(C['raised']))
        if i == 3:
            dim(cv)
        st.canvas = cv
    return item


def check_item(name):
    item = Item(name)
    s = SZ['check']
    for checked in (True, False):
        part = item.add(Part(pid=0 if checked else 1))
        for i in range(4):
            cv = Canvas(s, s)
            if checked:
                fill = (C['accent'], hot(C['accent']), pressed(C['accent']), C['accent'])[i]
                cv.fill(sd_rrect(0, 0, s, s, R), fill)
                G.check(cv, 0, 0, s, WHITE, W)
            else:
                border = (C['disabled'], C['text2'], C['accent'], C['disabled'])[i]
                cv.fill(sd_rrect(0, 0, s, s, R), border)
                cv.fill(sd_rrect(1, 1, s - 1, s - 1, R - 1),
                        C['input'] if i != 2 else C['panel'])
            if i == 3:
                dim(cv)
            part.add(State(cv, font_color=C['disabled'] if i == 3 else None))
    return item


def spin_button_item(name, glyph):
    item = Item(name)
    part = item.add(Part(fill='stretch'))
    for i in range(4):
        cv = Canvas(20, 18)
        bg = (C['raised'], hot(C['raised']), C['panel'], C['raised'])[i]
        cv.fill(sd_rrect(0, 0, 20, 18, R), bg)
        glyph(cv, 4, 3, 12, C['text'] if i else C['text2'], W)
        if i == 3:
            dim(cv)
        part.add(State(cv, margins=(4, 4, 4, 4)))
    return item


# --- skinned edits: the frame part gives the control its colours -----------------------

def with_edit_colours(item):
    """Part 0 (the frame) makes the edit take the input fill and the text colour, so the
    text reads on the dark face whether or not the edit has the focus."""
    f = item.parts[0]
    part = FontPart(C['text'], pid=f.pid, name=f.name, fill=f.fill, alpha=f.alpha, pos=f.pos,
                    margins=f.margins, shape=f.shape, keeping=f.keeping, states=f.states,
                    graphic=f.graphic)
    part.states[0].color = C['input']
    item.parts[0] = part
    return item


def scrollbar_item(name):
    s = SZ['scrollbar']
    item = Item(name)
    for vertical in (False, True):
        base = 7 if vertical else 0
        first, second = (G.arrow_up, G.arrow_down) if vertical else (G.arrow_left, G.arrow_right)
        # arrow buttons: quiet until hot
        for pid in (base + 0, base + 2):
            part = item.add(Part(pid=pid, fill='stretch'))
            for i in range(4):
                cv = Canvas(s, s)
                if i in (1, 2):
                    cv.fill(sd_rrect(1, 1, s - 1, s - 1, R), C['raised'] if i == 1 else C['separator'])
                part.add(State(cv, margins=(4, 4, 4, 4)))
            if pid == base + 0:
                thumb = item.add(Part(pid=base + 1, fill='stretch'))
                for i in range(4):
                    tw, th = (s, 24) if vertical else (24, s)
                    cv = Canvas(tw, th)
                    col = (C['separator'], C['disabled'], C['text2'], C['raised'])[i]
                    if vertical:
                        cv.fill(sd_rrect(5, 2, s - 5, th - 2, (s - 10) / 2), col)
                    else:
                        cv.fill(sd_rrect(2, 5, tw - 2, s - 5, (s - 10) / 2), col)
                    thumb.add(State(cv, margins=(7, 7, 7, 7)))
        track = item.add(Part(pid=base + 3, fill='stretch'))
        cv = Canvas(s, s)
        cv.rect(0, 0, s, s, C['window'])
        track.add(State(cv))
        for pid, glyph in ((base + 4, first), (base + 5, second)):
            part = item.add(Part(pid=pid, fill='none'))
            for i in range(4):
                cv = Canvas(9, 9)
                glyph(cv, 0, 0, 9, C['text'] if i in (1, 2) else C['text2'], 1.25)
                if i == 3:
                    dim(cv)
                part.add(State(cv))
        grip = item.add(Part(pid=base + 6, fill='none'))
        grip.add(State(Canvas(1, 1)))
    # the parts were added in reading order; keep the file readable by id
    item.parts.sort(key=lambda p: p.pid)
    return item


def sizegrip_item(name):
    s = SZ['scrollbar']
    item = Item(name)
    bg = item.add(Part(pid=0, fill='stretch'))
    for i in range(2):
        cv = Canvas(s, s)
        cv.rect(0, 0, s, s, C['window'] if i == 0 else C['panel'])
        bg.add(State(cv))
    grip = item.add(Part(pid=1, fill='none'))
    cv = Canvas(12, 12)
    G.gripper(cv, 0, 0, 12, C['disabled'], W)
    grip.add(State(cv))
    return item


def groupbox_item(name):
    item = Item(name)
    part = item.add(Part(fill='stretch'))
    for border in (C['separator'], hot(C['separator'])):
        cv = Canvas(16, 16)
        cv.fill(sd_stroke(sd_rrect(0.5, 0.5, 15.5, 15.5, R + 1), 1.0), border)
        part.add(State(cv, margins=(5, 5, 5, 5), font_color=C['text2']))
    return item


def progress_item(name):
    item = Item(name)
    part = item.add(Part(fill='stretch'))
    empty = face(16, 16, C['input'], C['separator'], highlight=False)
    full = face(16, 16, C['accent_face'], pressed(C['accent_face']), highlight=True)
    part.add(State(empty, margins=(4, 4, 4, 4), font_color=C['text']))
    part.add(State(full, margins=(4, 4, 4, 4), font_color=WHITE))
    return item


def tabs_item(name):
    item = Item(name)
    tabs = item.add(Part(fill='stretch'))
    for i in range(3):
        cv = Canvas(24, 24)
        bg = (C['window'], C['raised'], C['panel'])[i]
        cv.fill(sd_rrect(0, 0, 24, 28, R), C['separator'] if i == 2 else bg)
        cv.fill(sd_rrect(1, 1, 23, 28, R - 1), bg)
        if i == 2:
            cv.fill(sd_rrect(1, 1, 23, 3, 1), C['accent'])
        tabs.add(State(cv, margins=(4, 4, 4, 2)))
    frame = item.add(Part(name='Frame', fill='stretch'))
    frame.add(State(face(16, 16, C['panel'], C['separator'], highlight=False), margins=(4, 4, 4, 4)))
    return item


# --- page control and group box: captions readable on the dark chrome ------------------
# The part a control applies to itself carries the font colour of its captions.

def page_tabs_item(name):
    item = tabs_item(name)
    frame = item.parts[1]  # the part the page control applies to itself
    frame.font_color = readable(C['text'], C['window'], name + ' tab caption')
    return item


def page_groupbox_item(name):
    item = groupbox_item(name)
    item.parts[0].font_color = readable(C['text2'], C['window'], name + ' caption')
    return item


def panel_item(name, fill, border=None, r=R):
    item = Item(name)
    part = item.add(Part(fill='stretch'))
    part.add(State(face(16, 16, fill, border, r=r, highlight=False), margins=(4, 4, 4, 4)))
    return item


def clear_panel_item(name):
    item = Item(name)
    part = item.add(Part(fill='stretch'))
    part.add(State(Canvas(4, 4)))
    return item


def menu_panel_item(name):
    item = Item(name)
    part = item.add(Part(fill='stretch', alpha=False))
    cv = Canvas(8, 8)
    cv.rect(0, 0, 8, 7, C['window'])
    cv.rect(0, 7, 8, 8, C['raised'])
    part.add(State(cv, margins=(0, 0, 0, 1)))
    return item


def line_item(name, height):
    item = Item(name)
    part = item.add(Part(fill='stretch'))
    cv = Canvas(8, height)
    if height == 1:
        cv.rect(0, 0, 8, 1, C['separator'])
    else:
        cv.rect(0, 0, 8, 1, (0, 0, 0, 90))
        cv.rect(0, 1, 8, height, C['separator'])
    part.add(State(cv))
    return item


def trackbar_item(name, track_h, cuts):
    """Track (empty and filled), thumb and, for the video slider, the cut marks; parts by
    list position."""
    t = SZ['thumb']
    item = Item(name)
    thumb_y = 5
    centre = thumb_y + t // 2
    track = item.add(Part(fill='stretch', pos={'Y': centre - track_h // 2, 'Height': track_h}))
    half = t // 2
    for col in (C['separator'], C['accent']):
        cv = Canvas(16, track_h)
        cv.fill(sd_rrect(0, 0, 16, track_h, track_h / 2), col)
        track.add(State(cv, margins=(track_h // 2 + 1, 0, track_h // 2 + 1, 0),
                        spaces=(half, 0, half, 0)))
    thumb = item.add(Part(fill='stretch', pos={'Y': thumb_y, 'Width': t, 'Height': t}))
    for i in range(4):
        cv = Canvas(t, t)
        if i == 0:
            cv.fill(sd_circle(t / 2, t / 2, t / 2), C['text'])
        elif i == 1:
            cv.fill(sd_circle(t / 2, t / 2, t / 2), WHITE)
            cv.fill(sd_stroke(sd_circle(t / 2, t / 2, t / 2 - 1.5), 2), C['accent'])
        elif i == 2:
            cv.fill(sd_circle(t / 2, t / 2, t / 2), C['accent'])
            cv.fill(sd_circle(t / 2, t / 2, t / 2 - 4), WHITE)
        else:
            cv.fill(sd_circle(t / 2, t / 2, t / 2), C['disabled'])
        thumb.add(State(cv))
    if cuts:
        mw, mh = 7, t + 6
        for start in (True, False):
            part = item.add(Part(fill='stretch', pos={'Y': thumb_y - 3, 'Width': mw, 'Height': mh}))
            for i in range(4):
                cv = Canvas(mw, mh)
                col = (C['warning'], lighten(C['warning'], 10), lighten(C['warning'], -8), C['warning'])[i]
                if start:
                    pts = [(0, 0), (mw, 0), (mw, 2), (2, 2), (2, mh - 2), (mw, mh - 2), (mw, mh), (0, mh)]
                else:
                    pts = [(0, 0), (mw, 0), (mw, mh), (0, mh), (0, mh - 2), (mw - 2, mh - 2), (mw - 2, 2), (0, 2)]
                cv.fill(sd_polygon(pts), col)
                if i == 3:
                    dim(cv)
                part.add(State(cv))
    return item


def sectionbar_item(name):
    item = Item(name)
    h = 16
    band = (6, 10)

    def band_canvas(col):
        cv = Canvas(12, h)
        cv.fill(sd_rrect(0, band[0], 12, band[1], 2), col)
        return cv
    bg = item.add(Part(pid=0, fill='stretch'))
    bg.add(State(band_canvas(C['separator']), margins=(3, 6, 3, 6)))
    bg.add(State(dim(band_canvas(C['separator'])), margins=(3, 6, 3, 6)))
    for mark_id, fill_id in ((1, 2), (3, 4)):
        mark = item.add(Part(pid=mark_id, pos={'Width': 8, 'Height': h}))
        for i in range(4):
            cv = Canvas(8, h)
            col = (C['text'], WHITE, C['accent'], C['disabled'])[i]
            cv.fill(sd_rrect(1, 1, 7, h - 1, 2), col)
            mark.add(State(cv))
        fill = item.add(Part(pid=fill_id, fill='stretch'))
        fill.add(State(band_canvas(with_alpha(C['accent'], 200)), margins=(3, 6, 3, 6)))
        fill.add(State(dim(band_canvas(with_alpha(C['accent'], 200))), margins=(3, 6, 3, 6)))
    item.parts.sort(key=lambda p: p.pid)
    return item


def imageview_item(name, cell_bg):
    """Grid cells: part 0 the cell background (normal, hot, selected), part 2 the kind
    icons by media kind (none, video, audio)."""
    item = Item(name)
    bg = item.add(Part(pid=0, fill='stretch'))
    looks = [(cell_bg, None), (hot(cell_bg), C['separator']),
             (mix(cell_bg, C['accent'], 0.25), C['accent'])]
    for f, b in looks:
        bg.add(State(face(24, 24, f, b, r=R + 1, highlight=False), margins=(5, 5, 5, 5)))
    k = SZ['kind_icon']
    kinds = item.add(Part(pid=2, fill='center'))
    for glyph in (G.document, G.film, G.note):
        cv = Canvas(k, k)
        glyph(cv, 0, 0, k, C['text2'], 2)
        kinds.add(State(cv))
    return item


def ruler_item(name):
    item = Item(name)
    h = SZ['ruler_height']
    ruler = item.add(Part(pid=0, fill='stretch', alpha=False))
    cv = Canvas(16, h)
    cv.rect(0, 0, 16, h - 1, C['window'])
    cv.rect(0, h - 1, 16, h, C['separator'])
    ruler.add(State(cv))
    mw, mh = SZ['marker']
    marker = item.add(Part(pid=1, fill='stretch'))
    cv = Canvas(mw, mh)
    pts = [(0.5, 0.5), (mw - 0.5, 0.5), (mw - 0.5, mh - 6), (mw / 2, mh - 0.5), (0.5, mh - 6)]
    cv.fill(sd_polygon(pts), C['accent'])
    cv.fill(sd_segment(mw / 2, 3, mw / 2, mh - 6, 1), (255, 255, 255, 140))
    marker.add(State(cv))
    return item


def tracks_item(name):
    item = Item(name)

    def row(col):
        cv = Canvas(16, 16)
        cv.rect(0, 0, 16, 16, col)
        cv.rect(0, 15, 16, 16, C['window'])
        return cv
    item.add(Part(pid=0, fill='stretch', alpha=False)).add(State(row(C['row_video']), margins=(0, 1, 0, 1)))
    item.add(Part(pid=1, fill='stretch', alpha=False)).add(State(row(C['row_audio']), margins=(0, 1, 0, 1)))
    area = Canvas(16, 16)
    area.rect(0, 0, 16, 16, C['window'])
    item.add(Part(pid=2, fill='stretch', alpha=False)).add(State(area))
    for pid, col in ((3, C['clip_video']), (4, C['clip_audio1']), (5, C['clip_audio2'])):
        part = item.add(Part(pid=pid, fill='stretch', alpha=False))
        for selected in (False, True):
            cv = Canvas(16, 16)
            f = lighten(col, 10) if selected else col
            cv.rect(0, 0, 16, 16, f)
            cv.rect(0, 0, 16, 1, lighten(f, 8))
            part.add(State(cv, margins=(2, 2, 2, 2)))
    strip = item.add(Part(pid=6, fill='stretch'))
    ts = SZ['transition_strip']
    for selected in (False, True):
        cv = Canvas(16, ts)
        f = lighten(C['transition'], 12) if selected else C['transition']
        cv.fill(sd_rrect(0, 0, 16, ts, 2), f)
        part_state = State(cv, margins=(3, 3, 3, 3))
        strip.add(part_state)
    icon = item.add(Part(pid=7, fill='none'))
    cv = Canvas(14, 14)
    G.transition(cv, 0, 0, 14, WHITE, 1.25)
    icon.add(State(cv))
    return item


def head_item(name):
    item = Item(name)

    def cell(col, bottom=True):
        cv = Canvas(16, 16)
        cv.rect(0, 0, 16, 16, col)
        cv.rect(15, 0, 16, 16, C['separator'])
        if bottom:
            cv.rect(0, 15, 16, 16, C['window'])
        return cv
    item.add(Part(pid=0, fill='stretch', alpha=False)).add(State(cell(C['window']), margins=(0, 0, 1, 1)))
    item.add(Part(pid=1, fill='stretch', alpha=False)).add(State(cell(C['panel']), margins=(0, 1, 1, 1)))
    item.add(Part(pid=2, fill='stretch', alpha=False)).add(State(cell(C['window'], False), margins=(0, 0, 1, 0)))
    for pid, glyph in ((3, G.film), (4, G.volume), (5, G.note)):
        part = item.add(Part(pid=pid, fill='none'))
        for selected in (False, True):
            cv = Canvas(24, 24)
            if selected:
                cv.fill(sd_rrect(0, 0, 24, 24, R + 1), with_alpha(C['accent'], 60))
            glyph(cv, 2, 2, 20, C['accent'] if selected else C['text2'], W)
            part.add(State(cv))
    return item


def level_icon(name, glyph, strong):
    """The 12 x 12 marks at the ends of the colour sliders."""
    def draw(cv, w, h):
        glyph(cv, 0, 0, 12, C['text'] if strong else C['text2'], 1.1)
    return picture_item(name, 12, 12, draw, fill='center')


def drop_icon(name, saturated):
    def draw(cv, w, h):
        G.drop(cv, 0, 0, 12, C['text'] if saturated else C['text2'], 1.2,
               fill=with_alpha(C['accent'], 255) if saturated else with_alpha(C['disabled'], 255))
    return picture_item(name, 12, 12, draw, fill='center')


def edit_tool_button(name, glyph):
    s = SZ['edit_button']
    return skin_button(name, glyph, (s, s), 20, base_fill=C['raised'],
                       hover_fill=hot(C['raised']), down_fill=C['panel'])


def banner_art(cv, w, h):
    for y in range(h):
        cv.rect(0, y, w, y + 1, mix(C['panel'], C['window'], y / h))
    for k in range(7):
        x = w - 60 - k * 46
        cv.fill(sd_rrect(x, 18, x + 34, h - 18, 4), with_alpha(C['raised'], 200 - k * 22))
    cv.fill(sd_circle(56, h / 2, 26), C['accent'])
    cv.fill(sd_polygon([(46, h / 2 - 13), (70, h / 2), (46, h / 2 + 13)]), WHITE)
    cv.rect(0, h - 2, w, h, C['accent'])


def profile_icon(name, size, label=None, glyph=None, color=None):
    """A format or device icon: a tile in the format's colour with its glyph or its
    identifier (format identifiers are names, not words, and are never translated)."""
    cv = Canvas(size, size)
    col = color or C['raised']
    cv.fill(sd_rrect(1, 1, size - 1, size - 1, max(2, size // 8)), col)
    if glyph:
        g = int(size * 0.7)
        glyph(cv, (size - g) // 2, (size - g) // 2, g, WHITE, max(1.25, size / 24))
    elif label:
        scale = max(1, min(4, (size - 8) // max(1, text_width(label, 1))))
        tw = text_width(label, scale)
        draw_text(cv, label, (size - tw) // 2, (size - 7 * scale) // 2, scale, WHITE)
    return cv


PROFILE_LOOK = {
    'MP4': ('#2D6CDF', None), 'AVI': ('#8A4FD8', None), 'WMV': ('#1F8A70', None),
    'MOV': ('#C0392B', None), 'MKV': ('#6D4C41', None), 'FLV': ('#D35400', None),
    'WEBM': ('#16A085', None), 'MPG': ('#7F8C8D', None), '3GP': ('#2C3E50', None),
    'HTML5': ('#E34F26', None), 'MP3': ('#B03A2E', None), 'WAV': ('#117A65', None),
    'AAC': ('#5B2C6F', None), 'OGG': ('#1A5276', None), 'WMA': ('#196F3D', None),
    'M4A': ('#7D6608', None), 'iPad': ('#4A4F57', 'tablet'), 'iPhone': ('#4A4F57', 'phone'),
    'iPod': ('#4A4F57', 'player'), 'Android': ('#3B7D3B', 'phone'), 'Tablet': ('#4A4F57', 'tablet'),
    'Phone': ('#4A4F57', 'phone'), 'TV': ('#4A4F57', 'tv'), 'Console': ('#4A4F57', 'console'),
    'YouTube': ('#C4302B', 'video_site'), 'Custom': ('#4A4F57', 'gear'), 'Video': ('#2D6CDF', 'film'),
    'Audio': ('#117A65', 'note'), 'Device': ('#4A4F57', 'tablet'), 'Web': ('#2D6CDF', 'globe'),
    'Recent': ('#4A4F57', 'clock'),
}


def profile_icons_item(name, size):
    item = Item(name)
    from skinmodel import Slice
    audio = {'MP3', 'WAV', 'AAC', 'OGG', 'WMA', 'M4A'}
    for icon in STYLE['profile_icons']:
        colour, glyph = PROFILE_LOOK.get(icon, ('#4A4F57', None))
        if not glyph and size < 32:
            # Too small for a readable identifier: the kind of the format instead.
            glyph = 'note' if icon in audio else 'film'
        g = getattr(G, glyph) if glyph else None
        label = icon if not glyph else None
        item.slices.append(Slice(icon, profile_icon(icon, size, label, g, hex_color(colour))))
    return item


def format_picture(name):
    s = SZ['format_picture']
    base = name
    for prefix in ('MP4Video',):
        if name.startswith(prefix):
            base = 'MP4'
    key = {'WebM': 'WEBM', 'MPEG': 'MPG'}.get(base, base)
    colour, glyph = PROFILE_LOOK.get(key, ('#4A4F57', None))
    g = getattr(G, glyph) if glyph else None
    cv = profile_icon(name, s, None if g else key, g, hex_color(colour))
    if name.startswith('MP4Video'):
        tag = name[len('MP4Video'):].upper()
        tw = text_width(tag, 1)
        cv.fill(sd_rrect(s - tw - 10, s - 14, s - 3, s - 3, 2), C['window'])
        draw_text(cv, tag, s - tw - 6, s - 12, 1, WHITE)
    item = Item(name)
    item.add(Part(fill='center')).add(State(cv))
    return item


# --- the files -------------------------------------------------------------------------

DIALOG_FORMS = ['VideoEditForm', 'AudioEditForm', 'TransEditForm', 'ClipPropertyForm',
                'MediaPropertyForm', 'SaveProDialog', 'ProjectDialogForm', 'FrmAbout',
                'FrmCloseComputer', 'ConvertPresetForm', 'ConvertForm', 'ConvertCompleteForm',
                'FrmErrorInfo', 'SettingForm', 'UpdateMainForm']


def build_files():
    ps, pp = SZ['player_button'], SZ['play_button']
    tb = SZ['tool_button']
    files = {}
    files['Controls.xml'] = [
        form_item('SkinForm'),
        form_item('HintForm', caption=SZ['hint_caption_height']),
        form_item('ConvertSkinForm'),
        form_item('ConvertingSkinForm'),
        borderless_item('SplashSkinForm', 523, 298, splash_art),
        close_button_item('FrmCloseBtn'),
        secondary_button('Button'),
        ghost_button('ButtonWhite'),
        combo_item('ComboBox'),
        with_edit_colours(dropdown_item('ButtonEdit', glyph=G.ellipsis)),
        with_edit_colours(edit_item('Edit')),
        with_edit_colours(edit_item('TimeSpinEdit')),
        spin_button_item('TimeSpinEditUp', G.arrow_up),
        spin_button_item('TimeSpinEditDown', G.arrow_down),
        check_item('CheckBox'),
        scrollbar_item('ScrollBar'),
        sizegrip_item('SizeGrid'),
        page_groupbox_item('GroupBox'),
        progress_item('ProgressBar'),
        page_tabs_item('TabControl'),
        panel_item('Panel', C['panel'], C['separator']),
        clear_panel_item('pnlTransparent'),
        line_item('ImageLine', 1),
        line_item('imgSpaceLine', 2),
        trackbar_item('VideoTrackBar', SZ['video_track_height'], cuts=True),
        trackbar_item('AudioTrackBar', SZ['track_height'], cuts=False),
        sectionbar_item('SectionBar'),
        imageview_item('ImageView', C['cell_view']),
        glyph_picture('SImageSaveProj', 40, G.disk, C['accent'], (48, 48)),
        glyph_picture('HntImageinfo', 40, G.info, C['accent'], (48, 48)),
        picture_item('RegBan', 463, 80, banner_art, fill='stretch'),
        picture_item('cvtConvertEndImg', 52, 52,
                     lambda cv, w, h: G.success(cv, 2, 2, 48, C['success'], W)),
        tab_button('BtnDeviceUp', False), tab_button('BtnDeviceDown', True),
        tab_button('BtnVideoUp', False), tab_button('BtnVideoDown', True),
        tab_button('BtnYoutubeUp', False), tab_button('BtnYoutubeDown', True),
        skin_button('btnExpandFormat', G.arrow_down, (20, 20), 14),
        skin_button('BtnShrinkFormat', G.arrow_up, (20, 20), 14),
        primary_button('btnNext'),
    ]
    files['MainFrm.xml'] = [
        form_item('MainForm', body=C['window']),
        menu_panel_item('pnlMenu'),
        imageview_item('ImageViewTrans', C['cell_view']),
        head_item('TLHeadSkin'),
        ruler_item('TLRulerSkin'),
        tracks_item('TLTracksSkin'),
        accent_icon_button('pyBtnPlay', G.play, (pp, pp), 20),
        accent_icon_button('pyBtnPuase', G.pause, (pp, pp), 20),
        skin_button('pyBtnStop', G.stop, (ps, ps), 20),
        skin_button('pyBtnFullSreen', G.fullscreen, (ps, ps), 18),
        skin_button('BtnPlayVolume', G.volume, (ps, ps), 20),
        skin_button('BtnNoVolume', G.mute, (ps, ps), 20),
        skin_button('TLBtnSplit', G.split, (tb, tb), 18),
        skin_button('TLBtnEdit', G.edit, (tb, tb), 18),
        skin_button('TLBtnRemove', G.trash, (tb, tb), 18),
        skin_button('TLBtnDelSpace', G.close_gap, (tb, tb), 18),
        skin_button('TLBtnZoomOut', G.zoom_out, (tb, tb), 18),
        skin_button('TLBtnZoom', G.zoom_in, (tb, tb), 18),
        skin_button('btnUndoSkin', G.undo, (tb, tb), 18),
        skin_button('btnRedoSkin', G.redo, (tb, tb), 18),
        primary_button('BtnExportSkin'),
    ]
    files['MainForm.xml'] = [
        # Up is the tab of the page in front; Down the other one, which brings its page.
        tab_button('btnMediaUp', True),
        tab_button('btnMediaDown', False),
        tab_button('BtnTransitionsUp', True),
        tab_button('BtnTransitionsDown', False),
        primary_button('btnAddMedia'),
        secondary_button('btnTransApplyAll'),
        secondary_button('btnTransRandomAll'),
    ]
    files['EditForm.xml'] = [
        level_icon('edtBrightness_0', G.sun, False),
        level_icon('edtBrightness_100', G.sun_big, True),
        level_icon('edtContrast_0', G.contrast, False),
        level_icon('edtContrast_100', G.contrast_strong, True),
        drop_icon('edtSaturation_0', False),
        drop_icon('edtSaturation_100', True),
        edit_tool_button('edtBtnRatate90', G.rotate),
        edit_tool_button('edtBtnRotate_90', G.rotate_cw),
        edit_tool_button('edtHorzFlip', G.flip_h),
        edit_tool_button('edtVerFlip', G.flip_v),
        glyph_picture('sImageFadeIn', 20, G.fade_in, C['text2'], (24, 24)),
        glyph_picture('sImageFadeOut', 20, G.fade_out, C['text2'], (24, 24)),
        glyph_picture('sImageVol', 20, G.volume, C['text2'], (24, 24)),
        glyph_picture('ImgEdtTransTime', 40, G.stopwatch, C['text2'], (50, 53)),
    ]
    files['ProfileIcons.xml'] = [
        profile_icons_item('ProfileIcons', SZ['profile_icon']),
        profile_icons_item('ProfileMenuIcons', SZ['category_icon']),
    ]
    files['FormatImage.xml'] = [format_picture(n) for n in STYLE['format_pictures']]
    for form in DIALOG_FORMS:
        files[form + '.xml'] = [form_item(form)]
    files['ShowProgressForm.xml'] = [borderless_item('ShowProgressForm')]
    files['FrmSplash.xml'] = [borderless_item('FrmSplash', 523, 298, splash_art)]
    return files


def getting_started_art(cv, w, h):
    """The empty media page: a dashed drop frame holding the three kinds of media a user
    can bring, with an arrow up towards the add button."""
    frame = C['separator']
    x0, y0, x1, y1 = 10, 22, w - 10, h - 10
    dash = 10
    for x in range(x0 + 6, x1 - 6, dash * 2):
        cv.rect(x, y0, min(x + dash, x1 - 6), y0 + 2, frame)
        cv.rect(x, y1 - 2, min(x + dash, x1 - 6), y1, frame)
    for y in range(y0 + 6, y1 - 6, dash * 2):
        cv.rect(x0, y, x0 + 2, min(y + dash, y1 - 6), frame)
        cv.rect(x1 - 2, y, x1, min(y + dash, y1 - 6), frame)
    size = 64
    gap = 24
    left = (w - 3 * size - 2 * gap) // 2
    top = (y0 + y1) // 2 - size // 2
    for k, glyph in enumerate((G.film, G.note, G.picture)):
        cv.fill(sd_rrect(0, 0, size, size, 8), C['raised'], left + k * (size + gap), top)
        glyph(cv, left + k * (size + gap) + 8, top + 8, size - 16, C['text2'], 2.5)
    # the arrow to the add button at the page's top left
    cv.fill(sd_polygon([(24, 4), (36, 16), (28, 16), (28, 30), (20, 30), (20, 16), (12, 16)]),
            C['accent'])


def audio_art(cv, w, h):
    """Behind audio-only media: a large note on the player's dark field."""
    cv.rect(0, 0, w, h, C['input'])
    size = min(w, h) * 2 // 3
    cv.fill(sd_circle(size / 2, size / 2, size / 2), C['panel'], (w - size) // 2, (h - size) // 2)
    G.note(cv, (w - size) // 2 + size // 6, (h - size) // 2 + size // 6, size * 2 // 3,
           C['text2'], size / 18)


# Plain pictures the main window loads by file name from the skin folder.
LOOSE_PICTURES = {
    'GettingStart.png': (380, 230, getting_started_art),
    'AudioBG.png': (472, 250, audio_art),
}


def contact_sheet(folder, files, path):
    """All pictures of the skin on one dark page, for looking at them."""
    pics = []
    for name in sorted(files):
        for item in files[name]:
            png = os.path.join(folder, item.image_name())
            if item.image is not None and os.path.exists(png):
                pics.append(read_png_rgba(png))
    page_w = 1200
    x = y = 8
    row_h = 0
    placed = []
    for w, h, rows in pics:
        if x + w > page_w - 8:
            x = 8
            y += row_h + 8
            row_h = 0
        placed.append((x, y, w, h, rows))
        x += w + 8
        row_h = max(row_h, h)
    page_h = y + row_h + 8
    bg = hex_color(STYLE['palette']['panel'])
    out = [bytearray(bytes(bg[:3]) * page_w) for _ in range(page_h)]
    for px, py, w, h, rows in placed:
        for yy in range(h):
            src = rows[yy]
            dst = out[py + yy]
            for xx in range(w):
                r, g, b, a = src[xx * 4:xx * 4 + 4]
                o = (px + xx) * 3
                for k, v in enumerate((r, g, b)):
                    dst[o + k] = (v * a + dst[o + k] * (255 - a)) // 255
    rgba = [bytes(b for i in range(page_w) for b in (row[i * 3], row[i * 3 + 1], row[i * 3 + 2], 255))
            for row in out]
    write_png(path, page_w, page_h, rgba)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    sheet = None
    if '--sheet' in argv:
        sheet = argv[argv.index('--sheet') + 1]
    os.makedirs(out, exist_ok=True)
    files = build_files()
    for name, items in files.items():
        for item in items:
            if item.pack() is not None:
                item.image.save_png(os.path.join(out, item.image_name()))
        text = file_xml(items)
        with open(os.path.join(out, name), 'w', encoding='utf-8', newline='\r\n') as f:
            f.write(text)
    for name, (w, h, draw) in LOOSE_PICTURES.items():
        cv = Canvas(w, h)
        draw(cv, w, h)
        cv.save_png(os.path.join(out, name))
    if sheet:
        contact_sheet(out, files, sheet)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
