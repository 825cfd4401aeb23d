#!/usr/bin/env python3
"""Imaging test wrapper.

Before the test: makes the picture fixtures with the machine's own ffmpeg (cached by
recipe), writes what ffmpeg decodes from each as raw BGRA beside it (<name>.bgra, with
<name>.size holding "W H"), and writes the damaged files the readers must refuse.
Then runs the rest of argv (the test under wine) with IMG_FIXTURES and IMG_OUT set.
After the test: every file the test saved into IMG_OUT with an <file>.expect sidecar
("exact W H", "tol N W H" per channel or "mean N W H"
for lossy files, pixels in <file>.bgra) is decoded by ffmpeg and compared;
a file that ffprobe cannot read, or a pixel that differs, fails the run."""
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

RECIPES = {
    # name: ffmpeg arguments (inputs and options) before the output file
    "rgb.png": ["-f", "lavfi", "-i", "testsrc=s=64x48:d=1", "-frames:v", "1", "-pix_fmt", "rgb24"],
    "rgba.png": ["-f", "lavfi", "-i", "testsrc=s=64x48:d=1", "-frames:v", "1",
                 "-vf", "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*4'", "-pix_fmt", "rgba"],
    "pal.gif": ["-f", "lavfi", "-i", "testsrc=s=64x48:d=1", "-frames:v", "1",
                "-vf", "split[a][b];[a]palettegen=max_colors=64[p];[b][p]paletteuse=dither=none"],
    "anim.gif": ["-f", "lavfi", "-i", "testsrc=s=48x32:r=5:d=0.6",
                 "-vf", "split[a][b];[a]palettegen=max_colors=32[p];[b][p]paletteuse=dither=none"],
    "rgb.tif": ["-f", "lavfi", "-i", "testsrc=s=64x48:d=1", "-frames:v", "1", "-pix_fmt", "rgb24",
                "-compression_algo", "raw"],
    "photo.jpg": ["-f", "lavfi", "-i", "testsrc2=s=160x120:d=1", "-frames:v", "1", "-q:v", "2",
                  "-pix_fmt", "yuvj444p"],
    # A photo-like picture: smooth gradients with grain.
    "photo.png": ["-f", "lavfi", "-i", "gradients=s=640x480:c0=0x2050a0:c1=0xf0c080:c2=0x306020:nb_colors=3:seed=7:d=1",
                  "-frames:v", "1", "-vf", "noise=alls=12:allf=u,format=rgb24"],
    # Odd sizes with each row filter of the format, three and four bytes a pixel, and a
    # 16-bit file.
    "rgba_sub.png": ["-f", "lavfi", "-i", "testsrc=s=37x23:d=1", "-frames:v", "1",
                     "-vf", "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*7'", "-pred", "sub"],
    "rgba_up.png": ["-f", "lavfi", "-i", "testsrc=s=37x23:d=1", "-frames:v", "1",
                    "-vf", "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='Y*11'", "-pred", "up"],
    "rgba_avg.png": ["-f", "lavfi", "-i", "testsrc=s=37x23:d=1", "-frames:v", "1",
                     "-vf", "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*Y'", "-pred", "avg"],
    "rgba_paeth.png": ["-f", "lavfi", "-i", "testsrc=s=37x23:d=1", "-frames:v", "1",
                       "-vf", "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255-X*5'", "-pred", "paeth"],
    "rgb_mixed.png": ["-f", "lavfi", "-i", "testsrc=s=37x23:d=1", "-frames:v", "1", "-pix_fmt", "rgb24",
                      "-pred", "mixed"],
    "rgba16.png": ["-f", "lavfi", "-i", "testsrc=s=37x23:d=1", "-frames:v", "1", "-pix_fmt", "rgba64be"],
    "few.png": ["-f", "lavfi", "-i", "testsrc=s=64x48:d=1", "-frames:v", "1",
                "-vf", "split[a][b];[a]palettegen=max_colors=200:reserve_transparent=0[p];[b][p]paletteuse=dither=none,format=rgb24"],
}


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args], check=True)


def decode(path, out_bgra):
    """What ffmpeg decodes (first frame) as raw BGRA; answers (W, H)."""
    ffmpeg("-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", out_bgra)
    info = json.loads(subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
         "-of", "json", path], check=True, capture_output=True, text=True).stdout)
    s = info["streams"][0]
    return s["width"], s["height"]


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, rows=None):
    sig = b"\x89PNG\r\n\x1a\n"
    ihdr = png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    raw = rows if rows is not None else b""
    return sig + ihdr + png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b"")


