#!/usr/bin/env bash
# ./rw bench library: makes the engine tests' media with native ffmpeg (once), then times the
# media library under wine. Needs RW_SOURCE_DIR, RW_BIN_DIR and the Wine environment of ./rw.
set -euo pipefail
src=${RW_SOURCE_DIR:?RW_SOURCE_DIR is not set}
bin=${RW_BIN_DIR:?RW_BIN_DIR is not set}
media=$(python3 "$src/engine/tests/fixtures.py" | tail -n 1)
cd "$bin"
exec wine bench_library.exe "Z:${media//\//\\}"
