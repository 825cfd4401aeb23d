#!/usr/bin/env python3
"""Local peer of the video-sharing site, for the upload library's tests.

Listens on 127.0.0.1 only:
  tls    HTTPS: sign-in, upload sessions, range queries and chunked PUTs
  http   plain HTTP: upload sessions and PUTs (sign-in is refused here)
  ctrl   plain HTTP control channel for the test: reset/configure, request log
  expired, wronghost, untrusted   HTTPS with certificates clients must refuse
On start it prints one JSON line with the ports, then serves until its
lifetime ends (it always stops by itself).

Protocol:
  POST /youtube/accounts/ClientLogin (form Email, Passwd, service=youtube,
       source) -> 200 "SID=..\\nLSID=..\\nAuth=<token>\\nYouTubeUser=<name>\\n"
       or 403 "Error=BadAuthentication".
  POST /resumable/feeds/api/users/default/uploads with Authorization
       "GoogleLogin auth=<token>", "GData-Version: 2", "X-GData-Key: key=<key>",
       an Atom entry and a Slug -> 200 with Location of a new upload session.
  PUT <session> "Content-Range: bytes */*" -> 308 (+ "Range: bytes=0-<last>"
       when bytes are held) or 201 with the video entry when complete.
  PUT <session> body [+ "Content-Range: bytes <first>-<last>/<total>"] ->
       stores the bytes at <first>; 201 with the video entry (player link)
       once the whole file is held.

Control (ctrl port):
  POST /control/reset  JSON {"accounts": {email: {"password", "user"}},
       "dev_key": str, "strict_host": bool, "final_body_length": int,
       "faults": [rule...]} -> clears sessions, tokens and the log; requests
       that arrived before it (a stall still running) are no longer logged.
  GET /control/log       one line per request: tab-separated key=hex(value)
  GET /control/sessions  one line per session, same form
  GET /ca.crl            the test authority's CRL (the certificates name it)
A fault rule: {"op": "login"|"session"|"range"|"put", "action": ..., "times": n
(-1 always, default 1), "skip": n (let n matching requests pass first)} with
action one of
  status   answer "status" (default 500) instead; a PUT body is read and dropped
  stall    answer only after "seconds" (default 5)
  cut      PUT: keep the first "after" bytes of the body, then reset the connection
  drop     PUT: keep the whole body, then close the connection without answering
  nolink   the final 201 carries no player link
  norange  a range query answers 308 without a Range header
  location the session answer's Location is "value" ({tls_port} {http_port})
"""
import argparse
import json
import os
import secrets
import socket
import ssl
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOGIN_PATH = "/youtube/accounts/ClientLogin"
UPLOAD_PATH = "/resumable/feeds/api/users/default/uploads"
ATOM = "{http://www.w3.org/2005/Atom}"
MEDIA = "{http://search.yahoo.com/mrss/}"
YT = "{http://schemas.videosite.example/2007}"
CATEGORY_SCHEME = "http://schemas.videosite.example/2007/categories.cat"
MAX_BODY = 1 << 31
STOP = threading.Event()


def hexline(record):
    parts = []
    for key, value in record.items():
        if isinstance(value, bytes):
            data = value
        else:
            data = str(value).encode("utf-8")
        parts.append("%s=%s" % (key, data.hex()))
    return "\t".join(parts)


class Session:
    def __init__(self, sid, path, user, slug, entry):
        self.id = sid
        self.path = path
        self.user = user
        self.slug = slug
        self.entry = entry
        self.held = 0
        self.total = None
        self.complete = False
        self.video_id = "v" + secrets.token_hex(5)
        open(path, "wb").close()


