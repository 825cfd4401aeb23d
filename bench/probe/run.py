#!/usr/bin/env python3
"""Prints the ratio line of probe + thumbnail for 20 files: the engine (one
call each, in process, under wine) against ffprobe -show_streams plus
ffmpeg -frames:v 1 -s 80x60 (medians over files of the median of 3 runs)."""
import os
import statistics
import subprocess
import sys
import time

src = os.environ["RW_SOURCE_DIR"]
bin_dir = os.environ["RW_BIN_DIR"]
folder = subprocess.run([sys.executable, os.path.join(src, "engine/tests/fixtures.py")],
                        check=True, capture_output=True, text=True).stdout.strip().splitlines()[-1]
media = ["mpeg4_bframes.avi", "h264_aac.mp4", "anamorphic.mp4", "mjpeg_pcm.avi", "vp8_vorbis.webm",
         "mpeg2.mpg", "h264_ac3.mkv", "still.png", "still.jpg", "noise.avi"]
files = [os.path.join(folder, media[i % len(media)]) for i in range(20)]


def peer(path):
    runs = []
    for _ in range(3):
        t0 = time.perf_counter()
        subprocess.run(["ffprobe", "-v", "error", "-show_streams", path], check=True, capture_output=True)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", path, "-frames:v", "1", "-s", "80x60",
                        "-f", "image2", "-c:v", "bmp", "/dev/null"], check=True, capture_output=True)
        runs.append((time.perf_counter() - t0) * 1000)
    return statistics.median(runs)


peer_ms = statistics.median(peer(f) for f in files)
win = ["Z:" + f.replace("/", "\\") for f in files]
out = subprocess.run(["wine", os.path.join(bin_dir, "bench_probe.exe"), *win], cwd=bin_dir,
                     check=True, capture_output=True, text=True).stdout
vals = dict(line.strip().split("=", 1) for line in out.splitlines() if "=" in line)
ours = float(vals["ours_ms"])
print(f"probe probe+thumbnail: ratio {ours / peer_ms:.3f} (ours {ours:.1f} ms, ffprobe+ffmpeg {peer_ms:.1f} ms)")
print(f"probe openinfo: {float(vals['openinfo_ms']):.4f} ms per record (target 1 ms)")
