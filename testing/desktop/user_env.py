#!/usr/bin/env python3
"""Runs a whole-program test (the rest of argv, under wine) with the host side it needs:
- a fresh folder of its own (RW_USER_DIR, a Unix path) holding a short clip with sound
  that the machine's ffmpeg makes now (clip.avi: 3 s, 320x240, 25 fps);
- a request folder (RW_USER_REQUESTS): the test writes <name>.req, this script answers
  <name>.ans. Requests, one line each:
    drop X Y WINPATH...   drag the files from outside and drop them at the screen point
                          (X drag and drop, as a file manager does); answers "ok" or why not
    probe WINPATH         ffprobe's and ffmpeg's view of a written file (key=value lines)
The folder is removed afterwards unless RW_KEEP_USER_DIR is set."""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "engine", "tests"))
import convert_env  # noqa: E402 - the probe of exported files lives there
import xuser  # noqa: E402

CLIP = ["-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=3",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3",
        "-c:v", "mpeg4", "-q:v", "3", "-g", "12", "-c:a", "pcm_s16le"]


def unix_path(path):
    """A Windows path of the prefix as a Unix one, through the prefix's drive links."""
    p = path.strip().replace("\\", "/")
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    if len(p) < 2 or p[1] != ":":
        return None
    drive = os.path.realpath(os.path.join(prefix, "dosdevices", p[0].lower() + ":"))
    return os.path.join(drive, p[2:].lstrip("/")) if os.path.isdir(drive) else None


def answer(body):
    words = body.strip().split(" ")
    if words[0] == "drop" and len(words) >= 4:
        files = [unix_path(w) for w in " ".join(words[3:]).split("|")]
        if None in files:
            return "not a path of the prefix: " + body
        why = xuser.drop_files(files, int(words[1]), int(words[2]))
        return why or "ok"
    if words[0] == "probe" and len(words) >= 2:
        unix = unix_path(" ".join(words[1:]))
        return convert_env.probe(unix) if unix else "ok=0\nerror=not a path of the prefix\n"
    return "unknown request: " + body


def serve(folder, stop):
    while not stop.is_set():
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".req"):
                continue
            req = os.path.join(folder, name)
            try:
                with open(req, encoding="utf-8") as f:
                    body = f.read()
            except OSError:
                continue
            try:
                res = answer(body)
            except Exception as e:  # noqa: BLE001 - the test shows the reason
                res = "failed: %s" % e
            tmp = req[:-4] + ".ans.tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                f.write(res)
            os.replace(tmp, req[:-4] + ".ans")
            os.remove(req)
        time.sleep(0.02)


def main():
    argv = sys.argv[1:]
    if argv and argv[0] == "--":
        argv = argv[1:]
    base = os.environ.get("RW_BUILD_DIR") or os.getcwd()
    os.makedirs(os.path.join(base, "fixtures"), exist_ok=True)
    work = tempfile.mkdtemp(prefix="rw-user-", dir=os.path.join(base, "fixtures"))
    requests = os.path.join(work, "requests")
    os.makedirs(requests)
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *CLIP, os.path.join(work, "clip.avi")], check=True)
    env = dict(os.environ, RW_USER_DIR=work, RW_USER_REQUESTS=requests)
    stop = threading.Event()
    server = threading.Thread(target=serve, args=(requests, stop), daemon=True)
    server.start()
    try:
        return subprocess.call(argv, env=env) if argv else 0
    finally:
        stop.set()
        server.join(timeout=5)
        if not os.environ.get("RW_KEEP_USER_DIR"):
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
