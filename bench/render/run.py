#!/usr/bin/env python3
"""Prints the ratio line of program rendering at 720p: the engine pulling the
rendered picture (clip A cropped and colour-changed, a one-second crossfade
into clip B held at its in point) and the mixed sound of two 10 s clips,
against native ffmpeg decoding the same files through the equivalent graph
(crop, lutyuv, scale, tpad, xfade; adelay, amix) to a null output. Decoders
get 4 threads on both sides, filters one. Medians of 3 runs, same machine,
same run; plus the engine's real-time factor."""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import bench_clips  # noqa: E402

src = os.environ["RW_SOURCE_DIR"]
bin_dir = os.environ["RW_BIN_DIR"]
folder = bench_clips.fixture_folder(__file__, "render")

a = bench_clips.clip(folder, "a.mp4", "testsrc2", 10, 330)
b = bench_clips.clip(folder, "b.mp4", "testsrc", 10, 330)

# The engine's colour tables for brightness 20, contrast 10 (saturation 0).
lut_y = "clip(floor((val-128)*1.1+128+12.8+0.5),16,235)"
graph = (f"[0:v]crop=960:540:160:90,lutyuv=y='{lut_y}',scale=1280:720[va];"
         "[1:v]tpad=start=25:start_mode=clone[vb];"
         "[va][vb]xfade=transition=fade:duration=1:offset=9[v];"
         "[1:a]adelay=10000:all=1[ab];[0:a][ab]amix=inputs=2:normalize=0:duration=longest[a]")
peer_cmd = ["ffmpeg", "-v", "error", "-nostdin", "-threads", "4", "-i", a, "-threads", "4", "-i", b,
            "-filter_threads", "1", "-filter_complex_threads", "1", "-filter_complex", graph,
            "-map", "[v]", "-map", "[a]", "-f", "null", "-"]


def peer_once():
    t0 = time.perf_counter()
    subprocess.run(peer_cmd, check=True)
    return (time.perf_counter() - t0) * 1000


peer_ms = statistics.median(peer_once() for _ in range(3))
win = ["Z:" + p.replace("/", "\\") for p in (a, b)]
out = subprocess.run(["wine", os.path.join(bin_dir, "bench_render.exe"), *win], cwd=bin_dir,
                     check=True, capture_output=True, text=True).stdout
vals = dict(line.strip().split("=", 1) for line in out.splitlines() if "=" in line)
if "ours_ms" not in vals:
    print("render: the engine run failed:", out.strip())
    sys.exit(1)
ours = float(vals["ours_ms"])
program = float(vals["program_seconds"])
print(f"render program-720p: ratio {ours / peer_ms:.3f} (ours {ours:.1f} ms, ffmpeg {peer_ms:.1f} ms)")
print(f"render program-720p real-time: {program * 1000 / ours:.2f}x ({program:.1f} s of program, "
      f"{vals['frames']} frames and {float(vals['sound_seconds']):.1f} s of sound in {ours:.1f} ms; target 2x)")
