#!/usr/bin/env python3
"""Runs the converter test (the rest of argv, under wine) with what it needs
on the host side:
- source clips made by the machine's ffmpeg (cached by the hash of this file),
  in VE_CONVERT_FIXTURES;
- an ffprobe service: the test writes <name>.req holding a Windows path of
  an exported file into VE_PROBE_DIR, this script answers <name>.probe (key=value lines) with
  ffprobe's streams and format and ffmpeg's decode errors; a second line holding the
  export's end (seconds) adds how loud the sound still is in its last frame before it;
- when run as root, two small file systems mapped into wine as drive
  letters: a 384 KiB tmpfs (a disk that fills up) and a read-only one holding
  "old.avi", given as VE_FULL_DRIVE and VE_RO_DRIVE. Both are unmounted and
  unmapped afterwards."""
import hashlib
import array
import json
import fcntl
import math
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

PATTERN = "geq=lum='if(bitand(N,pow(2,floor(X/80)+4*floor(Y/60))),235,16)':cb=128:cr=128"
RECIPES = {
    "a.avi": ["-f", "lavfi", "-i", f"color=c=black:s=320x240:r=25:d=2,{PATTERN}",
              "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-ac", "2",
              "-c:v", "mpeg4", "-q:v", "3", "-g", "12", "-c:a", "pcm_s16le"],
    "b.avi": ["-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=2",
              "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:duration=2",
              "-c:v", "mjpeg", "-q:v", "4", "-c:a", "pcm_s16le"],
    "tone.wav": ["-f", "lavfi", "-i", "sine=frequency=220:sample_rate=44100:duration=4", "-c:a", "pcm_s16le"],
    # A long export's source: 15 s of 720p, cheap to decode.
    "hd.avi": ["-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25:d=15",
               "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000:duration=15", "-ac", "2",
               "-c:v", "mjpeg", "-q:v", "10", "-c:a", "pcm_s16le"],
}


def win_to_unix(path):
    p = path.replace("\\", "/")
    if len(p) > 1 and p[1] == ":" and p[0].upper() == "Z":
        return p[2:]
    return None


def tail_level(path, end, first, rate, frame):
    """The sound's loudness (RMS) in its last frame before `end` (seconds from the picture's
    start, or from 0 without one) over its loudness half a second earlier: a sound cut short
    is silent there. The samples are placed as a player places them, from the first audio
    frame's time (after whatever skip the file tells the decoder)."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:a:0", "-ac", "1",
                          "-f", "f32le", "-"], capture_output=True, timeout=120).stdout
    samples = array.array("f")
    samples.frombytes(raw[:len(raw) // 4 * 4])
    base = first.get("video", 0.0)
    start = first.get("audio", 0.0)

    def rms(t0, t1):
        a = max(0, int(round((t0 + base - start) * rate)))
        b = min(len(samples), int(round((t1 + base - start) * rate)))
        if b <= a:
            return 0.0
        return math.sqrt(sum(x * x for x in samples[a:b]) / (b - a))

    ref = rms(end - 0.5, end - 0.4)
    return rms(end - frame, end) / ref if ref > 0 else 0.0


def probe(path, end=None):
    """ffprobe's answers as key=value lines (first video and audio stream)."""
    lines = []
    try:
        out = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path],
                             capture_output=True, text=True, timeout=60)
        data = json.loads(out.stdout or "{}")
        dec = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-f", "null", "-"],
                             capture_output=True, text=True, timeout=120)
        lines.append(f"ok={1 if out.returncode == 0 else 0}")
        lines.append("decode_errors=" + " | ".join(dec.stderr.split("\n")).strip())
        fmt = data.get("format", {})
        for key in ("format_name", "duration", "size", "start_time"):
            lines.append(f"format.{key}={fmt.get(key, '')}")
        seen = {"video": 0, "audio": 0}
        for s in data.get("streams", []):
            kind = s.get("codec_type")
            if kind not in seen:
                continue
            seen[kind] += 1
            if seen[kind] > 1:
                continue
            for key in ("codec_name", "codec_tag_string", "width", "height", "avg_frame_rate", "r_frame_rate",
                        "sample_rate", "channels", "start_time", "duration", "nb_frames"):
                if key in s:
                    lines.append(f"{kind}.{key}={s[key]}")
        # What a player gets: decoded frames and samples, and where each stream starts.
        frames = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                                 "frame=media_type,best_effort_timestamp_time,nb_samples", "-of", "compact", path],
                                capture_output=True, text=True, timeout=120).stdout
        counts = {"video": 0, "audio": 0}
        samples = 0
        longest = 0  # the longest audio frame (samples)
        first = {}
        for line in frames.splitlines():
            f = dict(kv.split("=", 1) for kv in line.split("|")[1:] if "=" in kv)
            kind = f.get("media_type")
            if kind not in counts:
                continue
            counts[kind] += 1
            if kind == "audio":
                n = int(f.get("nb_samples", "0") or 0)
                samples += n
                longest = max(longest, n)
            t = f.get("best_effort_timestamp_time", "N/A")
            if kind not in first and t not in ("", "N/A"):
                first[kind] = t
        lines.append(f"video.decoded_frames={counts['video']}")
        lines.append(f"audio.decoded_samples={samples}")
        for kind, t in first.items():
            lines.append(f"{kind}.first_time={t}")
        rate = int(next((s.get("sample_rate", 0) for s in data.get("streams", []) if s.get("codec_type") == "audio"), 0))
        if end is not None and rate > 0 and longest > 0:
            lines.append(f"audio.frame_time={longest / rate}")
            lines.append("audio.tail_level=%.4f" % tail_level(path, end, {k: float(v) for k, v in first.items()},
                                                               rate, longest / rate))
        lines.append(f"video.count={seen['video']}")
        lines.append(f"audio.count={seen['audio']}")
    except Exception as e:  # noqa: BLE001 - the test reads the reason
        lines.append("ok=0")
        lines.append(f"error={e}")
    return "\n".join(lines) + "\n"


