"""What the media fixture wrappers share: the folder a wrapper's fixtures are cached in
(named by the hash of the wrapper, so a changed recipe makes them again) and running the
rest of argv (after an optional "--") with that folder in the environment; without argv
the folder is printed."""
import fcntl
import hashlib
import os
import subprocess
import sys


def main(script, prefix, env_name, make, locked=False):
    argv = sys.argv[1:]
    if argv and argv[0] == "--":
        argv = argv[1:]
    base = os.environ.get("RW_BUILD_DIR") or os.getcwd()
    digest = hashlib.sha256(open(script, "rb").read()).hexdigest()[:12]
    folder = os.path.join(base, "fixtures", prefix + "-" + digest)
    if locked:
        # Test executables that share these files may start together: one makes them, the
        # others wait, so none reads a file another is rewriting.
        os.makedirs(os.path.dirname(folder), exist_ok=True)
        with open(folder + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            make(folder)
    else:
        make(folder)
    if not argv:
        print(folder)
        return 0
    return subprocess.call(argv, env=dict(os.environ, **{env_name: folder}))
