#!/usr/bin/env python3
"""Makes the renderer's inputs and what the machine's own ffmpeg makes of them
through the equivalent filters (raw yuv420p pictures, raw f32le sound), then
runs the rest of argv (the test under wine) with VE_RENDER_REFS set to the
folder. Cached by the hash of this script."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing", "support"))
import fixture_wrapper  # noqa: E402


W, H = 64, 48
RAW = ["-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", f"{W}x{H}"]


def ff(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args], check=True)


def clip(v):
    return f"clip({v},16,235)"


def lut_colour(b, c, s):
    """The colour tables as lutyuv expressions (the engine's definition)."""
    cy = (100 + c) / 100
    cs = (100 + s) / 100
    y = f"clip(floor((val-128)*{cy!r}+128+{0.64 * b!r}+0.5),16,235)"
    u = f"clip(floor((val-128)*{cs!r}+128+0.5),16,240)"
    return f"lutyuv=y='{y}':u='{u}':v='{u}'"


# name: filter applied to picture A (64x48); the test applies the same step.
STEPS = {
    "blend": "geq=i=n:lum='floor((p(X,Y)+p(X,Y+1)+1)/2)':cb='floor((p(X,Y)+p(X,Y+1)+1)/2)':cr='floor((p(X,Y)+p(X,Y+1)+1)/2)'",
    "top": "geq=i=n:lum='p(X,floor(Y/2)*2)':cb='p(X,floor(Y/2)*2)':cr='p(X,floor(Y/2)*2)'",
    "bottom": "geq=i=n:lum='p(X,floor(Y/2)*2+1)':cb='p(X,floor(Y/2)*2+1)':cr='p(X,floor(Y/2)*2+1)'",
    "rot90": "transpose=2",
    "rot270": "transpose=1",
    "hflip": "hflip",
    "vflip": "vflip",
    "hvflip": "hflip,vflip",
    "crop": "crop=32:24:8:6",
    "colour": lut_colour(30, 40, -50),
    "colour2": lut_colour(-100, -60, 100),
    "grey": "lutyuv=u=128:v=128",
    "sepia": "lutyuv=u=108:v=148",
    "negative": "lutyuv=y=255-val:u=255-val:v=255-val",
    "emboss": "geq=i=n:lum='clip(128+p(X+1,Y+1)-p(X-1,Y-1),0,255)':cb=128:cr=128",
    # Into a 160x120 canvas: the whole picture stretched, its left square
    # fitted (bars) and filling (cut), and the picture at its own size.
    "stretch": "scale=160:120",
    "fit": "crop=48:48:0:0,scale=120:120,pad=160:120:20:0:color=black",
    "fill": "crop=48:48:0:0,scale=160:160,crop=160:120:0:20",
    "native": "pad=160:120:48:36:color=black",
}

TRANSITIONS = {  # our key: xfade's name
    "crossfade": "fade", "fadeblack": "fadeblack", "wipeleft": "wipeleft", "wiperight": "wiperight",
    "wipeup": "wipeup", "wipedown": "wipedown", "slideleft": "slideleft", "slideright": "slideright",
    "circleopen": "circleopen", "circleclose": "circleclose", "barnh": "horzopen", "barnv": "vertopen",
    "clock": "radial", "dissolve": "dissolve", "zoomin": "zoomin",
}


def make(folder):
    """Makes the folder once. The tests that use it run at the same time (ctest -j):
    each makes its own copy beside it and the first to finish renames it into place,
    so none reads a file that another is still writing."""
    if os.path.exists(os.path.join(folder, "done")):
        return
    parent = os.path.dirname(folder)
    os.makedirs(parent, exist_ok=True)
    work = tempfile.mkdtemp(prefix=os.path.basename(folder) + ".", dir=parent)
    fill(work)
    for _ in range(2):
        try:
            os.rename(work, folder)
            return
        except OSError:
            if os.path.exists(os.path.join(folder, "done")):
                shutil.rmtree(work, ignore_errors=True)
                return
            # Left half made by an interrupted run.
            shutil.rmtree(folder, ignore_errors=True)
    os.rename(work, folder)


def fill(folder):
    done = os.path.join(folder, "done")
    p = lambda n: os.path.join(folder, n)
    # Two pictures with detail in every plane.
    ff("-f", "lavfi", "-i", f"testsrc2=s={W}x{H}:r=25", "-frames:v", "1", *RAW[:4], p("a.yuv"))
    ff("-f", "lavfi", "-i", f"smptehdbars=s={W}x{H}:r=25,hue=H=1", "-frames:v", "1", *RAW[:4], p("b.yuv"))
    for name, vf in STEPS.items():
        ff(*RAW, "-i", p("a.yuv"), "-vf", vf, *RAW[:4], p(f"step_{name}.yuv"))
    # Transitions of 2 s from 1 s: frame 24 is the last before (p = 0), frame 50
    # the middle, frame 80 after the end (p = 1; xfade's own last frames keep
    # a column of A in some wipes, and its radial never quite reaches B).
    for key, xf in TRANSITIONS.items():
        ff("-stream_loop", "-1", "-r", "25", *RAW, "-t", "4", "-i", p("a.yuv"),
           "-stream_loop", "-1", "-r", "25", *RAW, "-t", "4", "-i", p("b.yuv"),
           "-filter_complex", f"[0][1]xfade=transition={xf}:duration=2:offset=1,"
           "select='eq(n\\,24)+eq(n\\,50)+eq(n\\,80)'", "-vsync", "0", "-frames:v", "3", *RAW[:4],
           p(f"trans_{key}.yuv"))
    # A lossless clip, 320x240 at 25 fps, 3 s, with what the program makes of it.
    ff("-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=3", "-c:v", "ffv1", p("clip.mkv"))
    ff("-i", p("clip.mkv"), "-vf", "crop=160:120:40:30," + lut_colour(20, 30, 10) + ",scale=320:240",
       "-frames:v", "10", *RAW[:4], p("prog_crop_colour.yuv"))
    ff("-i", p("clip.mkv"), "-vf", "yadif=mode=0:parity=-1:deint=0", "-frames:v", "10", *RAW[:4],
       p("clip_yadif.yuv"))
    # Sound: 48 kHz stereo tone and ramp, 3 s each; 44.1 kHz mono tone.
    ff("-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t)':s=48000:d=3",
       "-c:a", "pcm_s16le", p("tone48.wav"))
    ff("-f", "lavfi", "-i", "aevalsrc='0.4*mod(n,480)/480-0.2|-0.3*sin(n/50)':s=48000:d=3",
       "-c:a", "pcm_s16le", p("ramp48.wav"))
    ff("-f", "lavfi", "-i", "aevalsrc='0.8*sin(2*PI*440*t)':s=44100:d=3", "-c:a", "pcm_s16le", p("tone441.wav"))
    f32 = ["-f", "f32le", "-c:a", "pcm_f32le"]
    # Gain 150 % with fades of 0.5 s at both ends of the 3 s clip.
    ff("-i", p("tone48.wav"), "-af", "volume=1.5,afade=t=in:st=0:d=0.5,afade=t=out:st=2.5:d=0.5", *f32,
       p("aud_gain_fades.f32"))
    # Two tracks: tone at 100 %, ramp at 50 %, summed.
    ff("-i", p("tone48.wav"), "-i", p("ramp48.wav"), "-filter_complex",
       "[1]volume=0.5[r];[0][r]amix=inputs=2:normalize=0:duration=longest", *f32, p("aud_mix.f32"))
    open(done, "w").close()


if __name__ == "__main__":
    sys.exit(fixture_wrapper.main(__file__, "render", "VE_RENDER_REFS", make))
