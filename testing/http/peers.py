"""Scripted network peers for the network client's tests, all on 127.0.0.1.

HTTP and HTTPS servers (good, expired, untrusted and wrong-host certificates) with scripted
answers, an HTTP CONNECT proxy with Basic authorisation, two SOCKS5 proxies (one accepts
"no authentication", one insists on user name and password), a port that never completes a
connect and a port where nothing listens. Every peer runs in a daemon thread; nothing here
talks to any address but 127.0.0.1.

Routes (query arguments in brackets):
  /echo                  the request head and body as the response body
  /conn                  "conn=<connection number>;req=<request number on it>"
  /len[n]                n bytes of a fixed pattern with Content-Length
  /nolen[n]              n bytes without Content-Length, then the connection closes
  /chunked[trailer]      "1a;ext=1" chunk of 26 bytes, then the last chunk (and a trailer)
  /chunked-late          chunks whose CR LF after the data arrives late, in separate writes
  /chunked-many[n,size]  n chunks of size bytes
  /gzip[fname,bad]       gzip body (FNAME set; bad=crc|len|data corrupts it)
  /deflate[raw]          zlib-wrapped deflate body (raw=1: no zlib header)
  /redirect[n]           302 to /redirect?n=n-1 until n is 0, then "arrived"
  /redirect-to[to]       302 to the given Location
  /loop                  302 to itself
  /setcookie[c...]       one Set-Cookie header per c argument
  /slow[delay]           waits delay seconds before answering
  /slowbody[delay]       sends the head, waits, then the body
  /hang[delay,tag]       reads the request and answers nothing for delay seconds (max 30)
  /hanging[tag]          how many /hang requests with that tag are being held now (a line)
  /cut                   Content-Length 1000, 100 bytes, then the connection closes
  /ka-drop               announces keep-alive, then closes the connection
  /lastmod               Last-Modified; 304 when If-Modified-Since is sent
  /always304             304 to everything
  /status[code]          an empty answer with that status
  /split                 raw "first line\r", a pause, then "\nrest" (no HTTP head)
  /xml, /notxml          an XML document, a text that is not XML
  /connxml               <c conn="connection number" req="request number on it"/>
  /big[n]                n bytes as fast as the socket takes them
  /liveupdate[version,case]  an update answer; newest version 2.0.0.0, offered with an
                         installer on this server when "version" is older; case picks a
                         broken or hostile answer (see _update_answer)
  /installer/<name>[n,hang]  n bytes of the pattern as an installer file (hang: no
                         answer for that many seconds)
  /signed/<variant>/<name>  the test installer of that variant (installers.py: good,
                         other, tampered, unsigned), when the runner made them
  /categories[kind,delay]  a video-site category document (kind: full, nolabel, none,
                         empty, malformed, huge), after delay seconds
"""
import base64
import gzip
import io
import os
import select
import socket
import ssl
import struct
import threading
import time
import urllib.parse
import zlib

HOST = "127.0.0.1"
PROXY_USER = "proxyuser"
PROXY_PASS = "s3cret:pass"
SOCKS_USER = "socksuser"
SOCKS_PASS = "sockspass"
TEXT = b"The quick brown fox jumps over the lazy dog. " * 40
XML = b'<?xml version="1.0" encoding="UTF-8"?><update version="2.0"><item name="a">x</item></update>'
LASTMOD = "Sun, 06 Nov 1994 08:49:37 GMT"

_pattern = bytes(i % 251 for i in range(1 << 20))
_conn_counter = [0]
_conn_lock = threading.Lock()
_hanging = {}  # /hang requests being held now, by their tag
SIGNED_INSTALLERS = {}  # variant -> file, set by the runner before the peers start


def _listen(port=0, backlog=64):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((HOST, port))
    s.listen(backlog)
    return s


def _serve(listener, handler):
    def loop():
        while True:
            try:
                c, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=_guard, args=(handler, c), daemon=True).start()
    threading.Thread(target=loop, daemon=True).start()


def _guard(handler, c):
    try:
        handler(c)
    except (OSError, ssl.SSLError, ValueError):
        pass
    finally:
        try:
            c.close()
        except OSError:
            pass


