"""What the engine's benchmark scripts share: their fixture folder in the build folder,
named by the hash of the script (a changed recipe makes its clips again), and the 720p
25 fps clips they time (x264 with a keyframe every 2 s, a sine tone as 48 kHz stereo AAC)."""
import hashlib
import os
import subprocess


def fixture_folder(script, bench):
    build = os.environ.get("RW_BUILD_DIR", os.getcwd())
    digest = hashlib.sha256(open(script, "rb").read()).hexdigest()[:12]
    folder = os.path.join(build, "fixtures", f"bench-{bench}-{digest}")
    os.makedirs(folder, exist_ok=True)
    return folder


def clip(folder, name, pattern, seconds, hz):
    """The clip of the lavfi picture pattern and a tone of hz, made once."""
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        tmp = path + ".tmp.mp4"
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"{pattern}=s=1280x720:r=25:d={seconds}",
                        "-f", "lavfi", "-i", f"sine=frequency={hz}:sample_rate=48000:duration={seconds}",
                        "-ac", "2", "-c:v", "libx264", "-preset", "veryfast", "-g", "50", "-pix_fmt", "yuv420p",
                        "-c:a", "aac", "-b:a", "128k", tmp], check=True)
        os.replace(tmp, path)
    return path