class Site:
    def __init__(self, data_dir):
        self.lock = threading.Lock()
        self.data_dir = data_dir
        self.ports = {}
        # Each reset starts a generation. A request keeps the one it arrived in, so a handler
        # of an earlier test that answers late (a stall outlives its client) neither logs,
        # consumes a fault rule nor adds a session in the test running now.
        self.generation = 0
        self.reset_event = threading.Event()
        self.reset({})

    def reset(self, config):
        with self.lock:
            self.generation += 1
            # Wakes the stalls of the generation that ends.
            self.reset_event.set()
            self.reset_event = threading.Event()
            self.config = config
            self.accounts = config.get("accounts", {})
            self.faults = [dict(r) for r in config.get("faults", [])]
            self.tokens = {}
            self.sessions = {}
            self.log = []
            self.seq = 0

    def fire(self, op, gen):
        """The fault rules that apply to this request (each counted once)."""
        fired = []
        with self.lock:
            if gen != self.generation:
                return fired
            for rule in self.faults:
                if rule.get("op") != op:
                    continue
                if rule.get("skip", 0) > 0:
                    rule["skip"] -= 1
                    continue
                times = rule.get("times", 1)
                if times == 0:
                    continue
                if times > 0:
                    rule["times"] = times - 1
                fired.append(rule)
        return fired

    def record(self, rec, gen):
        with self.lock:
            if gen != self.generation:
                return
            self.seq += 1
            rec["n"] = self.seq
            self.log.append(rec)