class Reader:
    """Buffered reads of heads and bodies from one socket."""

    def __init__(self, sock):
        self.sock = sock
        self.buf = b""

    def head(self):
        while b"\r\n\r\n" not in self.buf:
            d = self.sock.recv(65536)
            if not d:
                return None
            self.buf += d
            if len(self.buf) > 1 << 20:
                return None
        h, self.buf = self.buf.split(b"\r\n\r\n", 1)
        return h

    def exact(self, n):
        while len(self.buf) < n:
            d = self.sock.recv(65536)
            if not d:
                break
            self.buf += d
        out, self.buf = self.buf[:n], self.buf[n:]
        return out


def _parse(head):
    lines = head.split(b"\r\n")
    method, target, _ = lines[0].decode("latin-1").split(" ", 2)
    headers = {}
    for l in lines[1:]:
        k, _, v = l.decode("latin-1").partition(":")
        headers.setdefault(k.strip().lower(), []).append(v.strip())
    u = urllib.parse.urlsplit(target)
    return method, u.path, urllib.parse.parse_qs(u.query, keep_blank_values=True), headers


def _resp(status, body=b"", headers=(), keep=False, ka_timeout=5, length=True):
    reason = {200: "OK", 206: "Partial Content", 302: "Found", 304: "Not Modified",
              404: "Not Found", 407: "Proxy Authentication Required"}.get(status, "Status")
    out = ["HTTP/1.1 %d %s" % (status, reason)]
    out += list(headers)
    if length:
        out.append("Content-Length: %d" % len(body))
    if keep:
        out.append("Connection: Keep-Alive")
        out.append("Keep-Alive: timeout=%d, max=100" % ka_timeout)
    else:
        out.append("Connection: close")
    return ("\r\n".join(out) + "\r\n\r\n").encode("latin-1") + body


def _gzip_body(fname, bad):
    raw = TEXT
    buf = io.BytesIO()
    with gzip.GzipFile(filename="payload.txt" if fname else "", mode="wb", fileobj=buf,
                       mtime=0) as g:
        g.write(raw)
    data = bytearray(buf.getvalue())
    if bad == "crc":
        data[-8] ^= 0xFF
    elif bad == "len":
        data[-1] ^= 0x01
    elif bad == "data":
        # Corrupt the first deflate block header (stored/fixed/dynamic bits) beyond repair.
        start = 10 + (len(b"payload.txt") + 1 if fname else 0)
        data[start] = 0xFF
        data[start + 1] = 0xFF
    return bytes(data)


UPDATE_NEWEST = (2, 0, 0, 0)


def _version(text):
    try:
        parts = [int(x) for x in text.split(".")]
    except ValueError:
        return None
    return tuple(parts + [0] * (4 - len(parts)))


def _update_answer(port, version, case):
    """The live-update server's answer for a program at version; case scripts faults."""
    base = "http://127.0.0.1:%d" % port
    exe = base + "/installer/Setup_2.0.exe?n=20000"
    buy = ""
    versions = [("2.0.0.0", "Faster export\r\nA new <b>look</b> & feel\r\n\r\nFixes"),
                ("1.5.0.0", "Crop overlay")]
    if case == "script":
        versions = [("2.0.0.0", "<script>alert(1)</script>\r\nOk")]
    elif case == "badversion":
        versions = [("two point oh", "Unparsable"), ("1.9.0.0", "Numeric")]
    elif case == "otherhost":
        exe = "http://updates.example.invalid/Setup.exe"
    elif case == "scheme":
        exe = "file://127.0.0.1/C:/windows/Setup.exe"
    elif case == "dotname":
        exe = base + "/installer/.."
    elif case == "traversal":
        exe = base + "/installer/..%5c..%5cSetup.exe\\..\\x"
    elif case == "cut":
        exe = base + "/cut"
    elif case == "redirect":
        exe = base + "/redirect-to?to=/installer/Setup.exe%3Fn%3D3000"
    elif case.startswith("signed-"):
        exe = base + "/signed/%s/ReelwrightSetup.exe" % case[len("signed-"):]
    elif case == "stall":
        exe = base + "/installer/Setup_2.0.exe?n=20000&hang=25"
    elif case == "buy":
        exe, buy = "", base + "/shop?item=2&from=<app>"
    elif case == "jsbuy":
        exe, buy = "", "javascript:alert(1)"
    newer = (_version(version) or (0,)) < UPDATE_NEWEST
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           "<LiveUpdate>" if case != "wrongroot" else "<html><body>"]
    if newer and exe:
        out.append("<ExeUrl>%s</ExeUrl>" % exe.replace("&", "&amp;"))
    if buy:
        out.append("<BuyUrl>%s</BuyUrl>" % buy.replace("&", "&amp;").replace("<", "&lt;"))
    items = "".join("<Item><Version>%s</Version><Text>%s</Text></Item>" %
                    (v, t.replace("&", "&amp;").replace("<", "&lt;")) for v, t in versions)
    if case == "nowhatnews":
        pass
    elif case == "buy" or case == "jsbuy":
        out.append("<WhatNews/><BuyWhatNews>%s</BuyWhatNews>" % items)
    elif newer:
        out.append("<WhatNews>%s</WhatNews>" % items)
    else:
        out.append("<WhatNews></WhatNews><BuyWhatNews/>")
    out.append("</LiveUpdate>" if case != "wrongroot" else "</body></html>")
    return "\n".join(out).encode("utf-8")


