#!/usr/bin/env python3
"""Test certificates made with the openssl command line, at test time.

A test run makes its own certificate authority (never installed anywhere but
in the test's own Wine prefix) and server certificates signed by it. Besides
the good server certificate the standard bundle holds the bad ones that
clients must refuse: expired, for another host name, and signed by an
authority nobody trusts.

Command line:
  mkcerts.py bundle OUTDIR [--crl-url URL] the standard set (see make_bundle)
  mkcerts.py ca OUTDIR NAME [--cn CN]
  mkcerts.py leaf OUTDIR NAME --ca CANAME [--hosts 127.0.0.1,localhost]
             [--days N | --not-before Z --not-after Z]   (Z: YYYYMMDDHHMMSSZ)
Every certificate NAME gives NAME.pem (certificate), NAME.key (private key)
and NAME.der (certificate, DER) in OUTDIR.

Clients that check revocation (WinINet under Wine refuses a certificate whose
revocation cannot be checked) need a CRL: with a CRL address the bundle's
authority issues an empty CRL (ca.crl, DER) and its server certificates name
that address as their CRL distribution point; the test's peer serves the file.

Trust under Wine: trusting_command() wraps a test command so that its Windows
processes trust the bundle's authority (see there).
"""
import argparse
import ipaddress
import json
import os
import shutil
import subprocess
import sys
import tempfile

OPENSSL = os.environ.get("OPENSSL", "openssl")


def _run(args, cwd=None):
    proc = subprocess.run([OPENSSL] + args, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (args[0], proc.stderr.strip()))
    return proc.stdout


def _paths(outdir, name):
    base = os.path.join(outdir, name)
    return {"pem": base + ".pem", "key": base + ".key", "der": base + ".der"}


def _to_der(paths):
    _run(["x509", "-in", paths["pem"], "-outform", "DER", "-out", paths["der"]])


def make_ca(outdir, name, cn=None, days=30):
    """A self-signed certificate authority."""
    os.makedirs(outdir, exist_ok=True)
    p = _paths(outdir, name)
    _run(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256",
          "-keyout", p["key"], "-out", p["pem"], "-days", str(days),
          "-subj", "/O=Reelwright tests/CN=%s" % (cn or name),
          "-addext", "basicConstraints=critical,CA:TRUE",
          "-addext", "keyUsage=critical,keyCertSign,cRLSign",
          "-addext", "subjectKeyIdentifier=hash"])
    _to_der(p)
    return p


def _san(hosts):
    entries = []
    for h in hosts:
        try:
            ipaddress.ip_address(h)
            # Some clients match addresses only against DNS entries.
            entries += ["IP:%s" % h, "DNS:%s" % h]
        except ValueError:
            entries.append("DNS:%s" % h)
    return ",".join(entries)


def _ca_config(work, ca, san=None, crl_url=None):
    open(os.path.join(work, "index.txt"), "a").close()
    serial = os.path.join(work, "serial")
    if not os.path.exists(serial):
        with open(serial, "w") as f:
            f.write("%016X\n" % int.from_bytes(os.urandom(8), "big"))
    leaf = ""
    if san is not None:
        leaf = """[leaf]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = %s
authorityKeyIdentifier = keyid
subjectKeyIdentifier = hash
""" % san
        if crl_url:
            leaf += "crlDistributionPoints = URI:%s\n" % crl_url
    conf = os.path.join(work, "ca.cnf")
    with open(conf, "w") as f:
        f.write("""[ca]
default_ca = test_ca
[test_ca]
dir = %(work)s
database = $dir/index.txt
serial = $dir/serial
crlnumber = $dir/crlnumber
new_certs_dir = $dir
certificate = %(cert)s
private_key = %(key)s
default_md = sha256
default_crl_days = 30
policy = any
unique_subject = no
copy_extensions = none
email_in_dn = no
[any]
organizationName = optional
commonName = supplied
[crl]
authorityKeyIdentifier = keyid
%(leaf)s""" % {"work": work, "cert": ca["pem"], "key": ca["key"], "leaf": leaf})
    return conf


def make_crl(outdir, ca, name=None):
    """An empty CRL of ca: <ca>.crl (DER) beside it, or NAME.crl."""
    if isinstance(ca, str):
        ca = _paths(outdir, ca)
    out = os.path.join(outdir, (name or os.path.splitext(os.path.basename(ca["pem"]))[0]) + ".crl")
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "crlnumber"), "w") as f:
            f.write("01\n")
        conf = _ca_config(work, ca)
        pem = os.path.join(work, "crl.pem")
        _run(["ca", "-batch", "-config", conf, "-gencrl", "-crlexts", "crl", "-out", pem])
        _run(["crl", "-in", pem, "-outform", "DER", "-out", out])
    return out


