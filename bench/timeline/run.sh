#!/usr/bin/env bash
# ./rw bench timeline: makes a 4 s clip with native ffmpeg (once), then times the timeline
# service under wine. Needs RW_BUILD_DIR and the Wine environment of ./rw.
set -euo pipefail
build=${RW_BUILD_DIR:?RW_BUILD_DIR is not set}
media="$build/fixtures/bench-timeline"
mkdir -p "$media"
if [ ! -f "$media/clip.avi" ]; then
  ffmpeg -v error -y -f lavfi -i color=c=gray:s=64x48:r=25:d=4 \
    -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 \
    -c:v mpeg4 -q:v 5 -c:a pcm_s16le -ac 1 -shortest "$media/tmp$$.avi"
  mv "$media/tmp$$.avi" "$media/clip.avi"
fi
winpath="Z:$(echo "$media/clip.avi" | tr '/' '\\')"
cd "$build/bin" && wine bench_timeline.exe "$winpath"