CATEGORY_HEAD = (b"<?xml version='1.0' encoding='UTF-8'?>\n<app:categories "
                 b"xmlns:app='http://www.w3.org/2007/app' xmlns:atom='http://www.w3.org/2005/Atom' "
                 b"xmlns:yt='http://schemas.videosite.example/2007' fixed='yes' "
                 b"scheme='http://schemas.videosite.example/2007/categories.cat'>\n")


def _category(term, label, regions):
    out = b"<atom:category term='" + term + b"'"
    if label is not None:
        out += b" label='" + label + b"'"
    out += b" xml:lang='en-US'><yt:assignable/>"
    if regions:
        out += b"<yt:browsable regions='" + regions + b"'/>"
    else:
        out += b"<yt:deprecated/>"
    return out + b"</atom:category>\n"


def _categories(kind):
    if kind == "empty":
        return b""
    if kind == "malformed":
        return (CATEGORY_HEAD + b"<atom:category term='Film' label='Film' regions='AU'>"
                b"<yt:browsable regions='AU'/>\x00\xff\xfe<atom:category term='X' label='")
    if kind == "huge":
        return CATEGORY_HEAD + _category(b"Film", b"Film", b"AU") * 60000
    labelled = kind != "nolabel"
    rows = [(b"Film", b"Film &amp; Animation", b"AU BR CA"),
            (b"Autos", b"Autos &amp; Vehicles", b"AU BR"),
            (b"Movies", b"Movies", b""),
            (b"Music", b"Music &lt;live&gt;", b"AU")]
    if kind == "none":
        rows = [(t, l, b"") for t, l, _ in rows]
    body = b"".join(_category(t, l if labelled or t == b"Autos" else None, r) for t, l, r in rows)
    return CATEGORY_HEAD + body + b"</app:categories>\n"


