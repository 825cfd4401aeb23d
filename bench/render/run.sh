#!/usr/bin/env bash
# Program rendering at 720p: the engine under wine against native ffmpeg.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec python3 "$HERE/run.py"
