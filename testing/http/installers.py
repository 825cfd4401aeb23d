"""Signed test installers, made at test time from one unsigned program.

    make_installers(exe, outdir) -> {"signer": SHA-256 hex, "files": {variant: path}}

Variants: "good" (signed by the run's own signer, whose certificate hash the tests pin),
"other" (signed by another self-signed certificate), "tampered" (the good file with one
byte of its code changed after signing) and "unsigned" (the program as built). Both
certificates are new for every run; nothing is installed anywhere.
"""
import hashlib
import os
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tls"))
import mkcerts  # noqa: E402

OSSLSIGNCODE = os.environ.get("OSSLSIGNCODE", "osslsigncode")


def _signer(outdir, name, cn):
    key, pem, der = (os.path.join(outdir, name + ext) for ext in (".key", ".pem", ".der"))
    mkcerts._run(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-keyout", key,
                  "-out", pem, "-days", "30", "-subj", "/O=Reelwright tests/CN=%s" % cn,
                  "-addext", "extendedKeyUsage=codeSigning"])
    mkcerts._run(["x509", "-in", pem, "-outform", "DER", "-out", der])
    with open(der, "rb") as f:
        return key, pem, hashlib.sha256(f.read()).hexdigest().upper()


def _sign(src, dst, key, pem):
    proc = subprocess.run([OSSLSIGNCODE, "sign", "-certs", pem, "-key", key, "-h", "sha256",
                           "-n", "Reelwright test installer", "-in", src, "-out", dst],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if proc.returncode != 0:
        raise RuntimeError("osslsigncode failed: %s" % proc.stdout.strip())


def _first_section_data(data):
    """Offset of the first section's raw data in a PE file."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections = pe + 24 + struct.unpack_from("<H", data, pe + 20)[0]
    return struct.unpack_from("<I", data, sections + 20)[0]


def make_installers(exe, outdir):
    os.makedirs(outdir, exist_ok=True)
    key, pem, pinned = _signer(outdir, "signer", "Reelwright Test Signer %s" % os.urandom(4).hex())
    other_key, other_pem, _ = _signer(outdir, "other-signer", "Somebody Else")
    files = {v: os.path.join(outdir, v + ".exe") for v in ("good", "other", "tampered", "unsigned")}
    _sign(exe, files["good"], key, pem)
    _sign(exe, files["other"], other_key, other_pem)
    shutil.copyfile(exe, files["unsigned"])
    data = bytearray(open(files["good"], "rb").read())
    data[_first_section_data(data) + 64] ^= 0xFF
    with open(files["tampered"], "wb") as f:
        f.write(data)
    return {"signer": pinned, "files": files}