def http_handler(c):
    with _conn_lock:
        _conn_counter[0] += 1
        conn_id = _conn_counter[0]
    c.settimeout(40)
    r = Reader(c)
    nreq = 0
    while True:
        head = r.head()
        if head is None:
            return
        nreq += 1
        method, path, q, h = _parse(head)
        body = r.exact(int(h.get("content-length", ["0"])[0] or 0))
        keep = "keep-alive" in (x.lower() for x in h.get("connection", []))
        arg = lambda k, d=None: q.get(k, [d])[0]

        if path == "/echo":
            c.sendall(_resp(200, head + b"\r\n\r\n" + body, keep=keep,
                            ka_timeout=int(arg("ka", "5"))))
        elif path == "/conn":
            c.sendall(_resp(200, b"conn=%d;req=%d" % (conn_id, nreq), keep=keep))
        elif path == "/len":
            n = int(arg("n", "1000"))
            c.sendall(_resp(200, _pattern[:n] * 1, keep=keep))
        elif path == "/nolen":
            n = int(arg("n", "1000"))
            c.sendall(_resp(200, _pattern[:n], keep=False, length=False))
            return
        elif path == "/chunked":
            data = b"abcdefghijklmnopqrstuvwxyz"
            tail = b"0\r\nX-Trailer: yes\r\nX-Other: 2\r\n\r\n" if arg("trailer") else b"0\r\n\r\n"
            c.sendall(_resp(200, b"", ["Transfer-Encoding: chunked"], keep=keep, length=False) +
                      b"1a;ext=1\r\n" + data + b"\r\n" + tail)
        elif path == "/chunked-late":
            c.sendall(_resp(200, b"", ["Transfer-Encoding: chunked"], keep=keep, length=False))
            for part in (b"5\r\nhello", b"\r\n6\r\n world", b"\r\n0\r\n\r\n"):
                c.sendall(part)
                time.sleep(0.3)
        elif path == "/chunked-many":
            n, size = int(arg("n", "100")), int(arg("size", "1000"))
            out = [_resp(200, b"", ["Transfer-Encoding: chunked"], keep=keep, length=False)]
            for i in range(n):
                out.append(b"%x\r\n" % size + _pattern[i:i + size] + b"\r\n")
            out.append(b"0\r\n\r\n")
            c.sendall(b"".join(out))
        elif path == "/gzip":
            c.sendall(_resp(200, _gzip_body(arg("fname"), arg("bad")),
                            ["Content-Encoding: gzip"], keep=keep))
        elif path == "/deflate":
            data = zlib.compress(TEXT)
            if arg("raw"):
                co = zlib.compressobj(wbits=-15)
                data = co.compress(TEXT) + co.flush()
            if arg("bad"):
                data = data[:2] + b"\xff\xff" + data[4:]
            c.sendall(_resp(200, data, ["Content-Encoding: deflate"], keep=keep))
        elif path == "/redirect":
            n = int(arg("n", "1"))
            if n > 0:
                c.sendall(_resp(302, b"", ["Location: /redirect?n=%d" % (n - 1)], keep=keep))
            else:
                c.sendall(_resp(200, b"arrived", keep=keep))
        elif path == "/redirect-to":
            c.sendall(_resp(302, b"", ["Location: " + arg("to", "/echo")], keep=keep))
        elif path == "/loop":
            c.sendall(_resp(302, b"", ["Location: /loop"], keep=keep))
        elif path == "/setcookie":
            c.sendall(_resp(200, b"ok", ["Set-Cookie: " + v for v in q.get("c", [])], keep=keep))
        elif path == "/slow":
            time.sleep(min(float(arg("delay", "1")), 30))
            c.sendall(_resp(200, b"late", keep=keep))
        elif path == "/slowbody":
            c.sendall(_resp(200, b"", ["Content-Length: 4"], keep=keep, length=False))
            time.sleep(min(float(arg("delay", "1")), 30))
            c.sendall(b"body")
        elif path == "/hang":
            tag = arg("tag", "")
            with _conn_lock:
                _hanging[tag] = _hanging.get(tag, 0) + 1
            try:
                time.sleep(min(float(arg("delay", "25")), 30))
            finally:
                with _conn_lock:
                    _hanging[tag] -= 1
            return
        elif path == "/hanging":
            with _conn_lock:
                n = _hanging.get(arg("tag", ""), 0)
            c.sendall(_resp(200, b"%d\r\n" % n, keep=keep))
        elif path == "/cut":
            c.sendall(_resp(200, b"", ["Content-Length: 1000"], keep=keep, length=False) +
                      _pattern[:100])
            return
        elif path == "/ka-drop":
            c.sendall(_resp(200, b"conn=%d" % conn_id, keep=True))
            time.sleep(0.2)
            return
        elif path == "/lastmod":
            if "if-modified-since" in h:
                c.sendall(_resp(304, b"", ["Last-Modified: " + LASTMOD], keep=keep, length=False))
            else:
                c.sendall(_resp(200, TEXT, ["Last-Modified: " + LASTMOD], keep=keep))
        elif path == "/always304":
            c.sendall(_resp(304, b"", keep=keep, length=False))
        elif path == "/status":
            c.sendall(_resp(int(arg("code", "404")), b"", keep=keep))
        elif path == "/split":
            # Raw bytes, no HTTP head: a line whose CR and LF arrive apart.
            c.sendall(b"first line\r")
            time.sleep(0.3)
            c.sendall(b"\nrest")
            time.sleep(1)
            return
        elif path == "/connxml":
            c.sendall(_resp(200, b'<?xml version="1.0"?><c conn="%d" req="%d"/>' % (conn_id, nreq),
                            ["Content-Type: text/xml"], keep=keep))
        elif path == "/liveupdate":
            c.sendall(_resp(200, _update_answer(c.getsockname()[1], arg("version", ""),
                                                arg("case", "")),
                            ["Content-Type: text/xml"], keep=keep))
        elif path.startswith("/installer/"):
            if arg("hang"):
                time.sleep(min(float(arg("hang")), 30))
                return
            n = min(int(arg("n", "10000")), len(_pattern))
            c.sendall(_resp(200, _pattern[:n], ["Content-Type: application/octet-stream"],
                            keep=keep))
        elif path.startswith("/signed/"):
            variant = path.split("/")[2]
            if variant not in SIGNED_INSTALLERS:
                c.sendall(_resp(404, b"no such installer", keep=keep))
            else:
                with open(SIGNED_INSTALLERS[variant], "rb") as f:
                    c.sendall(_resp(200, f.read(), ["Content-Type: application/octet-stream"],
                                    keep=keep))
        elif path == "/categories":
            time.sleep(min(float(arg("delay", "0")), 30))
            c.sendall(_resp(200, _categories(arg("kind", "full")), keep=keep))
        elif path == "/xml":
            c.sendall(_resp(200, XML, ["Content-Type: text/xml"], keep=keep))
        elif path == "/notxml":
            c.sendall(_resp(200, b"this is not xml at all", keep=keep))
        elif path == "/big":
            n = int(arg("n", str(1 << 20)))
            c.sendall(_resp(200, b"", ["Content-Length: %d" % n], keep=keep, length=False))
            mv = memoryview(_pattern)
            while n > 0:
                k = min(n, len(_pattern))
                c.sendall(mv[:k])
                n -= k
        else:
            c.sendall(_resp(404, b"no such route", keep=keep))
        if not keep:
            return


