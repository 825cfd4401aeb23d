#!/usr/bin/env bash
# ./rw bench timeline-ui: makes a 4 s clip of coloured bars with native ffmpeg (once), then
# times the timeline on screen under wine. Needs RW_BUILD_DIR and the Wine environment of ./rw.
set -euo pipefail
build=${RW_BUILD_DIR:?RW_BUILD_DIR is not set}
media="$build/fixtures/bench-timeline-ui"
mkdir -p "$media"
if [ ! -f "$media/bars.avi" ]; then
  ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=4 \
    -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 \
    -c:v mpeg4 -q:v 3 -c:a pcm_s16le -ac 1 -shortest "$media/tmp$$.avi"
  mv "$media/tmp$$.avi" "$media/bars.avi"
fi
winpath="Z:$(echo "$media/bars.avi" | tr '/' '\\')"
cd "$build/bin" && wine bench_timeline-ui.exe "$winpath"