SITE = None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "SitePeer/1"

    def log_message(self, fmt, *args):
        pass

    # --- helpers -----------------------------------------------------------

    def base_record(self):
        with SITE.lock:
            self.gen = SITE.generation
            self.reset_event = SITE.reset_event
        rec = {"listener": self.server.kind, "method": self.command, "path": self.path}
        for name, value in self.headers.items():
            rec["h." + name.lower()] = value
        return rec

    def answer(self, rec, status, body=b"", headers=()):
        rec["status"] = status
        SITE.record(rec, self.gen)
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if self.headers.get("Connection", "").lower() == "close":
            self.send_header("Connection", "close")
            self.close_connection = True
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def stall(self, rules):
        for rule in rules:
            if rule.get("action") == "stall":
                # Ends early when the test resets the site; a wait in slices also sees STOP.
                end = time.monotonic() + float(rule.get("seconds", 5))
                while not STOP.is_set() and not self.reset_event.is_set() and time.monotonic() < end:
                    self.reset_event.wait(min(0.1, max(0.0, end - time.monotonic())))

    def reset_connection(self):
        self.close_connection = True
        try:
            raw = self.connection
            raw.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            raw.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def content_length(self):
        text = self.headers.get("Content-Length")
        if text is None:
            return 0
        n = int(text)
        if n < 0 or n > MAX_BODY:
            raise ValueError("bad length")
        return n

    def read_body(self, limit=1 << 20):
        n = self.content_length()
        if n > limit:
            raise ValueError("body too large")
        return self.rfile.read(n) if n else b""

    def begin(self, op):
        """The record and the scripted rules of one operation; the body is read into the record."""
        rec = self.base_record()
        rec["op"] = op
        rules = SITE.fire(op, self.gen)
        rec["body"] = self.read_body()
        return rec, rules

    def scripted_status(self, rec, rules, body):
        """Answers the status the rules script (after any stall they ask for) with body; False when
        they script none."""
        status = self.action(rules, "status")
        self.stall(rules)
        if not status:
            return False
        self.answer(rec, int(status.get("status", 500)), body)
        return True

    @staticmethod
    def action(rules, name):
        for rule in rules:
            if rule.get("action") == name:
                return rule
        return None

    # --- verbs ---------------------------------------------------------------

    def do_GET(self):
        if self.server.kind == "ctrl":
            return self.control()
        self.answer(self.base_record(), 404, "not found")

    def do_POST(self):
        if self.server.kind == "ctrl":
            return self.control()
        path = urllib.parse.urlsplit(self.path).path
        if path == LOGIN_PATH:
            return self.login()
        if path == UPLOAD_PATH:
            return self.create_session()
        self.answer(self.base_record(), 404, "not found")

    def do_PUT(self):
        if self.server.kind == "ctrl":
            return self.control()
        self.upload()

    # --- control -------------------------------------------------------------

    def control(self):
        content_type = "text/plain"
        if self.command == "GET" and self.path == "/ca.crl":
            with open(os.path.join(self.server.tls_dir, "ca.crl"), "rb") as f:
                body = f.read()
            content_type = "application/pkix-crl"
        elif self.command == "POST" and self.path == "/control/reset":
            config = json.loads(self.read_body() or b"{}")
            SITE.reset(config)
            body = b"ok\n"
        elif self.command == "GET" and self.path == "/control/log":
            with SITE.lock:
                body = "".join(hexline(r) + "\n" for r in SITE.log).encode()
        elif self.command == "GET" and self.path == "/control/sessions":
            with SITE.lock:
                body = "".join(hexline({"id": s.id, "file": s.path, "held": s.held,
                                        "total": s.total if s.total is not None else -1,
                                        "complete": int(s.complete), "slug": s.slug,
                                        "user": s.user, "video": s.video_id}) + "\n"
                               for s in SITE.sessions.values()).encode()
        else:
            body = b"unknown\n"
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    # --- sign-in -------------------------------------------------------------

    def login(self):
        rec, rules = self.begin("login")
        body = rec["body"]
        if self.server.kind not in ("tls",) and self.server.kind != "bad":
            # The password must never arrive in clear.
            rec["event"] = "plain-login"
            return self.answer(rec, 403, "Error=Secure connection required\n")
        if self.scripted_status(rec, rules, "Error=Unknown\n"):
            return
        if self.headers.get("Content-Type") != "application/x-www-form-urlencoded":
            return self.answer(rec, 400, "Error=BadRequest\n")
        try:
            form = urllib.parse.parse_qs(body.decode("ascii"), keep_blank_values=True,
                                         strict_parsing=True, encoding="utf-8", errors="strict")
        except (UnicodeDecodeError, ValueError):
            return self.answer(rec, 400, "Error=BadRequest\n")
        fields = {k: v[0] for k, v in form.items()}
        for k, v in fields.items():
            rec["form." + k] = v
        account = SITE.accounts.get(fields.get("Email", ""))
        if (set(fields) != {"Email", "Passwd", "service", "source"} or fields.get("service") != "youtube"
                or account is None or account.get("password") != fields.get("Passwd")):
            return self.answer(rec, 403, "Error=BadAuthentication\n")
        token = secrets.token_hex(24) + "-" + secrets.token_urlsafe(12)
        with SITE.lock:
            if self.gen == SITE.generation:
                SITE.tokens[token] = fields["Email"]
        rec["token"] = token
        reply = "SID=%s\nLSID=%s\nAuth=%s\nYouTubeUser=%s\n" % (
            secrets.token_hex(16), secrets.token_hex(16), token, account.get("user", "someone"))
        self.answer(rec, 200, reply, [("Content-Type", "text/plain")])

    # --- upload session ----------------------------------------------------------

    def create_session(self):
        rec, rules = self.begin("session")
        body = rec["body"]
        if self.scripted_status(rec, rules, "<errors>fault</errors>"):
            return
        auth = self.headers.get("Authorization", "")
        prefix = "GoogleLogin auth="
        with SITE.lock:
            email = SITE.tokens.get(auth[len(prefix):]) if auth.startswith(prefix) else None
        if email is None:
            return self.answer(rec, 401, "<errors>Token invalid</errors>")
        if self.headers.get("X-GData-Key") != "key=" + SITE.config.get("dev_key", ""):
            return self.answer(rec, 403, "<errors>Invalid developer key</errors>")
        if self.headers.get("GData-Version") != "2":
            return self.answer(rec, 400, "<errors>GData-Version</errors>")
        if self.headers.get("Content-Type") != "application/atom+xml; charset=UTF-8":
            return self.answer(rec, 400, "<errors>Content-Type</errors>")
        slug = self.headers.get("Slug")
        if not slug:
            return self.answer(rec, 400, "<errors>Slug</errors>")
        expected_host = "127.0.0.1:%d" % self.server.server_address[1]
        if SITE.config.get("strict_host") and self.headers.get("Host") != expected_host:
            return self.answer(rec, 400, "<errors>Host</errors>")
        try:
            entry = self.parse_entry(body)
        except (ET.ParseError, ValueError) as e:
            rec["event"] = "bad-entry: %s" % e
            return self.answer(rec, 400, "<errors>Invalid entry</errors>")
        for k, v in entry.items():
            rec["entry." + k] = v
        sid = secrets.token_hex(8)
        session = Session(sid, os.path.join(SITE.data_dir, sid + ".bin"),
                          SITE.accounts.get(email, {}).get("user", ""), slug, entry)
        with SITE.lock:
            if self.gen == SITE.generation:
                SITE.sessions[sid] = session
        rec["session"] = sid
        location = "%s://127.0.0.1:%d%s?upload_id=%s" % (
            self.server.scheme, self.server.server_address[1], UPLOAD_PATH, sid)
        custom = self.action(rules, "location")
        if custom:
            location = custom["value"].format(sid=sid, **SITE.ports)
        rec["location"] = location
        self.answer(rec, 200, "", [("Location", location)])

    @staticmethod
    def parse_entry(body):
        root = ET.fromstring(body.decode("utf-8"))
        if root.tag != ATOM + "entry":
            raise ValueError("root " + root.tag)
        group = root.find(MEDIA + "group")
        if group is None:
            raise ValueError("no media:group")
        names = [child.tag for child in group]
        expected = [MEDIA + "title", MEDIA + "description", MEDIA + "category", MEDIA + "keywords"]
        if names not in (expected, expected + [YT + "private"]):
            raise ValueError("group children %s" % names)
        title = group.find(MEDIA + "title")
        desc = group.find(MEDIA + "description")
        cat = group.find(MEDIA + "category")
        if title.get("type") != "plain" or desc.get("type") != "plain":
            raise ValueError("text type")
        if cat.get("scheme") != CATEGORY_SCHEME:
            raise ValueError("category scheme %s" % cat.get("scheme"))
        return {"title": title.text or "", "description": desc.text or "",
                "category": cat.text or "", "keywords": group.find(MEDIA + "keywords").text or "",
                "private": int(group.find(YT + "private") is not None)}

    # --- range query and data ------------------------------------------------------

    def video_entry(self, session, rules):
        link = ""
        if not self.action(rules, "nolink"):
            link = ("<media:player url='http://127.0.0.1:%d/watch?v=%s&amp;feature=upload'/>"
                    % (self.server.server_address[1], session.video_id))
        text = ("<?xml version='1.0' encoding='UTF-8'?><entry xmlns='http://www.w3.org/2005/Atom' "
                "xmlns:media='http://search.yahoo.com/mrss/' xmlns:yt='http://schemas.videosite.example/2007'>"
                "<id>tag:site,2008:video:%s</id><media:group>%s<yt:videoid>%s</yt:videoid>"
                "</media:group></entry>" % (session.video_id, link, session.video_id))
        want = SITE.config.get("final_body_length")
        if want and want > len(text):
            text = text.replace("<media:group>", "<media:group>" + " " * (want - len(text)), 1)
        return text

    def upload(self):
        rec = self.base_record()
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        sid = query.get("upload_id", [""])[0]
        with SITE.lock:
            session = SITE.sessions.get(sid)
        rec["session"] = sid
        content_range = self.headers.get("Content-Range")
        if content_range == "bytes */*":
            rec["op"] = "range"
            rules = SITE.fire("range", self.gen)
            self.read_body()
            if self.scripted_status(rec, rules, "fault"):
                return
            if session is None:
                return self.answer(rec, 404, "no session")
            if session.complete:
                return self.answer(rec, 201, self.video_entry(session, rules),
                                   [("Content-Type", "application/atom+xml; charset=UTF-8")])
            headers = []
            if session.held > 0 and not self.action(rules, "norange"):
                headers.append(("Range", "bytes=0-%d" % (session.held - 1)))
            rec["held"] = session.held
            return self.answer(rec, 308, "", headers)

        rec["op"] = "put"
        rules = SITE.fire("put", self.gen)
        length = self.content_length()
        rec["length"] = length
        if session is None:
            self.rfile.read(length)
            return self.answer(rec, 404, "no session")
        status = self.action(rules, "status")
        if status:
            self.drain(length)
            return self.answer(rec, int(status.get("status", 500)), "fault")
        start, total = 0, length
        if content_range is not None:
            try:
                unit, byte_range = content_range.split(" ", 1)
                span, total_text = byte_range.split("/")
                first, last = span.split("-")
                start, last, total = int(first), int(last), int(total_text)
                if unit != "bytes" or last != total - 1 or length != total - start:
                    raise ValueError(content_range)
            except ValueError:
                self.drain(length)
                rec["event"] = "bad-range"
                return self.answer(rec, 400, "bad range")
        rec["start"] = start
        if start != session.held or (session.total is not None and total != session.total and start != 0):
            self.drain(length)
            rec["event"] = "range-mismatch"
            return self.answer(rec, 400, "range mismatch")
        if start == 0:
            session.held = 0
            open(session.path, "wb").close()
        session.total = total
        cut = self.action(rules, "cut")
        keep = min(int(cut.get("after", 0)), length) if cut else length
        received = 0
        with open(session.path, "r+b") as f:
            f.seek(start)
            while received < keep:
                chunk = self.rfile.read(min(65536, keep - received))
                if not chunk:
                    break
                f.write(chunk)
                received += len(chunk)
        session.held = start + received
        rec["received"] = received
        if cut:
            rec["event"] = "cut"
            SITE.record(rec, self.gen)
            return self.reset_connection()
        if received < length:
            rec["event"] = "short"
            SITE.record(rec, self.gen)
            self.close_connection = True
            return
        if session.held == total:
            session.complete = True
        if self.action(rules, "drop"):
            rec["event"] = "drop"
            SITE.record(rec, self.gen)
            return self.reset_connection()
        self.stall(rules)
        if session.complete:
            return self.answer(rec, 201, self.video_entry(session, rules),
                               [("Content-Type", "application/atom+xml; charset=UTF-8")])
        self.answer(rec, 308, "", [("Range", "bytes=0-%d" % (session.held - 1))])

    def drain(self, length):
        left = length
        while left > 0:
            chunk = self.rfile.read(min(65536, left))
            if not chunk:
                break
            left -= len(chunk)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, kind, context=None, port=0, tls_dir=None):
        self.kind = kind
        self.context = context
        self.tls_dir = tls_dir
        self.scheme = "https" if context else "http"
        super().__init__(("127.0.0.1", port), Handler)

    def get_request(self):
        sock, addr = self.socket.accept()
        sock.settimeout(60)
        if self.context is not None:
            # The handshake runs in the connection's own thread.
            sock = self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, addr

    def handle_error(self, request, client_address):
        pass


