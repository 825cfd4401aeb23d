#!/usr/bin/env python3
"""Makes the editing tests' media with the machine's own ffmpeg (cached by recipe in the
build folder), then runs the rest of argv (the test under wine) with RW_EDIT_MEDIA set to
the folder."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing", "support"))
import fixture_wrapper  # noqa: E402


def av(seconds):
    return ["-f", "lavfi", "-i", f"color=c=gray:s=64x48:r=25:d={seconds}",
            "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=44100:duration={seconds}",
            "-c:v", "mpeg4", "-q:v", "5", "-c:a", "pcm_s16le", "-ac", "1", "-shortest"]

RECIPES = {
    # name: ffmpeg arguments
    "clip4s.avi": av(4),
    "clip1s.avi": av(1),
    "clip5s.avi": av(5),
    "clip6s.avi": av(6),
    # coloured bars, so thumbnails show something
    "bars4s.avi": ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=4",
                   "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=4",
                   "-c:v", "mpeg4", "-q:v", "3", "-c:a", "pcm_s16le", "-ac", "1", "-shortest"],
    "tone3s.wav": ["-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:duration=3", "-c:a", "pcm_s16le"],
    "still.png": ["-f", "lavfi", "-i", "testsrc=s=96x64", "-frames:v", "1"],
    # A test picture of PAL size shown at 4:3 (square pixels would be 5:4).
    "pattern720.avi": ["-f", "lavfi", "-i", "testsrc=s=720x576:r=25:d=3", "-vf", "setsar=16/15",
                       "-c:v", "mpeg4", "-q:v", "3"],
}


def make(folder):
    os.makedirs(folder, exist_ok=True)
    for name, args in RECIPES.items():
        path = os.path.join(folder, name)
        if os.path.exists(path):
            continue
        # Made under a name of this process, then moved in place, so runs side by side agree.
        tmp = os.path.join(folder, f"tmp{os.getpid()}.{name}")
        subprocess.run(["ffmpeg", "-v", "error", "-y", *args, tmp], check=True)
        os.replace(tmp, path)


if __name__ == "__main__":
    sys.exit(fixture_wrapper.main(__file__, "editing", "RW_EDIT_MEDIA", make))