def serve(folder, stop):
    while not stop.is_set():
        for name in os.listdir(folder):
            if not name.endswith(".req"):
                continue
            req = os.path.join(folder, name)
            try:
                with open(req, encoding="utf-8") as f:
                    body = f.read().split("\n")
            except OSError:
                continue
            target = body[0].strip()
            end = float(body[1]) if len(body) > 1 and body[1].strip() else None
            unix = win_to_unix(target)
            res = probe(unix, end) if unix else "ok=0\nerror=not a Z: path\n"
            tmp = req[:-4] + ".probe.tmp"
            with open(tmp, "w") as f:
                f.write(res)
            os.replace(tmp, req[:-4] + ".probe")
            os.remove(req)
        time.sleep(0.02)


def make_fixtures(base):
    digest = hashlib.sha256(open(__file__, "rb").read()).hexdigest()[:12]
    folder = os.path.join(base, "fixtures", "convert-" + digest)
    os.makedirs(folder, exist_ok=True)
    # Several suites start this at once on a fresh build: one makes the files, the others
    # wait for it, and each writes under a name of its own before moving into place.
    with open(os.path.join(folder, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        for name, args in RECIPES.items():
            path = os.path.join(folder, name)
            if not os.path.exists(path):
                tmp = os.path.join(folder, "tmp.%d.%s" % (os.getpid(), name))
                subprocess.run(["ffmpeg", "-v", "error", "-y", *args, tmp], check=True)
                os.replace(tmp, path)
    return folder


def mount_drives(env, cleanups):
    prefix = os.environ.get("WINEPREFIX")
    if os.geteuid() != 0 or not prefix or not shutil.which("mount"):
        return
    dosdev = os.path.join(prefix, "dosdevices")
    root = tempfile.mkdtemp(prefix="ve-convert-fs-")
    cleanups.append(lambda: shutil.rmtree(root, ignore_errors=True))
    full, ro = os.path.join(root, "full"), os.path.join(root, "ro")
    os.makedirs(full)
    os.makedirs(ro)
    try:
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=384k,mode=0777", "tmpfs", full], check=True,
                       capture_output=True)
        cleanups.append(lambda: subprocess.run(["umount", "-l", full], capture_output=True))
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0777", "tmpfs", ro], check=True,
                       capture_output=True)
        cleanups.append(lambda: subprocess.run(["umount", "-l", ro], capture_output=True))
        with open(os.path.join(ro, "old.avi"), "wb") as f:
            f.write(b"OLD")
        subprocess.run(["mount", "-o", "remount,ro", ro], check=True, capture_output=True)
    except (subprocess.CalledProcessError, OSError) as e:
        print("convert_env: no small file systems:", e, file=sys.stderr)
        return
    for letter, target, var in (("r:", full, "VE_FULL_DRIVE"), ("s:", ro, "VE_RO_DRIVE")):
        link = os.path.join(dosdev, letter)
        try:
            os.symlink(target, link)
        except FileExistsError:
            continue  # the prefix, or a suite running beside this one, holds that letter
        cleanups.append(lambda link=link, target=target: _remove_own_link(link, target))
        env[var] = letter.upper()


def _remove_own_link(link, target):
    # Another suite may have taken the letter after this one let it go: leave its link.
    if os.path.islink(link) and os.readlink(link) == target:
        os.remove(link)


def main():
    argv = sys.argv[1:]
    if argv and argv[0] == "--":
        argv = argv[1:]
    base = os.environ.get("RW_BUILD_DIR") or os.getcwd()
    env = dict(os.environ)
    env["VE_CONVERT_FIXTURES"] = make_fixtures(base)
    probe_dir = tempfile.mkdtemp(prefix="ve-probe-", dir=os.path.join(base, "fixtures"))
    out_dir = tempfile.mkdtemp(prefix="ve-export-", dir=os.path.join(base, "fixtures"))
    env["VE_PROBE_DIR"] = probe_dir
    env["VE_EXPORT_DIR"] = out_dir
    cleanups = [lambda: shutil.rmtree(probe_dir, ignore_errors=True),
                lambda: os.environ.get("VE_KEEP_EXPORTS") or shutil.rmtree(out_dir, ignore_errors=True)]
    stop = threading.Event()
    server = threading.Thread(target=serve, args=(probe_dir, stop), daemon=True)
    server.start()
    try:
        mount_drives(env, cleanups)
        if not argv:
            print(env["VE_CONVERT_FIXTURES"])
            return 0
        return subprocess.call(argv, env=env)
    finally:
        stop.set()
        server.join(timeout=5)
        for c in reversed(cleanups):
            try:
                c()
            except OSError:
                pass


if __name__ == "__main__":
    sys.exit(main())
