"""Items, parts and states of the skin files as the generator builds them, with their
packing into one image per item and their XML text."""

from xml.sax.saxutils import quoteattr, escape

from raster import Canvas


def tcolor(color):
    """A colour as the skin files write it: $00BBGGRR."""
    r, g, b = color[0], color[1], color[2]
    return '$00%02X%02X%02X' % (b, g, r)


class Margins:
    def __init__(self, left=0, top=0, right=0, bottom=0, scale=None, tag='Margins'):
        self.values = (left, top, right, bottom)
        self.scale = scale
        self.tag = tag

    def xml(self, indent):
        l, t, r, b = self.values
        attrs = 'Left="%d" Top="%d" Right="%d" Bottom="%d"' % (l, t, r, b)
        if self.scale is not None:
            attrs += ' Scale="%s"' % ('True' if self.scale else 'False')
        return '%s<%s %s />' % (indent, self.tag, attrs)


class State:
    """One state: a picture (canvas) or a shape kind, with its leaf elements."""

    def __init__(self, canvas=None, kind=None, margins=None, dest_margins=None, spaces=None,
                 font_color=None, font_style=None, brush=None, pen=None, color=None,
                 alignment=None, frames=None):
        self.canvas = canvas
        self.kind = kind
        self.margins = margins
        self.dest_margins = dest_margins
        self.spaces = spaces
        self.font_color = font_color
        self.font_style = font_style
        self.brush = brush
        self.pen = pen
        self.color = color
        self.alignment = alignment
        self.frames = frames
        self.rect = None

    def xml(self, indent):
        attrs = []
        if self.kind:
            attrs.append('type="%s"' % self.kind)
        if self.rect:
            x, y, w, h = self.rect
            attrs.append('Left="%d" Top="%d" Width="%d" Height="%d"' % (x, y, w, h))
        children = []
        sub = indent + '  '
        if self.margins:
            children.append(Margins(*self.margins).xml(sub))
            if self.dest_margins:
                children.append(Margins(*self.dest_margins).xml(sub))
        if self.spaces:
            children.append(Margins(*self.spaces, tag='Spaces').xml(sub))
        if self.color is not None:
            children.append('%s<Color>%s</Color>' % (sub, tcolor(self.color)))
        if self.alignment is not None:
            children.append('%s<Alignment>%d</Alignment>' % (sub, self.alignment))
        if self.font_color is not None or self.font_style:
            fa = []
            if self.font_color is not None:
                fa.append('Color="%s"' % tcolor(self.font_color))
            if self.font_style:
                fa.append('Style="%s"' % self.font_style)
            children.append('%s<Font %s />' % (sub, ' '.join(fa)))
        if self.pen:
            children.append('%s<Pen Color="%s" Width="%d" />' % (sub, tcolor(self.pen[0]), self.pen[1]))
        if self.brush is not None:
            children.append('%s<Brush Color="%s" />' % (sub, tcolor(self.brush)))
        if self.frames:
            children.append('%s<Frame %s />' % (sub, ' '.join('%s="True"' % f for f in self.frames)))
        head = '%s<State%s' % (indent, (' ' + ' '.join(attrs)) if attrs else '')
        if not children:
            return head + ' />'
        return head + '>\n' + '\n'.join(children) + '\n%s</State>' % indent


class Part:
    def __init__(self, pid=None, name=None, fill=None, alpha=True, pos=None, margins=None,
                 shape=None, keeping=None, states=None, graphic=None, font_color=None):
        self.pid = pid
        self.font_color = font_color
        self.name = name
        self.fill = fill
        self.alpha = alpha
        self.pos = pos or {}
        self.margins = margins
        self.shape = shape
        self.keeping = keeping
        self.states = states or []
        self.graphic = graphic

    def add(self, state):
        self.states.append(state)
        return state

    def xml(self, indent):
        attrs = []
        if self.pid is not None:
            attrs.append('id="%d"' % self.pid)
        if self.name:
            attrs.append('Name=%s' % quoteattr(self.name))
        if self.fill:
            attrs.append('FillMode="%s"' % self.fill)
        if self.alpha and any(s.canvas is not None for s in self.states):
            attrs.append('TransparentMode="Alpha"')
        if self.keeping:
            attrs.append('KeepingSize="%s"' % self.keeping)
        for key in ('RelPos', 'X', 'Y', 'X2', 'Y2', 'Width', 'Height'):
            if key in self.pos:
                attrs.append('%s="%d"' % (key, self.pos[key]))
        sub = indent + '  '
        children = []
        if self.graphic:
            children.append('%s<Graphic Name=%s Type="png" />' % (sub, quoteattr(self.graphic)))
        if self.margins:
            children.append(Margins(*self.margins).xml(sub))
        if self.shape:
            children.append('%s<Shape type="%s" />' % (sub, self.shape))
        if self.font_color is not None:
            # the control's own font colour, applied with the part
            children.append('%s<Font Color="%s" />' % (sub, tcolor(self.font_color)))
        children += [s.xml(sub) for s in self.states]
        head = '%s<Part%s' % (indent, (' ' + ' '.join(attrs)) if attrs else '')
        if not children:
            return head + ' />'
        return head + '>\n' + '\n'.join(children) + '\n%s</Part>' % indent


class Slice:
    def __init__(self, sid, canvas):
        self.sid = sid
        self.canvas = canvas
        self.rect = None

    def xml(self, indent):
        x, y, w, h = self.rect
        return '%s<Slice Id=%s Left="%d" Top="%d" Width="%d" Height="%d" />' % (
            indent, quoteattr(self.sid), x, y, w, h)


class Item:
    def __init__(self, name, parts=None, slices=None):
        self.name = name
        self.parts = parts or []
        self.slices = slices or []
        self.image = None

    def add(self, part):
        self.parts.append(part)
        return part

    def pack(self, gap=1):
        """Lays every picture of the item out in one sheet: one row per part (slices
        after), states side by side, a transparent gap between them so that sliced
        stretching never samples a neighbour."""
        rows = [[s for s in p.states if s.canvas is not None] for p in self.parts]
        line = []
        for sl in self.slices:
            if line and sum(x.canvas.width + gap for x in line) + sl.canvas.width > 512:
                rows.append(line)
                line = []
            line.append(sl)
        rows.append(line)
        width = height = 0
        y = 0
        placed = []
        for row in rows:
            if not row:
                continue
            x = 0
            rh = 0
            for s in row:
                placed.append((s, x, y))
                x += s.canvas.width + gap
                rh = max(rh, s.canvas.height)
            width = max(width, x - gap)
            y += rh + gap
        height = y - gap if placed else 0
        if not placed:
            return None
        sheet = Canvas(width, height)
        for s, x, y in placed:
            sheet.blit(s.canvas, x, y)
            s.rect = (x, y, s.canvas.width, s.canvas.height)
        self.image = sheet
        return sheet

    def image_name(self):
        return self.name + '.png'

    def xml(self, indent='  '):
        sub = indent + '  '
        out = ['%s<Item name=%s>' % (indent, quoteattr(self.name))]
        if self.image is not None:
            out.append('%s<Graphic Name=%s Type="png" />' % (sub, quoteattr(self.image_name())))
        out += [p.xml(sub) for p in self.parts]
        out += [s.xml(sub) for s in self.slices]
        out.append('%s</Item>' % indent)
        return '\n'.join(out)


def file_xml(items):
    body = '\n'.join(item.xml() for item in items)
    return '<?xml version="1.0" encoding="utf-8"?>\n<Skin>\n%s\n</Skin>\n' % body
