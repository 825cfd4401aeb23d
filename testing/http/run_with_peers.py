"""Starts the network peers on 127.0.0.1, exports their ports in the environment, runs the
rest of the command line and answers its exit code.

    python3 run_with_peers.py [--lifetime SECONDS] [--installer EXE] -- wine net_tests.exe ...

Besides the ports of peers.start_all it exports RW_TEST_CA, the Windows path (Z:\\...) of
the test certificate authority in DER form, which the test installs as a trusted root for
its run. With --installer the program EXE is signed in the variants of installers.py,
which the peers serve under /signed/, and RW_INSTALLER_SIGNER names the hash of the good
signer's certificate. The peers die with this process, and in any case after --lifetime
seconds.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tls"))
import installers  # noqa: E402
import mkcerts  # noqa: E402
import peers  # noqa: E402


def windows_path(p):
    return "Z:" + os.path.abspath(p).replace("/", "\\")


def main():
    args = sys.argv[1:]
    lifetime = 900
    installer = None
    while args[:1] in (["--lifetime"], ["--installer"]):
        if args[0] == "--lifetime":
            lifetime = int(args[1])
        else:
            installer = args[1]
        args = args[2:]
    if args[:1] == ["--"]:
        args = args[1:]
    if not args:
        print("usage: run_with_peers.py [--lifetime S] -- command ...", file=sys.stderr)
        return 2
    # A hard stop, so a stuck child cannot keep the peers alive.
    killer = threading.Timer(lifetime, lambda: os._exit(124))
    killer.daemon = True
    killer.start()
    folder = tempfile.mkdtemp(prefix="rw-peers-")
    try:
        bundle = mkcerts.make_bundle(folder)
        env = dict(os.environ)
        if installer:
            made = installers.make_installers(installer, os.path.join(folder, "installers"))
            peers.SIGNED_INSTALLERS.update(made["files"])
            env["RW_INSTALLER_SIGNER"] = made["signer"]
        env.update(peers.start_all(bundle))
        env["RW_TEST_CA"] = windows_path(bundle["ca"]["der"])
        env["RW_PEER_DIR"] = windows_path(folder)
        return subprocess.call(args, env=env)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
