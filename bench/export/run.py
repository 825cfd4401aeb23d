#!/usr/bin/env python3
"""Prints one ratio line per export row: the engine's converter (under wine)
against ffmpeg.exe built from the same FFmpeg build (under wine, see
build-ffmpeg-exe.sh), and against the machine's own ffmpeg for reference.
Same input (6 s, 640x360, 25 fps, stereo 48 kHz), same encoder settings and
thread counts (8 for video encoders, 4 for the decoder, 1 for audio), each
timed as a whole process, median of 3, in the same run."""
import hashlib
import os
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


def timed(cmd, cwd=None):
    t0 = time.perf_counter()
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
    ms = (time.perf_counter() - t0) * 1000
    if r.returncode != 0:
        raise RuntimeError(f"{cmd[0]} failed: {(r.stdout + r.stderr).strip()[-400:]}")
    return ms


def ffmpeg_cmd(exe, inp, out, opts):
    return [*exe, "-v", "error", "-nostdin", "-y", "-threads", "4", "-i", inp, "-threads", str(THREADS),
            "-threads:a", "1", *opts, out]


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
    status = 0
    for name, cont, vcc, acc, ext, opts in ROWS:
        ours_out = os.path.join(folder, f"ours-{name}.{ext}")
        try:
            def ours():
                return timed(["wine", os.path.join(bin_dir, "bench_export.exe"), win(source), win(ours_out),
                              cont, vcc, acc, str(BITRATE)], cwd=bin_dir)
            ours_ms = median(ours)
            native_ms = median(lambda: timed(ffmpeg_cmd(["ffmpeg"], source, os.path.join(folder, f"native-{name}.{ext}"), opts)))
            if ffexe:
                peer_ms = median(lambda: timed(ffmpeg_cmd(["wine", ffexe], win(source),
                                                          win(os.path.join(folder, f"exe-{name}.{ext}")), opts),
                                               cwd=os.path.dirname(ffexe)))
                print(f"export {name}: ratio {ours_ms / peer_ms:.3f} (ours {ours_ms:.1f} ms, ffmpeg.exe {peer_ms:.1f} ms)")
            print(f"export {name} native: ratio {ours_ms / native_ms:.3f} (ours {ours_ms:.1f} ms, "
                  f"native ffmpeg {native_ms:.1f} ms)")
        except RuntimeError as e:
            print(f"export {name}: failed: {e}")
            status = 1
        sys.stdout.flush()
    if not ffexe:
        print(f"export: no ffmpeg.exe of the same build, so only native ffmpeg is compared ({why or 'not built'})")
    return status


if __name__ == "__main__":
    sys.exit(main())
