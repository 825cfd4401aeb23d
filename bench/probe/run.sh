#!/usr/bin/env bash
# Probe + thumbnail: the engine under wine against native ffprobe + ffmpeg.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec python3 "$HERE/run.py"
