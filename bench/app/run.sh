#!/usr/bin/env bash
# ./rw bench app: makes a 4 s clip and 100 short files to import with native ffmpeg (once),
# then times the main window under wine. Needs RW_BUILD_DIR and the Wine environment of ./rw.
set -euo pipefail
build=${RW_BUILD_DIR:?RW_BUILD_DIR is not set}
media="$build/fixtures/bench-app"
mkdir -p "$media/import"
source "$(dirname "$0")/../support/bars.sh"
make_bars "$media/bars.avi"
if [ ! -f "$media/import/f099.wav" ]; then
  for i in $(seq -w 0 99); do
    ffmpeg -v error -y -f lavfi -i "sine=frequency=$((300 + 10#$i * 5)):sample_rate=22050:duration=1" \
      -c:a pcm_s16le "$media/import/f0$i.wav"
  done
fi
winpath() { echo "Z:$(echo "$1" | tr '/' '\\')"; }
cd "$build/bin" && wine bench_app.exe "$(winpath "$media/bars.avi")" "$(winpath "$media/import")"
