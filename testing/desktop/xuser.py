"""What a user does to the X display from outside the programs: drop files on a window by
the X drag-and-drop protocol (XDND, as a file manager does) and find top-level windows by
their title. Wine's X driver turns a drop on a window that accepts files into WM_DROPFILES."""
import sys
import time

try:
    from Xlib import X, Xatom, display, protocol
except ImportError:  # a private Python (pyenv) beside Debian's python3-xlib
    sys.path.append("/usr/lib/python3/dist-packages")
    from Xlib import X, Xatom, display, protocol

XDND_VERSION = 5


def _windows(d):
    """Every window below the root, depth first, with its absolute position."""
    out = []

    def walk(w, ox, oy):
        try:
            tree = w.query_tree()
        except Exception:  # noqa: BLE001 - a window gone meanwhile
            return
        for c in tree.children:
            try:
                g = c.get_geometry()
                attrs = c.get_attributes()
            except Exception:  # noqa: BLE001
                continue
            x, y = ox + g.x, oy + g.y
            out.append((c, x, y, g.width, g.height, attrs.map_state == X.IsViewable))
            walk(c, x, y)

    walk(d.screen().root, 0, 0)
    return out


def window_title(d, w):
    for atom in (d.intern_atom("_NET_WM_NAME"), Xatom.WM_NAME):
        try:
            p = w.get_full_property(atom, X.AnyPropertyType)
        except Exception:  # noqa: BLE001
            p = None
        if p and p.value:
            v = p.value
            return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)
    return ""


def aware_window_at(d, x, y):
    """The topmost viewable XdndAware window holding the screen point (x, y)."""
    aware = d.intern_atom("XdndAware")
    found = None
    for w, wx, wy, ww, wh, viewable in _windows(d):
        if not viewable or not (wx <= x < wx + ww and wy <= y < wy + wh):
            continue
        try:
            if w.get_full_property(aware, X.AnyPropertyType):
                found = w  # later in the walk is higher in the stack
        except Exception:  # noqa: BLE001
            pass
    return found


def _client_message(d, target, source, name, data):
    ev = protocol.event.ClientMessage(window=target, client_type=d.intern_atom(name),
                                      data=(32, (source.id, *data) + (0,) * (4 - len(data))))
    target.send_event(ev, event_mask=0)
    d.flush()


def drop_files(paths, x, y, timeout=20.0):
    """Drags the Unix files `paths` to the screen point (x, y) and drops them there, as a file
    manager does. Answers None when the target took the drop, else the reason."""
    d = display.Display()
    try:
        target = aware_window_at(d, x, y)
        if target is None:
            return "no window that takes drops at %d,%d" % (x, y)
        root = d.screen().root
        source = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, X.InputOutput,
                                    X.CopyFromParent, override_redirect=True)
        uri_list = d.intern_atom("text/uri-list")
        selection = d.intern_atom("XdndSelection")
        source.set_selection_owner(selection, X.CurrentTime)
        from urllib.parse import quote
        payload = "".join("file://" + quote(p) + "\r\n" for p in paths).encode()
        _client_message(d, target, source, "XdndEnter", [XDND_VERSION << 24, uri_list, 0, 0])
        _client_message(d, target, source, "XdndPosition",
                        [0, (x << 16) | y, X.CurrentTime, d.intern_atom("XdndActionCopy")])
        deadline = time.time() + timeout
        status = None
        dropped = False
        while time.time() < deadline:
            if not d.pending_events():
                time.sleep(0.01)
                continue
            ev = d.next_event()
            if ev.type == X.SelectionRequest:
                prop = ev.property or ev.target
                ev.requestor.change_property(prop, ev.target, 8, payload)
                reply = protocol.event.SelectionNotify(time=ev.time, requestor=ev.requestor,
                                                       selection=ev.selection, target=ev.target,
                                                       property=prop)
                ev.requestor.send_event(reply, event_mask=0)
                d.flush()
            elif ev.type == X.ClientMessage:
                name = d.get_atom_name(ev.client_type)
                if name == "XdndStatus" and not dropped:
                    status = ev.data[1][1] & 1
                    if not status:
                        return "the window refused the files at %d,%d" % (x, y)
                    _client_message(d, target, source, "XdndDrop", [0, X.CurrentTime])
                    dropped = True
                elif name == "XdndFinished":
                    return None
        return "no answer from the window (status %s, dropped %s)" % (status, dropped)
    finally:
        d.close()


if __name__ == "__main__":
    # xuser.py drop X Y FILE...   |   xuser.py list
    if sys.argv[1] == "drop":
        why = drop_files(sys.argv[4:], int(sys.argv[2]), int(sys.argv[3]))
        print(why or "dropped")
        sys.exit(1 if why else 0)
    d = display.Display()
    for w, x, y, ww, wh, v in _windows(d):
        if v:
            print(hex(w.id), x, y, ww, wh, repr(window_title(d, w)))
