#!/usr/bin/env python3
"""Runs a command beside a fresh local video-site peer.

  run_with_peer.py [--lifetime SECONDS] -- command args...

Makes the test certificates (testing/tls), starts site_peer.py on 127.0.0.1,
exports where it listens, runs the command and returns its exit code. The
peer and its files go away afterwards; the peer also stops by itself when its
lifetime ends.

The command runs where the run's test authority is trusted
(mkcerts.trusting_command); --no-trust runs it as it is.

Exported to the command:
  RW_SITE_TLS_PORT, RW_SITE_HTTP_PORT, RW_SITE_CTRL_PORT,
  RW_SITE_EXPIRED_PORT, RW_SITE_WRONGHOST_PORT, RW_SITE_UNTRUSTED_PORT,
  RW_SITE_DATA_DIR (Linux path of the reassembled uploads),
  RW_TLS_DIR (the certificate bundle), RW_TLS_CA_DER (the test authority, DER).
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tls"))
import mkcerts  # noqa: E402


def main(argv):
    lifetime = 900.0
    trust = True
    if "--" not in argv:
        print("usage: run_with_peer.py [--lifetime S] -- command...", file=sys.stderr)
        return 2
    split = argv.index("--")
    opts, command = argv[:split], argv[split + 1:]
    while opts:
        if opts[0] == "--lifetime" and len(opts) >= 2:
            lifetime = float(opts[1])
            opts = opts[2:]
        elif opts[0] == "--no-trust":
            trust = False
            opts = opts[1:]
        else:
            print("run_with_peer: unknown option %s" % opts[0], file=sys.stderr)
            return 2
    if not command:
        return 2

    work = tempfile.mkdtemp(prefix="rw-site-")
    peer = None
    try:
        # The certificates name the CRL on the control port, so that port is chosen first.
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        ctrl_port = probe.getsockname()[1]
        probe.close()
        tls_dir = os.path.join(work, "tls")
        mkcerts.make_bundle(tls_dir, crl_url="http://127.0.0.1:%d/ca.crl" % ctrl_port)
        data_dir = os.path.join(work, "data")
        peer = subprocess.Popen([sys.executable, os.path.join(HERE, "site_peer.py"), "--tls-dir", tls_dir,
                                 "--data-dir", data_dir, "--lifetime", str(lifetime),
                                 "--ctrl-port", str(ctrl_port)],
                                stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        ready = {}
        timer = threading.Timer(30, peer.kill)
        timer.start()
        line = peer.stdout.readline()
        timer.cancel()
        if not line:
            print("site peer did not start", file=sys.stderr)
            return 1
        ready = json.loads(line)

        env = dict(os.environ)
        for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
        for key, port in ready.items():
            env["RW_SITE_" + key.upper()] = str(port)
        env["RW_SITE_DATA_DIR"] = data_dir
        env["RW_TLS_DIR"] = tls_dir
        env["RW_TLS_CA_DER"] = os.path.join(tls_dir, "ca.der")

        child = subprocess.Popen(mkcerts.trusting_command(command, os.path.join(tls_dir, "ca.pem"), tls_dir) if trust
                                 else command, env=env)

        def forward(signum, _frame):
            child.send_signal(signum)
        signal.signal(signal.SIGTERM, forward)
        signal.signal(signal.SIGINT, forward)
        return child.wait()
    finally:
        if peer is not None:
            peer.terminate()
            try:
                peer.wait(10)
            except subprocess.TimeoutExpired:
                peer.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
