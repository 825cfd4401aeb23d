#!/usr/bin/env python3
"""Makes the engine's media fixtures with the machine's own ffmpeg, writes what
ffprobe says of each as key=value lines, then runs the rest of argv (the test
under wine) with VE_FIXTURES set to the folder. Fixtures are cached by recipe."""
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing", "support"))
import fixture_wrapper  # noqa: E402


# Frame N shows N as a 4x4 grid of 80x60 blocks: block b is white when bit b is set.
PATTERN = ("geq=lum='if(bitand(N,pow(2,floor(X/80)+4*floor(Y/60))),235,16)':cb=128:cr=128")


def video_src(rate, seconds, size="320x240"):
    return ["-f", "lavfi", "-i", f"color=c=black:s={size}:r={rate}:d={seconds},{PATTERN}"]


def sine(rate=48000, seconds=4, layout="stereo"):
    return ["-f", "lavfi", "-i", f"sine=frequency=440:sample_rate={rate}:duration={seconds},"
            f"aformat=channel_layouts={layout}"]


# Sample n holds (n mod 4096) as a ramp in -0.9..0.9, so a position can be read back.
RAMP = ["-f", "lavfi", "-i", "aevalsrc='mod(n,4096)/4096*1.8-0.9':s=44100:d=3"]

RECIPES = {
    # name: ffmpeg arguments after the inputs
    "mpeg4_bframes.avi": video_src(25, 4) + sine() + [
        "-c:v", "mpeg4", "-q:v", "3", "-bf", "2", "-g", "12", "-c:a", "libmp3lame", "-b:a", "128k"],
    "h264_aac.mp4": video_src("30000/1001", 3) + sine() + [
        "-c:v", "libx264", "-preset", "veryfast", "-g", "12", "-sc_threshold", "0", "-pix_fmt", "yuv420p",
        "-c:a", "aac", "-b:a", "128k"],
    "anamorphic.mp4": video_src(25, 2) + [
        "-vf", "setsar=4/3", "-c:v", "libx264", "-preset", "veryfast", "-g", "12", "-pix_fmt", "yuv420p"],
    "mjpeg_pcm.avi": video_src(25, 2) + sine(44100, 2, "mono") + [
        "-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"],
    "vp8_vorbis.webm": video_src(25, 3) + sine(48000, 3) + [
        "-c:v", "libvpx", "-b:v", "1M", "-g", "12", "-c:a", "libvorbis"],
    "mpeg2.mpg": video_src(25, 2) + sine(48000, 2) + [
        "-c:v", "mpeg2video", "-q:v", "3", "-g", "12", "-c:a", "mp2"],
    "h264_ac3.mkv": video_src(25, 2) + sine(48000, 2) + [
        "-c:v", "libx264", "-preset", "veryfast", "-g", "12", "-pix_fmt", "yuv420p", "-c:a", "ac3"],
    "ramp.wav": RAMP + ["-c:a", "pcm_s16le"],
    "tone.mp3": sine(44100, 3) + ["-c:a", "libmp3lame", "-b:a", "128k"],
    "still.png": ["-f", "lavfi", "-i", f"color=c=black:s=320x240:d=1,{PATTERN.replace('N', '5')}",
                  "-frames:v", "1", "-update", "1"],
    "still.jpg": ["-f", "lavfi", "-i", f"color=c=black:s=320x240:d=1,{PATTERN.replace('N', '9')}",
                  "-frames:v", "1", "-q:v", "2", "-update", "1"],
    "noise.avi": ["-f", "lavfi", "-i", "nullsrc=s=160x120:r=25:d=1,geq=random(1)*255:128:128",
                  "-c:v", "mjpeg", "-q:v", "5"],
}


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path],
                         check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    lines = []
    fmt = data.get("format", {})
    lines.append(f"format.name={fmt.get('format_name', '')}")
    lines.append(f"format.duration={fmt.get('duration', '0')}")
    lines.append(f"format.size={fmt.get('size', '0')}")
    seen = {"video": 0, "audio": 0}
    for s in data.get("streams", []):
        kind = s.get("codec_type")
        if kind not in seen or s.get("disposition", {}).get("attached_pic"):
            continue
        p = f"{kind}{seen[kind]}"
        seen[kind] += 1
        for key in ("codec_name", "width", "height", "avg_frame_rate", "r_frame_rate", "sample_rate",
                    "channels", "duration", "nb_frames", "sample_aspect_ratio", "display_aspect_ratio"):
            if key in s:
                lines.append(f"{p}.{key}={s[key]}")
    lines.append(f"video.count={seen['video']}")
    lines.append(f"audio.count={seen['audio']}")
    return "\n".join(lines) + "\n"


def make(folder):
    os.makedirs(folder, exist_ok=True)
    for name, args in RECIPES.items():
        path = os.path.join(folder, name)
        if os.path.exists(path) and os.path.exists(path + ".probe"):
            continue
        tmp = os.path.join(folder, "tmp." + name)
        subprocess.run(["ffmpeg", "-v", "error", "-y", *args, tmp], check=True)
        with open(tmp + ".probe", "w") as f:
            f.write(probe(tmp))
        os.replace(tmp + ".probe", path + ".probe")
        os.replace(tmp, path)
    # Files that must fail, and a copy under a name beyond ASCII.
    extra = os.path.join(folder, "extra.done")
    if not os.path.exists(extra):
        open(os.path.join(folder, "empty.avi"), "wb").close()
        with open(os.path.join(folder, "garbage.mp4"), "wb") as f:
            f.write(b"This is not a video file at all, just some words.\r\n" * 40)
        with open(os.path.join(folder, "project.avi"), "wb") as f:
            f.write(b"VEPROJECT 1\r\nrate 1000\r\ntrack video\r\ntrack audio 1\r\ntrack audio 2\r\nend")
        with open(os.path.join(folder, "h264_aac.mp4"), "rb") as f:
            data = f.read()
        with open(os.path.join(folder, "truncated.mp4"), "wb") as f:
            f.write(data[: len(data) // 3])
        shutil.copyfile(os.path.join(folder, "h264_aac.mp4"), os.path.join(folder, "Überraschung_日本語.mp4"))
        shutil.copyfile(os.path.join(folder, "h264_aac.mp4.probe"),
                        os.path.join(folder, "Überraschung_日本語.mp4.probe"))
        open(extra, "w").close()


if __name__ == "__main__":
    sys.exit(fixture_wrapper.main(__file__, "engine", "VE_FIXTURES", make, locked=True))
