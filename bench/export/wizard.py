#!/usr/bin/env python3
"""Prints the wizard's figure: an export through the wizard's windows against the
conversion driver alone on the same 6 s timeline program (export_wizard_bench.exe).
Makes the source clip and an output folder, then runs the program under wine.

The benchmark's display has no window manager, and Wine waits up to two seconds for one
to confirm every hidden window; the program's own windows are therefore left unmanaged
(a per-program Wine setting), so that what is timed is our windows, not that wait."""
import os
import shutil
import subprocess
import sys
import tempfile

bin_dir = os.environ["RW_BIN_DIR"]
build = os.environ.get("RW_BUILD_DIR", os.getcwd())
exe = os.path.join(bin_dir, "export_wizard_bench.exe")
if not os.path.exists(exe):
    print("export wizard-mp4: failed: export_wizard_bench.exe was not built")
    sys.exit(0)
folder = os.path.join(build, "fixtures", "bench-export-wizard")
os.makedirs(folder, exist_ok=True)
clip = os.path.join(folder, "a.avi")
if not os.path.exists(clip):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=6",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=6", "-ac", "2",
                    "-c:v", "mpeg4", "-q:v", "3", "-g", "12", "-c:a", "pcm_s16le", clip + ".tmp.avi"], check=True)
    os.replace(clip + ".tmp.avi", clip)
out = tempfile.mkdtemp(prefix="bench-wizard-", dir=build)
env = dict(os.environ, VE_CONVERT_FIXTURES=folder, VE_EXPORT_DIR=out)
subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\AppDefaults\export_wizard_bench.exe\X11 Driver",
                "/v", "Managed", "/d", "N", "/f"], env=env, capture_output=True)
try:
    r = subprocess.run(["wine", exe], cwd=bin_dir, env=env, capture_output=True, text=True)
    lines = [l for l in r.stdout.splitlines() if l.startswith("export ")]
    print("\n".join(lines) if lines else "export wizard-mp4: failed: " + (r.stdout + r.stderr).strip()[-300:])
finally:
    shutil.rmtree(out, ignore_errors=True)
