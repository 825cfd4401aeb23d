#!/usr/bin/env bash
# ./rw bench preview: makes a 10 s PAL clip with native ffmpeg (once), then times the preview
# player under wine against the engine's player. Needs RW_BUILD_DIR and the Wine environment
# of ./rw.
set -euo pipefail
build=${RW_BUILD_DIR:?RW_BUILD_DIR is not set}
media="$build/fixtures/bench-preview"
mkdir -p "$media"
if [ ! -f "$media/clip.avi" ]; then
  ffmpeg -v error -y -f lavfi -i testsrc=s=720x576:r=25:d=10 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 \
    -vf setsar=16/15 -g 12 -c:v mpeg4 -q:v 3 -c:a pcm_s16le -ac 2 -shortest "$media/tmp$$.avi"
  mv "$media/tmp$$.avi" "$media/clip.avi"
fi
winpath="Z:$(echo "$media/clip.avi" | tr '/' '\\')"
cd "$build/bin" && VE_AUDIO=null wine bench_preview.exe "$winpath"
