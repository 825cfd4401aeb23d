#!/usr/bin/env python3
"""Export throughput and peak memory, one row per output format of the engine's
table (its default video and audio encoder), plus MPEG-4/AAC in MP4 and
MJPEG/PCM in AVI.

The work is what a user exports: a program of two 15 s clips (1280x720,
25 fps, H.264, stereo 48 kHz AAC) on the video track with a one-second
crossfade over the first clip's last second into the second clip's held first
picture, both clips' sound on the first audio track, exported over the range
the program's conversion driver uses (0 to 29.9 s) at 4 Mbit/s.

- ours: bench_export.exe under wine builds that program and exports it as the
  driver does (slider, resizer, audio process node, checked parameters).
- ffmpeg.exe of the same FFmpeg build under wine (see build-ffmpeg-exe.sh), on
  the same clips: decode (4 threads per input), the crossfade through tpad and
  xfade, the sound through concat, scale/pad/fps where the row needs them, the
  same encoder with the same settings (8 threads for video, 1 for audio).
- Debian's native ffmpeg with the same command, for the rows whose encoders
  are the same libraries (not H.264: Debian's ffmpeg has no openh264).

Each side is timed from the start of the transcode to its end, without the
process start: ours from Start to the end event, ffmpeg's by its own
-benchmark "rtime". Peak memory is each process's maximum resident set
(GNU time). Three rounds alternate the sides row by row; medians are printed."""
import os
import re
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import bench_clips  # noqa: E402

src = os.environ["RW_SOURCE_DIR"]
bin_dir = os.environ["RW_BIN_DIR"]
here = os.path.dirname(os.path.abspath(__file__))
folder = bench_clips.fixture_folder(__file__, "export")
VIDEO_THREADS = 8
DECODE_THREADS = 4
BITRATE = 4000000
CLIP_SECONDS = 15
ROUNDS = int(os.environ.get("RW_EXPORT_ROUNDS", "3"))

# name, container, video, audio, muxer, extension (the engine's table; "-" for none)
ROWS = [
    ("xvid-mp3-avi", "AVI ", "XVID", "MP3 ", "avi", "avi"),
    ("h264-aac-mp4", "MP4 ", "H264", "AAC ", "mp4", "mp4"),
    ("h264-aac-mov", "MOV ", "H264", "AAC ", "mov", "mov"),
    ("mpeg4-aac-3gp", "3GP ", "MP4V", "AAC ", "3gp", "3gp"),
    ("wmv2-wma2-wmv", "WMV ", "WMV2", "WMA2", "asf", "wmv"),
    ("h264-aac-mkv", "MKV ", "H264", "AAC ", "matroska", "mkv"),
    ("vp8-vorbis-webm", "WEBM", "VP80", "VORB", "webm", "webm"),
    ("flv1-mp3-flv", "FLV ", "FLV1", "MP3 ", "flv", "flv"),
    ("mpeg1-mp2-mpg", "MPG ", "MPG1", "MP2 ", "mpeg", "mpg"),
    ("mpeg2-ac3-vob", "VOB ", "MPG2", "AC3 ", "dvd", "vob"),
    ("mpeg2-mp2-ts", "TS  ", "MPG2", "MP2 ", "mpegts", "ts"),
    ("gif", "GIF ", "GIF ", "-", "gif", "gif"),
    ("pcm-wav", "WAV ", "-", "PCM ", "wav", "wav"),
    ("mp3", "MP3 ", "-", "MP3 ", "mp3", "mp3"),
    ("aac-m4a", "M4A ", "-", "AAC ", "ipod", "m4a"),
    ("wma2-wma", "WMA ", "-", "WMA2", "asf", "wma"),
    ("vorbis-ogg", "OGG ", "-", "VORB", "ogg", "ogg"),
    ("flac", "FLAC", "-", "FLAC", "flac", "flac"),
    ("mpeg4-aac-mp4", "MP4 ", "MP4V", "AAC ", "mp4", "mp4"),
    ("mjpeg-pcm-avi", "AVI ", "MJPG", "PCM ", "avi", "avi"),
]
# GIF runs at what a GIF is made at.
FPS = {"GIF ": 10}