def gif_zero_frames():
    # Header, a 4x4 screen with a 2-entry colour table, and the trailer at once.
    return b"GIF89a" + struct.pack("<HHBBB", 4, 4, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff" + b"\x3b"


def gif_index_past_palette():
    # A 4x1 image with a 2-entry table whose pixels use index 3 (LZW, code size 2).
    head = b"GIF89a" + struct.pack("<HHBBB", 4, 1, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    desc = b"\x2c" + struct.pack("<HHHHB", 0, 0, 4, 1, 0)
    # Codes (3 bits each): clear(4), 3, 3, 3, 3, end(5), packed LSB first.
    codes = [4, 3, 3, 3, 3, 5]
    bits, nbits, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += 3
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    data = b"\x02" + bytes([len(out)]) + bytes(out) + b"\x00"
    return head + desc + data + b"\x3b"


def gif_huge():
    head = b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    desc = b"\x2c" + struct.pack("<HHHHB", 0, 0, 65535, 65535, 0)
    return head + desc + b"\x02\x02\x44\x01\x00" + b"\x3b"


def with_chunk(png_bytes, kind, data):
    """The file with one more chunk right after its header."""
    return png_bytes[:33] + png_chunk(kind, data) + png_bytes[33:]


def hostile(folder):
    good_png = open(os.path.join(folder, "rgb.png"), "rb").read()
    rgba_png = open(os.path.join(folder, "rgba_sub.png"), "rb").read()
    # A gamma chunk changes what a colour-managing reader answers: such a file is not plain.
    with open(os.path.join(folder, "gamma.png"), "wb") as f:
        f.write(with_chunk(rgba_png, b"gAMA", struct.pack(">I", 45455)))
    # A text chunk changes nothing.
    with open(os.path.join(folder, "text.png"), "wb") as f:
        f.write(with_chunk(rgba_png, b"tEXt", b"Comment\0skin"))
    jpg = open(os.path.join(folder, "photo.jpg"), "rb").read()
    tif = open(os.path.join(folder, "rgb.tif"), "rb").read()
    files = {
        "bad_truncated.png": good_png[:60],
        "bad_zero.png": png(0, 0),
        "bad_huge.png": png(100000, 100000, b"\x00" * 16),
        "bad_zero_frames.gif": gif_zero_frames(),
        "bad_index.gif": gif_index_past_palette(),
        "bad_huge.gif": gif_huge(),
        "bad_truncated.jpg": jpg[:200],
        "bad_truncated.tif": tif[:40],
        "bad_garbage.png": bytes((i * 131 + 7) & 0xFF for i in range(3000)),
        # One bit of the picture data flipped: its checksum no longer matches.
        "bad_crc.png": rgba_png[:90] + bytes([rgba_png[90] ^ 0x10]) + rgba_png[91:],
        "bad_empty.gif": b"",
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def make_fixtures(build):
    key = hashlib.sha1(json.dumps(RECIPES, sort_keys=True).encode() + open(__file__, "rb").read()).hexdigest()[:12]
    folder = os.path.join(build, "imaging_fixtures", key)
    if os.path.isfile(os.path.join(folder, ".done")):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, args in RECIPES.items():
        path = os.path.join(folder, name)
        ffmpeg(*args, path)
        w, h = decode(path, path + ".bgra")
        with open(path + ".size", "w") as f:
            f.write(f"{w} {h}\n")
    hostile(folder)
    open(os.path.join(folder, ".done"), "w").close()
    return folder


def check_saved(out):
    failures, checked = [], 0
    for name in sorted(os.listdir(out)):
        if not name.endswith(".expect"):
            continue
        saved = os.path.join(out, name[:-len(".expect")])
        kind = open(os.path.join(out, name)).read().split()
        checked += 1
        if not os.path.isfile(saved):
            failures.append(f"{saved}: not written")
            continue
        try:
            w, h = decode(saved, saved + ".ffmpeg.bgra")
        except subprocess.CalledProcessError:
            failures.append(f"{saved}: ffmpeg cannot read it")
            continue
        want_w, want_h = int(kind[-2]), int(kind[-1])
        if (w, h) != (want_w, want_h):
            failures.append(f"{saved}: {w}x{h}, expected {want_w}x{want_h}")
            continue
        tol = 0 if kind[0] == "exact" else int(kind[1])
        got = open(saved + ".ffmpeg.bgra", "rb").read()
        want = open(saved + ".bgra", "rb").read()
        if len(got) != len(want):
            failures.append(f"{saved}: {len(got)} bytes decoded, {len(want)} expected")
            continue
        if kind[0] == "mean":
            # Lossy files: the mean colour difference over all pixels.
            diffs = [abs(got[i] - want[i]) for i in range(len(want)) if i % 4 != 3]
            mean = sum(diffs) / max(1, len(diffs))
            print(f"imaging_fixtures: {os.path.basename(saved)} mean difference {mean:.2f}")
            if mean > tol:
                failures.append(f"{saved}: mean difference {mean:.2f} (allowed {tol})")
            continue
        worst, where = 0, -1
        for i in range(len(want)):
            if i % 4 == 3:
                continue  # alpha is checked by the test where it matters
            d = abs(got[i] - want[i])
            if d > worst:
                worst, where = d, i
        if worst > tol:
            px = where // 4
            failures.append(f"{saved}: pixel ({px % w}, {px // w}) differs by {worst} (allowed {tol})")
    return checked, failures


def main():
    argv = sys.argv[1:]
    if argv and argv[0] == "--":
        argv = argv[1:]
    build = os.environ.get("RW_BUILD_DIR", tempfile.gettempdir())
    fixtures = make_fixtures(build)
    out = tempfile.mkdtemp(prefix="rw_imaging_out_")
    env = dict(os.environ, IMG_FIXTURES=fixtures, IMG_OUT=out)
    rc = subprocess.run(argv, env=env).returncode
    checked, failures = check_saved(out)
    print(f"imaging_fixtures: {checked} saved file(s) read back by ffmpeg")
    for f in failures:
        print("imaging_fixtures: FAIL " + f)
    if not failures:
        shutil.rmtree(out, ignore_errors=True)
    if rc == 0 and (failures or checked == 0):
        rc = 1
    sys.exit(rc)


if __name__ == "__main__":
    main()
