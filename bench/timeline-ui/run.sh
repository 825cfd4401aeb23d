#!/usr/bin/env bash
# ./rw bench timeline-ui: makes a 4 s clip of coloured bars with native ffmpeg (once), then
# times the timeline on screen under wine. Needs RW_BUILD_DIR and the Wine environment of ./rw.
set -euo pipefail
build=${RW_BUILD_DIR:?RW_BUILD_DIR is not set}
media="$build/fixtures/bench-timeline-ui"
source "$(dirname "$0")/../support/bars.sh"
make_bars "$media/bars.avi"
winpath="Z:$(echo "$media/bars.avi" | tr '/' '\\')"
cd "$build/bin" && wine bench_timeline-ui.exe "$winpath"
