#!/usr/bin/env python3
"""Prints the player's figures for 30 s of a 720p 25 fps program (clip A, a
one-second crossfade into clip B held at its in point, clip B; both clips'
sound) played on the null-sink clock (VE_AUDIO=null): the share of frames
shown late or not at all, and the CPU time per second of playback
(GetProcessTimes in the player's process) against native ffmpeg decoding the
same program through the equivalent graph (tpad, xfade; adelay, amix) to a
null output (its CPU time from wait4). ffmpeg's figure is the median of 3."""
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import bench_clips  # noqa: E402

src = os.environ["RW_SOURCE_DIR"]
bin_dir = os.environ["RW_BIN_DIR"]
folder = bench_clips.fixture_folder(__file__, "player")
SECONDS = 15  # per clip

a = bench_clips.clip(folder, "a.mp4", "testsrc2", SECONDS, 330)
b = bench_clips.clip(folder, "b.mp4", "testsrc", SECONDS, 440)

graph = (f"[1:v]tpad=start=25:start_mode=clone[vb];"
         f"[0:v][vb]xfade=transition=fade:duration=1:offset={SECONDS - 1}[v];"
         f"[1:a]adelay={SECONDS * 1000}:all=1[ab];[0:a][ab]amix=inputs=2:normalize=0:duration=longest[a]")
peer_cmd = ["ffmpeg", "-v", "error", "-nostdin", "-i", a, "-i", b, "-filter_complex", graph,
            "-map", "[v]", "-map", "[a]", "-f", "null", "-"]


def peer_once():
    pid = os.spawnvp(os.P_NOWAIT, peer_cmd[0], peer_cmd)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("player: ffmpeg failed")
    return (usage.ru_utime + usage.ru_stime) * 1000


peer_cpu = statistics.median(peer_once() for _ in range(3))
program = 2 * SECONDS
peer_per_s = peer_cpu / program

win = ["Z:" + p.replace("/", "\\") for p in (a, b)]
env = dict(os.environ, VE_AUDIO="null")
run = subprocess.run(["wine", os.path.join(bin_dir, "bench_player.exe"), *win], cwd=bin_dir, env=env,
                     capture_output=True, text=True)
vals = dict(line.strip().split("=", 1) for line in run.stdout.splitlines() if "=" in line)
if run.returncode != 0 or "cpu_ms" not in vals:
    print("player: the engine run failed:", run.stdout.strip(), run.stderr.strip()[-500:])
    sys.exit(1)
frames = int(vals["frames_due"])
shown, late, dropped = int(vals["shown"]), int(vals["late"]), int(vals["dropped"])
missing = max(0, frames - shown)  # passed over, or never read at all
bad = late + missing
played = float(vals["played_seconds"])
ours_per_s = float(vals["cpu_ms"]) / played
print(f"player dropped-frames: {100.0 * bad / frames:.2f} % ({late} late and {missing} not shown "
      f"[{dropped} passed over; {shown} shown] of {frames} frames in {played:.1f} s; goal 1 %)")
print(f"player cpu-per-second: ratio {ours_per_s / peer_per_s:.3f} (ours {ours_per_s:.1f} ms, "
      f"ffmpeg {peer_per_s:.1f} ms)")
