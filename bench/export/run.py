#!/usr/bin/env python3
"""Prints one ratio line per export row: the engine's converter (under wine)
against ffmpeg.exe built from the same FFmpeg build (under wine, see
build-ffmpeg-exe.sh), and against the machine's own ffmpeg for reference.
Same input (6 s, 640x360, 25 fps, stereo 48 kHz), same encoder settings and
thread counts (8 for video encoders, 4 for the decoder, 1 for audio),
median of 3, in the same run. Each side is timed from the start of the
transcode to its end, without the process start (which under wine costs
seconds and varies): ours from Start to the end event, ffmpeg's by its own
-benchmark "rtime" (from after the files are opened to the end). Debian's ffmpeg has no openh264, so its H.264 reference
uses libx264 (baseline, same rate settings)."""
import hashlib
import os
import re
import statistics
import subprocess
import sys
import time

src = os.environ["RW_SOURCE_DIR"]
bin_dir = os.environ["RW_BIN_DIR"]
build = os.environ.get("RW_BUILD_DIR", os.getcwd())
here = os.path.dirname(os.path.abspath(__file__))
digest = hashlib.sha256(open(__file__, "rb").read()).hexdigest()[:12]
folder = os.path.join(build, "fixtures", "bench-export-" + digest)
os.makedirs(folder, exist_ok=True)
THREADS = 8
BITRATE = 1500000

source = os.path.join(folder, "source.mp4")
if not os.path.exists(source):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=6",
                    "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000:duration=6", "-ac", "2",
                    "-c:v", "libx264", "-preset", "veryfast", "-g", "50", "-pix_fmt", "yuv420p",
                    "-c:a", "aac", "-b:a", "128k", source + ".tmp.mp4"], check=True)
    os.replace(source + ".tmp.mp4", source)

b, mx = str(BITRATE), str(BITRATE * 3 // 2)
rate = ["-b:v", b, "-maxrate:v", mx, "-bufsize:v", mx]
# name, container, video, audio, extension, ffmpeg's output options (the converter's settings)
ROWS = [
    ("mpeg4-aac-mp4", "MP4 ", "MP4V", "AAC ", "mp4",
     ["-c:v", "mpeg4", *rate, "-g", "12", "-bf", "0", "-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"]),
    ("vp8-vorbis-webm", "WEBM", "VP80", "VORB", "webm",
     ["-c:v", "libvpx", *rate, "-g", "50", "-deadline", "realtime", "-cpu-used", "8",
      "-c:a", "libvorbis", "-b:a", "128k", "-maxrate:a", "192k"]),
    ("mjpeg-pcm-avi", "AVI ", "MJPG", "PCM ", "avi",
     ["-c:v", "mjpeg", *rate, "-pix_fmt", "yuvj420p", "-c:a", "pcm_s16le"]),
    ("h264-aac-mp4", "MP4 ", "H264", "AAC ", "mp4",
     ["-c:v", "libopenh264", *rate, "-g", "50", "-profile:v", "constrained_baseline", "-rc_mode", "bitrate",
      "-allow_skip_frames", "0", "-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"]),
]


def win(p):
    return "Z:" + p.replace("/", "\\")


def run(cmd, cwd=None):
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"{cmd[0]} failed: {(r.stdout + r.stderr).strip()[-400:]}")
    return r.stdout + r.stderr


def ours_ms(cmd, cwd):
    out = run(cmd, cwd)
    for line in out.splitlines():
        if line.startswith("ours_ms="):
            return float(line.split("=", 1)[1])
    raise RuntimeError("bench_export.exe: " + out.strip()[-300:])


def ffmpeg_ms(cmd, cwd=None):
    out = run(cmd, cwd)
    m = re.search(r"rtime=([0-9.]+)s", out)
    if not m:
        raise RuntimeError("no -benchmark figure: " + out.strip()[-300:])
    return float(m.group(1)) * 1000


def ffmpeg_cmd(exe, inp, out, opts):
    return [*exe, "-v", "info", "-hide_banner", "-nostats", "-benchmark", "-nostdin", "-y", "-threads", "4", "-i", inp, "-threads", str(THREADS),
            "-threads:a", "1", *opts, out]


def native_has(encoder):
    out = subprocess.run(["ffmpeg", "-hide_banner", "-encoders"], capture_output=True, text=True).stdout
    return any(line.split()[1:2] == [encoder] for line in out.splitlines() if len(line.split()) > 1)


def median(f):
    return statistics.median(f() for _ in range(3))


def main():
    ffexe = None
    why = ""
    shipped = subprocess.run(["bash", os.path.join(src, "scripts/deps/build-deps.sh")], capture_output=True,
                             text=True).stdout.strip().splitlines()
    try:
        out = subprocess.run(["bash", os.path.join(here, "build-ffmpeg-exe.sh"), shipped[-1].rstrip("/")],
                             capture_output=True, text=True, check=True).stdout.strip().splitlines()
        cand = os.path.join(out[-1], "ffmpeg.exe")
        if os.path.exists(cand):
            ffexe = cand
    except (subprocess.CalledProcessError, IndexError) as e:
        why = (getattr(e, "stderr", "") or str(e)).strip()[-300:]
    x264 = not native_has("libopenh264")
    status = 0
    for name, cont, vcc, acc, ext, opts in ROWS:
        native_opts, native_name = opts, "native ffmpeg"
        if vcc == "H264" and x264:
            native_opts = ["-c:v", "libx264", *rate, "-g", "50", "-profile:v", "baseline", "-preset", "veryfast",
                           "-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart"]
            native_name = "native ffmpeg libx264"
        ours_out = os.path.join(folder, f"ours-{name}.{ext}")
        try:
            ours = median(lambda: ours_ms(["wine", os.path.join(bin_dir, "bench_export.exe"), win(source),
                                           win(ours_out), cont, vcc, acc, str(BITRATE)], bin_dir))
            if ffexe:
                peer = median(lambda: ffmpeg_ms(ffmpeg_cmd(["wine", ffexe], win(source),
                                                           win(os.path.join(folder, f"exe-{name}.{ext}")), opts),
                                                cwd=os.path.dirname(ffexe)))
                print(f"export {name}: ratio {ours / peer:.3f} (ours {ours:.1f} ms, ffmpeg.exe {peer:.1f} ms)")
            native = median(lambda: ffmpeg_ms(ffmpeg_cmd(["ffmpeg"], source, os.path.join(folder, f"native-{name}.{ext}"),
                                                         native_opts)))
            print(f"export {name} native: ratio {ours / native:.3f} (ours {ours:.1f} ms, {native_name} {native:.1f} ms)")
        except RuntimeError as e:
            print(f"export {name}: failed: {e}")
            status = 1
        sys.stdout.flush()
    if not ffexe:
        print(f"export: no ffmpeg.exe of the same build, so only native ffmpeg is compared ({why or 'not built'})")
    return status


if __name__ == "__main__":
    sys.exit(main())
