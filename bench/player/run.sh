#!/usr/bin/env bash
# Playback of a 720p program: the engine's player under wine against native ffmpeg.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec python3 "$HERE/run.py"