def encoder_options(row, checked):
    """ffmpeg's output options for the converter's settings of this row (encoders.cpp)."""
    _, cont, vcc, acc, muxer, _ = row
    w, h, fps, vb, rate, channels, ab, _ = checked
    opts = []
    if vcc != "-":
        rate_opts = ["-b:v", str(vb), "-maxrate:v", str(vb * 3 // 2), "-bufsize:v", str(vb * 3 // 2), "-bf", "0"]
        gop = str(round(fps * 2))
        tag = {"XVID": "XVID", "DIV3": "DIV3"}.get(vcc) if cont == "AVI " else None
        if vcc == "H264":
            opts += ["-c:v", "libopenh264", *rate_opts, "-g", gop, "-profile:v", "constrained_baseline",
                     "-rc_mode", "bitrate", "-allow_skip_frames", "0"]
        elif vcc in ("MP4V", "XVID"):
            opts += ["-c:v", "mpeg4", *rate_opts, "-g", "12"] + (["-tag:v", "FMP4"] if cont == "AVI " and vcc == "MP4V" else [])
        elif vcc == "MJPG":
            opts += ["-c:v", "mjpeg", *rate_opts, "-g", "12", "-pix_fmt", "yuvj420p"]
        elif vcc == "VP80":
            opts += ["-c:v", "libvpx", *rate_opts, "-g", gop, "-deadline", "realtime", "-cpu-used", "8"]
        elif vcc in ("MPG1", "MPG2"):
            buf = str(min(vb * 3 // 2, 327680 if vcc == "MPG1" else 1835008))
            opts += ["-c:v", "mpeg1video" if vcc == "MPG1" else "mpeg2video", "-b:v", str(vb),
                     "-maxrate:v", str(vb * 3 // 2), "-bufsize:v", buf, "-bf", "0", "-g", "12"]
        elif vcc == "GIF ":
            opts += ["-c:v", "gif", "-pix_fmt", "rgb8"]
        else:
            opts += ["-c:v", {"WMV2": "wmv2", "FLV1": "flv", "DIV3": "msmpeg4"}[vcc], *rate_opts, "-g", "12"]
        if tag:
            opts += ["-tag:v", tag]
        opts += ["-threads:v", str(VIDEO_THREADS)]
    if acc != "-":
        codec = {"PCM ": "pcm_s16le", "MP3 ": "libmp3lame", "AAC ": "aac", "AC3 ": "ac3", "MP2 ": "mp2",
                 "WMA2": "wmav2", "VORB": "libvorbis", "FLAC": "flac"}[acc]
        opts += ["-c:a", codec, "-ar", str(rate), "-ac", str(channels), "-threads:a", "1"]
        if ab > 0 and acc not in ("PCM ", "FLAC"):
            opts += ["-b:a", str(ab)]
        if acc == "VORB":
            opts += ["-maxrate:a", str(ab * 3 // 2)]
        if acc == "MP3 ":
            opts += ["-abr", "0"]
    if muxer in ("mp4", "ipod"):
        opts += ["-movflags", "+faststart"]
    return opts + ["-f", muxer]


def graph(row, checked):
    """The program through ffmpeg's filters: B's first picture held for the crossfade,
    then B; the sound of A then B."""
    _, cont, vcc, acc, _, _ = row
    w, h, fps, *_ = checked
    parts, maps = [], []
    if vcc != "-":
        chain = f"[0:v][vb]xfade=transition=fade:duration=1:offset={CLIP_SECONDS - 1}"
        if (w, h) != (1280, 720):
            # The resizer's fit with bars, by display size, on even numbers.
            sh = round(w * 720 / 1280 / 2) * 2
            y = ((h - sh) // 2) & ~1
            chain += f",scale={w}:{sh},pad={w}:{h}:0:{y}"
        if abs(fps - 25) > 1e-6:
            chain += f",fps={fps:.6f}"
        parts.append("[1:v]tpad=start=25:start_mode=clone[vb];" + chain + "[v]")
        maps += ["-map", "[v]"]
    if acc != "-":
        parts.append("[0:a][1:a]concat=n=2:v=0:a=1[a]")
        maps += ["-map", "[a]"]
    return ["-filter_complex", ";".join(parts), *maps]


def win(p):
    return "Z:" + p.replace("/", "\\")


def timed(cmd, cwd=None):
    """Runs cmd under GNU time: its output and its peak resident set in MB."""
    r = subprocess.run(["/usr/bin/time", "-f", "RWMAXRSS=%M", *cmd], cwd=cwd, capture_output=True, text=True)
    out = r.stdout + r.stderr
    m = re.search(r"RWMAXRSS=(\d+)", out)
    if r.returncode != 0 or not m:
        raise RuntimeError(f"{os.path.basename(cmd[1] if cmd[0] == 'wine' else cmd[0])} failed: {out.strip()[-400:]}")
    return out, int(m.group(1)) / 1024


def ours(row, a, b, out):
    _, cont, vcc, acc, _, _ = row
    text, mb = timed(["wine", os.path.join(bin_dir, "bench_export.exe"), win(a), win(b), win(out), cont, vcc, acc,
                      str(FPS.get(cont, 25)), str(BITRATE)], cwd=bin_dir)
    ms = re.search(r"ours_ms=([0-9.]+)", text)
    ck = re.search(r"checked=(\S+) (\S+) (\S+) (\S+) (\S+) (\S+) (\S+) (\S+)", text)
    if not ms or not ck:
        raise RuntimeError("bench_export.exe: " + text.strip()[-300:])
    g = ck.groups()
    checked = (int(g[0]), int(g[1]), float(g[2]), int(g[3]), int(g[4]), int(g[5]), int(g[6]), float(g[7]))
    return float(ms.group(1)), mb, checked


def peer(exe, row, checked, a, b, out, cwd=None):
    cmd = [*exe, "-hide_banner", "-nostats", "-benchmark", "-nostdin", "-y",
           "-threads", str(DECODE_THREADS), "-i", a, "-threads", str(DECODE_THREADS), "-i", b,
           "-filter_complex_threads", "1", *graph(row, checked), "-t", f"{checked[7]:.3f}",
           *encoder_options(row, checked), out]
    text, mb = timed(cmd, cwd=cwd)
    m = re.search(r"rtime=([0-9.]+)s", text)
    if not m:
        raise RuntimeError("no -benchmark figure: " + text.strip()[-300:])
    return float(m.group(1)) * 1000, mb


def native_encoders():
    out = subprocess.run(["ffmpeg", "-hide_banner", "-encoders"], capture_output=True, text=True).stdout
    return {line.split()[1] for line in out.splitlines() if len(line.split()) > 1}


def main():
    ffexe, why = None, ""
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
    a = bench_clips.clip(folder, "a.mp4", "testsrc2", CLIP_SECONDS, 330)
    b = bench_clips.clip(folder, "b.mp4", "testsrc", CLIP_SECONDS, 550)
    native = native_encoders()
    # One wine server for the whole run, so no side pays for starting it.
    # (It keeps the descriptors it inherits: give it none to hold.)
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run(["wineserver", "-p"], **quiet)
    subprocess.run(["wine", "cmd", "/c", "exit"], **quiet)
    status = 0
    # RW_EXPORT_ROWS="name,name": only those rows (while profiling one).
    only = set(filter(None, os.environ.get("RW_EXPORT_ROWS", "").split(",")))
    for row in ROWS:
        if only and row[0] not in only:
            continue
        name, cont, vcc, acc, muxer, ext = row
        same_native = vcc != "H264" and "libopenh264" not in native
        runs = {"ours": [], "exe": [], "native": []}
        try:
            for _ in range(ROUNDS):
                o = os.path.join(folder, f"ours.{ext}")
                ms, mb, checked = ours(row, a, b, o)
                runs["ours"].append((ms, mb))
                os.remove(o)
                if ffexe:
                    o = os.path.join(folder, f"exe.{ext}")
                    runs["exe"].append(peer(["wine", ffexe], row, checked, win(a), win(b), win(o),
                                            cwd=os.path.dirname(ffexe)))
                    os.remove(o)
                if same_native:
                    o = os.path.join(folder, f"native.{ext}")
                    runs["native"].append(peer(["ffmpeg"], row, checked, a, b, o))
                    os.remove(o)
        except RuntimeError as e:
            print(f"export {name}: failed: {e}")
            status = 1
            sys.stdout.flush()
            continue
        med = {k: (statistics.median(r[0] for r in v), statistics.median(r[1] for r in v)) for k, v in runs.items() if v}
        ot, om = med["ours"]
        if "exe" in med:
            et, em = med["exe"]
            print(f"export {name}: ratio {ot / et:.3f} (ours {ot:.1f} ms, ffmpeg.exe {et:.1f} ms)")
            print(f"export {name} memory: ratio {om / em:.3f} (ours {om:.1f} MB, ffmpeg.exe {em:.1f} MB)")
        if "native" in med:
            nt, nm = med["native"]
            print(f"export {name} native: ratio {ot / nt:.3f} (ours {ot:.1f} ms, native ffmpeg {nt:.1f} ms;"
                  f" memory ours {om:.1f} MB, native {nm:.1f} MB)")
        else:
            print(f"export {name} native: no counterpart (Debian's ffmpeg has no openh264; libx264 is another encoder)")
        sys.stdout.flush()
    if not ffexe:
        print(f"export: no ffmpeg.exe of the same build, so only native ffmpeg is compared ({why or 'not built'})")
    return status


if __name__ == "__main__":
    sys.exit(main())
