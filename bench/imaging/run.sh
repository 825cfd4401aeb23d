#!/bin/bash
# ./rw bench imaging: makes a 640x480 photo-like picture with the machine's ffmpeg, builds
# the benchmark and prints the ratio lines. Needs RW_BUILD_DIR and the Wine environment of ./rw.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${RW_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
build=${RW_BUILD_DIR:?RW_BUILD_DIR is not set}
modules=$(sed -n 's/^RW_MODULES:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
for m in toolkit skin bench; do
  case ";$modules;" in *";$m;"*) ;; *) modules="${modules:+$modules;}$m" ;; esac
done
cmake -S "$root" -B "$build" -DRW_MODULES="$modules" > "$build/bench-imaging-configure.log" 2>&1 ||
  { cat "$build/bench-imaging-configure.log" >&2; exit 1; }
cmake --build "$build" --target bench_imaging -- -j8 > "$build/bench-imaging-build.log" 2>&1 ||
  { tail -n 40 "$build/bench-imaging-build.log" >&2; exit 1; }
data="$build/bench-imaging"
mkdir -p "$data"
photo="$data/photo.png"
if [ ! -f "$photo" ]; then
  ffmpeg -v error -y -f lavfi \
    -i "gradients=s=640x480:c0=0x2050a0:c1=0xf0c080:c2=0x306020:nb_colors=3:seed=7:d=1" \
    -frames:v 1 -vf "noise=alls=12:allf=u,format=rgb24" "$photo"
fi
cd "$build/bin" && wine bench_imaging.exe "Z:${photo//\//\\}"