def tls_handler(context):
    def handle(c):
        c.settimeout(40)
        try:
            s = context.wrap_socket(c, server_side=True)
        except (ssl.SSLError, OSError):
            return
        http_handler(s)
    return handle


def _relay(a, b, limit=120):
    end = time.time() + limit
    socks = [a, b]
    while time.time() < end:
        r, _, _ = select.select(socks, [], [], 1.0)
        for s in r:
            try:
                d = s.recv(65536)
            except OSError:
                return
            if not d:
                return
            (b if s is a else a).sendall(d)


def connect_proxy_handler(c):
    c.settimeout(30)
    r = Reader(c)
    head = r.head()
    if head is None:
        return
    lines = head.decode("latin-1").split("\r\n")
    parts = lines[0].split(" ")
    auth = [l.split(":", 1)[1].strip() for l in lines[1:]
            if l.lower().startswith("proxy-authorization:")]
    want = "Basic " + base64.b64encode((PROXY_USER + ":" + PROXY_PASS).encode()).decode()
    if parts[0] != "CONNECT" or auth != [want]:
        c.sendall(b"HTTP/1.0 407 Proxy Authentication Required\r\n"
                  b"Proxy-Authenticate: Basic realm=\"test\"\r\n\r\n")
        return
    host, _, port = parts[1].rpartition(":")
    if host not in ("127.0.0.1", "localhost"):
        c.sendall(b"HTTP/1.0 403 Forbidden\r\n\r\n")
        return
    up = socket.create_connection((HOST, int(port)), timeout=10)
    up.settimeout(None)
    c.settimeout(None)
    c.sendall(b"HTTP/1.0 200 Connection established\r\nProxy-agent: rw-test\r\n\r\n" + r.buf)
    try:
        _relay(c, up)
    finally:
        up.close()


def _exact(c, n):
    out = b""
    while len(out) < n:
        d = c.recv(n - len(out))
        if not d:
            raise OSError("short")
        out += d
    return out