def make_leaf(outdir, name, ca, hosts=("127.0.0.1", "localhost"), days=30,
              not_before=None, not_after=None, crl_url=None):
    """A server certificate for hosts signed by ca (a make_ca result or CA name).

    not_before / not_after (YYYYMMDDHHMMSSZ) give any validity window, e.g. one
    wholly in the past for an expired certificate."""
    os.makedirs(outdir, exist_ok=True)
    if isinstance(ca, str):
        ca = _paths(outdir, ca)
    p = _paths(outdir, name)
    hosts = list(hosts)
    with tempfile.TemporaryDirectory() as work:
        csr = os.path.join(work, "req.csr")
        _run(["req", "-newkey", "rsa:2048", "-nodes", "-sha256", "-keyout", p["key"],
              "-out", csr, "-subj", "/O=Reelwright tests/CN=%s" % hosts[0]])
        conf = _ca_config(work, ca, _san(hosts), crl_url)
        args = ["ca", "-batch", "-notext", "-config", conf, "-extensions", "leaf",
                "-in", csr, "-out", p["pem"]]
        if not_before or not_after:
            args += ["-startdate", not_before or "20200101000000Z",
                     "-enddate", not_after or "20991231235959Z"]
        else:
            args += ["-days", str(days)]
        _run(args)
    _to_der(p)
    return p


def make_bundle(outdir, crl_url=None):
    """ca: the trusted test authority; server: 127.0.0.1 and localhost;
    expired: same hosts, validity wholly in the past; wronghost: signed by ca
    for another name; untrusted: the right hosts, signed by rogue-ca.
    With crl_url: ca.crl, named by the certificates that ca signs."""
    os.makedirs(outdir, exist_ok=True)
    tag = os.urandom(4).hex()
    ca = make_ca(outdir, "ca", cn="Reelwright Test CA %s" % tag)
    rogue = make_ca(outdir, "rogue-ca", cn="Reelwright Rogue CA %s" % tag)
    files = {
        "ca": ca,
        "rogue-ca": rogue,
        "server": make_leaf(outdir, "server", ca, crl_url=crl_url),
        "expired": make_leaf(outdir, "expired", ca, not_before="20200101000000Z",
                             not_after="20200201000000Z", crl_url=crl_url),
        "wronghost": make_leaf(outdir, "wronghost", ca, hosts=["wrong-host.invalid"], crl_url=crl_url),
        "untrusted": make_leaf(outdir, "untrusted", rogue),
    }
    if crl_url:
        files["crl"] = {"der": make_crl(outdir, ca), "url": crl_url}
    with open(os.path.join(outdir, "bundle.json"), "w") as f:
        json.dump(files, f, indent=1)
    return files


HOST_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def trusting_command(command, ca_pem, workdir):
    """command (an argv list), changed so that its Windows processes trust ca_pem.

    Wine 8 builds its Root store only from the host's CA bundle, which each
    Windows process reads itself; certificates added through the store API or
    the registry are not used. So the command runs in a private mount namespace
    where HOST_BUNDLE is overlaid by a copy that also holds ca_pem; nothing
    outside the command sees it. Needs unshare and the right to mount (root);
    otherwise the command comes back unchanged, with a warning."""
    if not os.path.isfile(HOST_BUNDLE) or shutil.which("unshare") is None:
        print("mkcerts: cannot overlay %s; the test authority is not trusted" % HOST_BUNDLE, file=sys.stderr)
        return list(command)
    probe = subprocess.run(["unshare", "-m", "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        print("mkcerts: no mount namespace; the test authority is not trusted", file=sys.stderr)
        return list(command)
    bundle = os.path.join(workdir, "trusted-bundle.crt")
    with open(bundle, "wb") as out:
        with open(HOST_BUNDLE, "rb") as f:
            out.write(f.read())
        with open(ca_pem, "rb") as f:
            out.write(b"\n" + f.read())
    script = 'mount --bind "$0" %s && exec "$@"' % HOST_BUNDLE
    return ["unshare", "-m", "sh", "-c", script, bundle] + list(command)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest="cmd", required=True)
    b = sub.add_parser("bundle")
    b.add_argument("outdir")
    b.add_argument("--crl-url")
    c = sub.add_parser("ca")
    c.add_argument("outdir")
    c.add_argument("name")
    c.add_argument("--cn")
    c.add_argument("--days", type=int, default=30)
    l = sub.add_parser("leaf")
    l.add_argument("outdir")
    l.add_argument("name")
    l.add_argument("--ca", required=True)
    l.add_argument("--hosts", default="127.0.0.1,localhost")
    l.add_argument("--days", type=int, default=30)
    l.add_argument("--not-before")
    l.add_argument("--not-after")
    l.add_argument("--crl-url")
    a = ap.parse_args(argv)
    if a.cmd == "bundle":
        print(json.dumps(make_bundle(a.outdir, a.crl_url), indent=1))
    elif a.cmd == "ca":
        print(json.dumps(make_ca(a.outdir, a.name, a.cn, a.days)))
    else:
        print(json.dumps(make_leaf(a.outdir, a.name, a.ca, a.hosts.split(","), a.days,
                                   a.not_before, a.not_after, a.crl_url)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
