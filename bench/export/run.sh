#!/usr/bin/env bash
# Export throughput: the engine under wine against ffmpeg.exe of the same build and native ffmpeg.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python3 "$HERE/run.py"
# The export through the wizard's windows against the driver alone.
python3 "$HERE/wizard.py"