def socks_handler(require_auth):
    def handle(c):
        c.settimeout(20)
        ver, nmethods = _exact(c, 2)
        methods = _exact(c, nmethods)
        if ver != 5:
            return
        if 2 in methods:
            c.sendall(b"\x05\x02")
            _exact(c, 1)
            user = _exact(c, _exact(c, 1)[0]).decode("latin-1")
            pw = _exact(c, _exact(c, 1)[0]).decode("latin-1")
            if (user, pw) != (SOCKS_USER, SOCKS_PASS):
                c.sendall(b"\x01\x01")
                return
            c.sendall(b"\x01\x00")
        elif 0 in methods and not require_auth:
            c.sendall(b"\x05\x00")
        else:
            c.sendall(b"\x05\xff")
            return
        ver, cmd, _, atyp = _exact(c, 4)
        if atyp != 3:
            c.sendall(b"\x05\x08\x00\x01" + b"\x00" * 6)
            return
        host = _exact(c, _exact(c, 1)[0]).decode("latin-1")
        port = struct.unpack(">H", _exact(c, 2))[0]
        # Scripted replies: the byte "Z" after the reply must stay in the connection.
        if host == "atyp1.test":
            c.sendall(b"\x05\x00\x00\x01" + bytes([127, 0, 0, 1]) + b"\x1f\x90" + b"Z")
        elif host == "atyp3.test":
            c.sendall(b"\x05\x00\x00\x03\x09" + b"localhost" + b"\x1f\x90" + b"Z")
        elif host == "atyp4.test":
            c.sendall(b"\x05\x00\x00\x04" + b"\x00" * 15 + b"\x01" + b"\x1f\x90" + b"Z")
        elif host.startswith("fail") and host.endswith(".test"):
            c.sendall(bytes([5, int(host[4:-5]), 0, 1, 0, 0, 0, 0, 0, 0]))
            return
        elif host in ("127.0.0.1", "localhost"):
            try:
                up = socket.create_connection((HOST, port), timeout=10)
            except OSError:
                c.sendall(b"\x05\x05\x00\x01" + b"\x00" * 6)
                return
            c.sendall(b"\x05\x00\x00\x01" + bytes([127, 0, 0, 1]) + struct.pack(">H", port))
            up.settimeout(None)
            c.settimeout(None)
            try:
                _relay(c, up)
            finally:
                up.close()
            return
        else:
            c.sendall(b"\x05\x02\x00\x01" + b"\x00" * 6)
            return
        time.sleep(2)
    return handle


def _tls_context(bundle, which):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(bundle[which]["pem"], bundle[which]["key"])
    return ctx


def start_all(bundle):
    """Starts every peer with the certificates of testing/tls/mkcerts.make_bundle; answers
    the environment that names their ports."""
    env = {}

    def add(name, handler):
        s = _listen()
        _serve(s, handler)
        env[name] = str(s.getsockname()[1])

    add("RW_HTTP_PORT", http_handler)
    add("RW_HTTP2_PORT", http_handler)
    # Eleven more plain servers, for as many distinct host and port pairs (RW_HTTP_MANY_PORTS).
    many = []
    for _ in range(11):
        s = _listen()
        _serve(s, http_handler)
        many.append(str(s.getsockname()[1]))
    env["RW_HTTP_MANY_PORTS"] = ",".join(many)
    for name, which in (("RW_HTTPS_PORT", "server"), ("RW_HTTPS_EXPIRED_PORT", "expired"),
                        ("RW_HTTPS_UNTRUSTED_PORT", "untrusted"),
                        ("RW_HTTPS_WRONGHOST_PORT", "wronghost")):
        add(name, tls_handler(_tls_context(bundle, which)))
    add("RW_PROXY_PORT", connect_proxy_handler)
    add("RW_SOCKS_PORT", socks_handler(False))
    add("RW_SOCKS_AUTH_PORT", socks_handler(True))

    # A listener whose queue is full: connects to it never complete.
    hole = _listen(backlog=0)
    _blackhole_fill = []
    for _ in range(4):
        f = socket.socket()
        f.setblocking(False)
        try:
            f.connect(hole.getsockname())
        except BlockingIOError:
            pass
        _blackhole_fill.append(f)
    start_all.keep = (hole, _blackhole_fill)
    env["RW_BLACKHOLE_PORT"] = str(hole.getsockname()[1])

    # A port where nothing listens: connects are refused.
    s = _listen()
    env["RW_CLOSED_PORT"] = str(s.getsockname()[1])
    s.close()

    env.update({"RW_PROXY_USER": PROXY_USER, "RW_PROXY_PASS": PROXY_PASS,
                "RW_SOCKS_USER": SOCKS_USER, "RW_SOCKS_PASS": SOCKS_PASS})
    return env
