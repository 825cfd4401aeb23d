#!/usr/bin/env bash
# Builds ffmpeg.exe for the export benchmark only (never shipped): the same
# FFmpeg source configured with the very configure line of the shipped DLLs
# (read back from avcodec's configuration string), plus the ffmpeg program
# and the filters its side of the benchmark's program needs (the encoders,
# muxers and libraries stay those of the shipped DLLs).
# Its own prefix, so the shipped DLLs' cache key stays as it is.
# Usage: build-ffmpeg-exe.sh <shipped FFmpeg prefix>; the last stdout line is
# the folder holding ffmpeg.exe and the DLLs it was linked with.
set -euo pipefail
SHIPPED="${1:?shipped FFmpeg prefix}"
CACHE="${VE_DEPS_CACHE:-/var/cache/ve-deps}"
HOST=i686-w64-mingw32
config="$($HOST-strings -n 8 "$SHIPPED/bin/avcodec-59.dll" | grep -m1 -- '--prefix=' || true)"
[[ -n "$config" ]] || { echo "no configuration string in the shipped avcodec" >&2; exit 1; }
key="$(printf '%s\n%s\n' "$config" "$(sha256sum < "$0")" | sha256sum | cut -c1-12)"
OUT="$CACHE/ffmpeg-exe-$key"
if [[ -f "$OUT/.done" ]]; then echo "$OUT/prefix/bin"; exit 0; fi
src="$(ls -d "$CACHE"/src/ffmpeg-*/ffmpeg-*/ | head -n 1)"
[[ -d "$src" ]] || { echo "no FFmpeg source in $CACHE/src" >&2; exit 1; }
exec 9>"$CACHE/.ffmpeg-exe.lock"
flock 9
if [[ -f "$OUT/.done" ]]; then echo "$OUT/prefix/bin"; exit 0; fi
work="$OUT.tmp.$$"
rm -rf "$work" && mkdir -p "$work/zlib"
cp /usr/$HOST/lib/libz.a "$work/zlib/"
cp -a "$src" "$work/src"
eval "set -- $config"
args=()
pc=""
for a in "$@"; do
  case "$a" in
    --prefix=*) args+=("--prefix=$work/prefix") ;;
    --disable-programs) args+=(--enable-ffmpeg --disable-ffprobe --disable-ffplay) ;;
    --enable-filter=*) args+=("$a,xfade,tpad,concat") ;;
    --extra-ldflags=*) args+=("$(sed -E "s#-L[^ ]*/zlib#-L$work/zlib#" <<<"$a")") ;;
    *) args+=("$a") ;;
  esac
done
for inc in $(grep -o -- "-I$CACHE/[^ ']*/include" <<<"$config"); do
  d="${inc#-I}"; d="${d%/include}"
  pc="${pc:+$pc:}$d/lib/pkgconfig"
done
mkdir -p "$work/build" && cd "$work/build"
if ! { PKG_CONFIG_LIBDIR="$pc" PKG_CONFIG_PATH="" "$work/src/configure" "${args[@]}" &&
       make -j"${VE_DEPS_JOBS:-8}" && make install; } > "$work/build.log" 2>&1; then
  tail -n 30 "$work/build.log" >&2; exit 1
fi
cp "$SHIPPED"/bin/libopenh264*.dll "$work/prefix/bin/"
rm -rf "$work/src" "$work/build"
touch "$work/.done"
rm -rf "$OUT" && mv "$work" "$OUT"
# The prefix inside moved with it; nothing reads it from here on.
echo "$OUT/prefix/bin"