def tls_context(tls_dir, name):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(tls_dir, name + ".pem"), os.path.join(tls_dir, name + ".key"))
    return ctx


def main(argv):
    global SITE
    ap = argparse.ArgumentParser()
    ap.add_argument("--tls-dir", required=True)
    ap.add_argument("--data-dir", required=True)
    ap.add_argument("--lifetime", type=float, default=900)
    ap.add_argument("--ctrl-port", type=int, default=0)
    a = ap.parse_args(argv)
    os.makedirs(a.data_dir, exist_ok=True)
    SITE = Site(a.data_dir)
    servers = {
        "tls": Server("tls", tls_context(a.tls_dir, "server")),
        "http": Server("http"),
        "ctrl": Server("ctrl", port=a.ctrl_port, tls_dir=a.tls_dir),
        "expired": Server("bad", tls_context(a.tls_dir, "expired")),
        "wronghost": Server("bad", tls_context(a.tls_dir, "wronghost")),
        "untrusted": Server("bad", tls_context(a.tls_dir, "untrusted")),
    }
    SITE.ports = {name + "_port": s.server_address[1] for name, s in servers.items()}
    for s in servers.values():
        threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    print(json.dumps(SITE.ports), flush=True)
    deadline = time.monotonic() + a.lifetime
    try:
        while time.monotonic() < deadline and not STOP.is_set():
            time.sleep(0.2)
    except KeyboardInterrupt:
        pass
    STOP.set()
    for s in servers.values():
        s.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
