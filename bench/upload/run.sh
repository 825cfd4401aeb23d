#!/bin/bash
# ./rw bench upload: one file uploaded to the local site peer through the upload wrapper and
# through Upvane.dll driven directly, in the same run; prints the ratio line.
# Needs RW_BUILD_DIR (a configured build folder) and the Wine environment of ./rw.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${RW_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
build=${RW_BUILD_DIR:?RW_BUILD_DIR is not set}
cmake --build "$build" --target bench_upload -- -j"$(nproc)" > "$build/bench-upload-build.log" 2>&1 ||
  { tail -n 40 "$build/bench-upload-build.log" >&2; exit 1; }
cd "$build/bin"
python3 "$root/testing/site/run_with_peer.py" --lifetime 900 -- wine upload-bench/bench_upload.exe
