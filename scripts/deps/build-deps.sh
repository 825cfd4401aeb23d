#!/usr/bin/env bash
# Builds the engine's third-party DLLs (FFmpeg in an LGPL configuration with
# openh264, libvpx, libvorbis/libogg and lame) for 32-bit Windows from
# Debian's source packages, into a cache outside the work tree.
#
# Idempotent: every package lands in <cache>/<pkg>-<version>-<hash>/ with a
# .done stamp; a finished cache answers in well under a second.
# The LAST line on stdout is the FFmpeg prefix (bin/*.dll, lib/, include/).
# Everything else goes to stderr and to per-package logs.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
LOCK_FILE_LIST="$HERE/deps.lock"
CACHE="${VE_DEPS_CACHE:-/var/cache/ve-deps}"
HOST=i686-w64-mingw32
CC_X="$HOST-gcc-posix"
CXX_X="$HOST-g++-posix"
JOBS="${VE_DEPS_JOBS:-$(nproc)}"

log() { echo "build-deps: $*" >&2; }
die() { echo "build-deps: error: $*" >&2; exit 1; }

pin() { awk -v n="$1" '$1 == n { print $2 }' "$LOCK_FILE_LIST"; }
# Upstream part of a Debian version: drop the epoch and the revision.
upstream() { local v="${1#*:}"; v="${v%-*}"; echo "${v%%+*}"; }

# Each package's cache key hashes what changes its output: its pin, its
# build function (flags included), the tool chain and its dependencies' keys.
declare -A BUILD_FN=([libogg]=build_ogg [libvorbis]=build_vorbis [lame]=build_lame
  [libvpx]=build_vpx [openh264]=build_openh264 [ffmpeg]=build_ffmpeg)
declare -A DEPS_OF=([libvorbis]="libogg" [ffmpeg]="libogg libvorbis lame libvpx openh264")
hash_of() {
  local d
  {
    echo "$HOST $CC_X $CXX_X"; pin "$1"; declare -f "${BUILD_FN[$1]}"
    [[ $1 = ffmpeg ]] && declare -p "${!FF_@}"
    for d in ${DEPS_OF[$1]:-}; do hash_of "$d"; done
  } | sha256sum | cut -c1-12
}
prefix_of() { # pkg -> cache prefix
  local v; v="$(pin "$1")"
  echo "$CACHE/$1-$(upstream "$v")-$(hash_of "$1")"
}


# ---------------------------------------------------------------- sources
# Output is read whole before matching: a reader that stops early (grep -q)
# would kill the writer with SIGPIPE, which pipefail reports as failure.
src_info() { apt-cache showsrc "$1" 2>/dev/null || true; }
has_src() { grep -q '^Package:' <<<"$(src_info "$1")"; }
ensure_deb_src() {
  if has_src ffmpeg; then return; fi
  local f=/etc/apt/sources.list.d/ve-deb-src.sources
  log "adding deb-src entries ($f)"
  {
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
      # Mirror every deb stanza of the machine as deb-src.
      awk 'BEGIN{RS=""; ORS="\n\n"} /Types:[^\n]*deb/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
        /etc/apt/sources.list.d/debian.sources
    fi
    if [[ -f /etc/apt/sources.list ]]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > /etc/apt/sources.list.d/ve-deb-src.list || true
    fi
  } > "$f"
  [[ -s "$f" ]] || rm -f "$f"
  apt_updated=0
  apt_update
  has_src ffmpeg || die "no source packages available (deb-src)"
}

SRC_ROOT="$CACHE/src"
# fetch pkg -> prints the unpacked source folder
fetch() {
  local pkg="$1" want v dir
  want="$(pin "$pkg")"
  [[ -n "$want" ]] || die "no pin for $pkg in deps.lock"
  dir="$SRC_ROOT/$pkg-${want//:/_}"
  if [[ -f "$dir/.done" ]]; then
    find "$dir" -mindepth 1 -maxdepth 1 -type d ! -name "*.build" | sort | sed -n 1p
    return
  fi
  ensure_deb_src
  v="$want"
  local info; info="$(src_info "$pkg")"
  if ! grep -qx "Version: $want" <<<"$info"; then
    v="$(awk '/^Version:/ {print $2; exit}' <<<"$info")"
    log "warning: $pkg $want is not offered; using $v"
  fi
  rm -rf "$dir.tmp.$$"; mkdir -p "$dir.tmp.$$"
  log "fetching the source of $pkg=$v"
  # apt-get source checks the .dsc hashes and unpacks with the Debian patches.
  (cd "$dir.tmp.$$" && apt-get source -q "$pkg=$v" >"$dir.tmp.$$.log" 2>&1) \
    || { cat "$dir.tmp.$$.log" >&2; die "apt-get source $pkg=$v failed"; }
  rm -f "$dir.tmp.$$.log"
  touch "$dir.tmp.$$/.done"
  rm -rf "$dir"; mv "$dir.tmp.$$" "$dir"
  find "$dir" -mindepth 1 -maxdepth 1 -type d ! -name "*.build" | sort | sed -n 1p
}

# ---------------------------------------------------------------- builds
# run_build pkg fn: runs fn <src> <prefix> in a scratch prefix, renames it
# into place with a .done stamp.
run_build() {
  local pkg="$1" fn="$2" prefix src tmp logf
  prefix="$(prefix_of "$pkg")"
  if [[ -f "$prefix/.done" ]]; then return; fi
  src="$(fetch "$pkg")"
  # Build in a scratch copy, so a failed build never dirties the source.
  local work="$CACHE/build/$pkg"
  rm -rf "$work"; mkdir -p "$CACHE/build"
  cp -a "$src" "$work"
  src="$work"
  tmp="$prefix.tmp.$$"
  rm -rf "$tmp"; mkdir -p "$tmp"
  logf="$CACHE/$pkg.log"
  BUILT=$((BUILT + 1))
  log "building $pkg ($BUILT of $TO_BUILD; log: $logf)"
  local t0=$SECONDS
  local rc
  heartbeat_start "$pkg"
  set +e
  ( set -e; "$fn" "$src" "$tmp" ) >"$logf" 2>&1
  rc=$?
  set -e
  heartbeat_stop
  if [[ $rc != 0 ]]; then
    cp "$logf" "$logf.failed"
    rm -rf "$tmp"
    tail -n 40 "$logf" >&2
    die "$pkg failed to build"
  fi
  touch "$tmp/.done"
  # pkg-config and libtool files name the scratch prefix: point them home.
  # (grep answers 1 when no file names it; that is no failure.)
  { grep -rlI --null -F "$tmp" "$tmp" || [[ $? = 1 ]]; } | xargs -0 -r sed -i "s|$tmp|$prefix|g"
  rm -rf "$prefix"; mv "$tmp" "$prefix"
  rm -rf "$work"
  log "$pkg done in $((SECONDS - t0)) s"
}

# A build that prints nothing for minutes says every 30 s that it is still going; the loop
# also ends by itself when this script is gone.
HEARTBEAT=
heartbeat_start() {
  local label="$1" t0=$SECONDS
  ( while sleep 30 </dev/null >/dev/null 2>&1 && kill -0 $$ 2>/dev/null; do
      log "$label: still building after $((SECONDS - t0)) s"
    done ) >&2 &
  HEARTBEAT=$!
}
heartbeat_stop() {
  [[ -n "$HEARTBEAT" ]] || return 0
  kill "$HEARTBEAT" 2>/dev/null || true
  wait "$HEARTBEAT" 2>/dev/null || true
  HEARTBEAT=
}
trap heartbeat_stop EXIT

XPKG() { # pkg-config limited to our prefixes
  PKG_CONFIG_LIBDIR="$1" PKG_CONFIG_PATH="" pkg-config "${@:2}"
}

build_ogg() {
  local src="$1" p="$2"
  cd "$src"
  ./configure --host=$HOST --prefix="$p" --disable-shared --enable-static \
    CC="$CC_X" CFLAGS="-O2"
  make -j"$JOBS" && make install
  install -Dm644 COPYING "$p/licenses/libogg.txt"
}

build_vorbis() {
  local src="$1" p="$2" ogg; ogg="$(prefix_of libogg)"
  cd "$src"
  ./configure --host=$HOST --prefix="$p" --disable-shared --enable-static \
    --disable-docs --disable-examples --disable-oggtest --with-ogg="$ogg" \
    CC="$CC_X" CFLAGS="-O2"
  make -j"$JOBS" && make install
  install -Dm644 COPYING "$p/licenses/libvorbis.txt"
}

build_lame() {
  local src="$1" p="$2"
  cd "$src"
  ./configure --host=$HOST --prefix="$p" --disable-shared --enable-static \
    --disable-frontend --disable-gtktest --disable-decoder \
    CC="$CC_X" CFLAGS="-O2"
  make -j"$JOBS" && make install
  install -Dm644 COPYING "$p/licenses/lame.txt"
}

build_vpx() {
  local src="$1" p="$2"
  mkdir -p "$src/_build" && cd "$src/_build"
  CROSS=$HOST- CC="$CC_X" CXX="$CXX_X" AR=$HOST-ar LD="$CC_X" AS=nasm STRIP=$HOST-strip \
  "$src/configure" --target=x86-win32-gcc --prefix="$p" --disable-shared --enable-static \
    --disable-examples --disable-tools --disable-docs --disable-unit-tests \
    --disable-vp9 --enable-vp8 --as=nasm --enable-pic
  make -j"$JOBS" && make install
  # libvpx threads through winpthread: have its users link that statically.
  sed -i 's/-lpthread/-l:libwinpthread.a/g' "$p/lib/pkgconfig/vpx.pc"
  install -Dm644 "$src/LICENSE" "$p/licenses/libvpx.txt"
}

build_openh264() {
  local src="$1" p="$2"
  cd "$src"
  make -j"$JOBS" OS=mingw_nt ARCH=i386 CC="$CC_X" CXX="$CXX_X" AR=$HOST-ar \
    LDFLAGS="-static-libgcc -static-libstdc++ -static" PREFIX="$p" libraries
  make OS=mingw_nt ARCH=i386 CC="$CC_X" CXX="$CXX_X" AR=$HOST-ar \
    LDFLAGS="-static-libgcc -static-libstdc++ -static" PREFIX="$p" install-shared
  # The shared install names its import library separately; ld finds either.
  ls "$p/bin"/*.dll >/dev/null
  # A DLL: its users need none of its private libraries.
  sed -i '/^Libs.private:/d' "$p/lib/pkgconfig/openh264.pc"
  install -Dm644 LICENSE "$p/licenses/openh264.txt"
}

# FFmpeg components: demuxers/decoders for what users drop in, the
# encoders and muxers of our export formats, and the filters the renderer uses.
FF_DEMUXERS=(avi mov matroska mpegps mpegts mpegvideo asf asf_o flv live_flv ogg wav mp3 aac ac3 eac3
  flac h261 h263 h264 hevc m4v mjpeg mjpeg_2000 dv w64 aiff amr au caf mxf nut rm swf vc1 vc1t yuv4mpegpipe
  ivf gif image2 image_bmp_pipe image_png_pipe image_jpeg_pipe image_gif_pipe image_tiff_pipe
  image_webp_pipe image_pgm_pipe image_ppm_pipe image_dpx_pipe image_j2k_pipe dts truehd mlp
  loas latm wv ape tta xwma pcm_s16le pcm_u8 pcm_s16be)
FF_DECODERS=(h261 h263 h263i h263p h264 hevc mpeg1video mpeg2video mpeg4 msmpeg4v1 msmpeg4v2 msmpeg4v3
  wmv1 wmv2 wmv3 wmv3image vc1 vc1image mjpeg mjpegb jpeg2000 vp3 vp6 vp6a vp6f vp8 vp9 theora flv flashsv flashsv2
  svq1 svq3 dvvideo rawvideo png apng bmp gif tiff webp ppm pgm pgmyuv pbm pam dpx targa qtrle rpza cinepak
  msvideo1 msrle indeo2 indeo3 indeo4 indeo5 huffyuv ffvhuff utvideo ffv1 prores dnxhd mpeg4 rv10 rv20 rv30 rv40
  zmbv tscc tscc2 camtasia fraps magicyuv av1 yuv4 v210 cfhd hap vble
  aac aac_latm aac_fixed mp1 mp2 mp3 mp3float mp2float mp1float mp3adu mp3on4 ac3 eac3 dca truehd mlp
  vorbis opus flac alac ape wavpack tta wmav1 wmav2 wmavoice wmapro wmalossless amrnb amrwb gsm gsm_ms
  qdm2 qdmc cook atrac3 ra_144 ra_288 nellymoser speex adpcm_ima_wav adpcm_ms adpcm_ima_qt adpcm_swf
  adpcm_yamaha adpcm_g726 g723_1 g729 pcm_alaw pcm_mulaw pcm_s8 pcm_u8 pcm_s16le pcm_s16be pcm_s24le pcm_s24be
  pcm_s32le pcm_s32be pcm_f32le pcm_f32be pcm_f64le pcm_f64be pcm_u16le pcm_u24le pcm_s16le_planar pcm_dvd
  pcm_bluray pcm_lxf dsd_lsbf dsd_msbf)
FF_ENCODERS=(libopenh264 mpeg4 msmpeg4v3 mjpeg rawvideo wmv1 wmv2 libvpx_vp8 flv h263 mpeg1video mpeg2video
  gif bmp png pcm_s16le libmp3lame aac ac3 mp2 wmav2 libvorbis flac)
FF_MUXERS=(avi mp4 mov tgp ipod asf matroska webm flv mpeg1system mpeg2dvd mpeg2vob mpegts gif wav mp3 ogg flac
  framemd5 null image2 mpeg1video mpeg2video h264 rawvideo)
FF_PARSERS=(h261 h263 h264 hevc mpeg4video mpegvideo mpegaudio aac aac_latm ac3 dca mlp vorbis opus flac
  vp3 vp8 vp9 av1 mjpeg png bmp gif tiff webp dvbsub cook vc1 dirac jpeg2000 xma gsm)
FF_BSFS=(h264_mp4toannexb hevc_mp4toannexb aac_adtstoasc extract_extradata mpeg4_unpack_bframes
  vp9_superframe vp9_superframe_split null)
FF_FILTERS=(buffer buffersink abuffer abuffersink format aformat scale aresample null anull yadif
  transpose crop hflip vflip pad fps setpts asetpts volume amix aformat)
FF_PROTOCOLS=(file pipe)

join() { local IFS=,; echo "$*"; }

build_ffmpeg() {
  local src="$1" p="$2" d pc="" inc="" libs=""
  for d in libogg libvorbis lame libvpx openh264; do
    d="$(prefix_of "$d")"
    pc="${pc:+$pc:}$d/lib/pkgconfig"
    inc="$inc -I$d/include"
    libs="$libs -L$d/lib"
  done
  # Static zlib only: a private folder holding libz.a alone.
  mkdir -p "$p/zlib"
  cp /usr/$HOST/lib/libz.a "$p/zlib/"
  mkdir -p "$src/_build" && cd "$src/_build"
  local args=(
    --prefix="$p" --enable-cross-compile --cross-prefix=$HOST- --cc="$CC_X" --cxx="$CXX_X"
    --target-os=mingw32 --arch=x86 --pkg-config=pkg-config --pkg-config-flags=--static
    --enable-shared --disable-static --disable-programs --disable-doc --disable-network
    --disable-autodetect --enable-w32threads --disable-avdevice --disable-postproc --disable-debug
    --disable-everything --enable-zlib
    --enable-avcodec --enable-avformat --enable-avfilter --enable-swscale --enable-swresample --enable-avutil
    --enable-libopenh264 --enable-libvpx --enable-libvorbis --enable-libmp3lame
    --enable-demuxer="$(join "${FF_DEMUXERS[@]}")"
    --enable-decoder="$(join "${FF_DECODERS[@]}")"
    --enable-encoder="$(join "${FF_ENCODERS[@]}")"
    --enable-muxer="$(join "${FF_MUXERS[@]}")"
    --enable-parser="$(join "${FF_PARSERS[@]}")"
    --enable-bsf="$(join "${FF_BSFS[@]}")"
    --enable-filter="$(join "${FF_FILTERS[@]}")"
    --enable-protocol="$(join "${FF_PROTOCOLS[@]}")"
    --extra-cflags="-O2 $inc -I/usr/$HOST/include"
    --extra-ldflags="-static-libgcc -L$p/zlib $libs"
    # clock_gettime and nanosleep come from winpthread: link it in.
    --extra-libs="-l:libwinpthread.a"
  )
  # Licence gate, part one: nothing that would change the licence.
  local a
  for a in "${args[@]}"; do
    case "$a" in
      --enable-gpl|--enable-nonfree|--enable-version3) echo "refused flag $a"; return 1 ;;
    esac
  done
  PKG_CONFIG_LIBDIR="$pc" PKG_CONFIG_PATH="" "$src/configure" "${args[@]}" | tee configure.out
  # Licence gate, part two: configure's own verdict.
  grep -q '^License: LGPL version 2.1 or later' configure.out || { echo "licence gate: not LGPL 2.1+"; return 1; }
  # Each DLL gets a base of its own and page-aligned sections: Wine then maps it from the
  # file where it asks to be, instead of reading it in and relocating every page (all of
  # FFmpeg's DLLs would otherwise ask for the same base).
  local mak=ffbuild/config.mak
  grep -q '^SHFLAGS=.*disable-auto-image-base' "$mak" || { echo "config.mak: SHFLAGS not as expected"; return 1; }
  sed -i '/^SHFLAGS=/ s/$/ -Wl,--file-alignment,4096 -Wl,--image-base,$$(FF_IMAGE_BASE_$$(@F))/' "$mak"
  cat >> "$mak" <<'MAK'
FF_IMAGE_BASE_avutil-57.dll=0x10000000
FF_IMAGE_BASE_swresample-4.dll=0x10200000
FF_IMAGE_BASE_swscale-6.dll=0x10300000
FF_IMAGE_BASE_avcodec-59.dll=0x10400000
FF_IMAGE_BASE_avformat-59.dll=0x11300000
FF_IMAGE_BASE_avfilter-8.dll=0x11500000
MAK
  make -j"$JOBS"
  make install
  rm -rf "$p/zlib"
  # openh264 is loaded by avcodec from beside it.
  cp "$(prefix_of openh264)"/bin/*.dll "$p/bin/"
  mkdir -p "$p/licenses"
  cp "$src/COPYING.LGPLv2.1" "$p/licenses/ffmpeg.txt"
  for d in libogg libvorbis lame libvpx openh264; do cp "$(prefix_of "$d")"/licenses/*.txt "$p/licenses/"; done
  # Every DLL may import only the system and each other.
  local dll imp bad=0 dump
  for dll in "$p"/bin/*.dll; do
    dump="$($HOST-objdump -p "$dll")"
    while read -r imp; do
      case "${imp,,}" in
        kernel32.dll|msvcrt.dll|bcrypt.dll|user32.dll|advapi32.dll|ole32.dll|shell32.dll|ws2_32.dll|\
        avutil-*.dll|avcodec-*.dll|avformat-*.dll|avfilter-*.dll|swscale-*.dll|swresample-*.dll|libopenh264*.dll) ;;
        api-ms-win-*) ;;
        *) echo "$(basename "$dll") imports $imp"; bad=1 ;;
      esac
    done < <(awk '/DLL Name:/ {print $3}' <<<"$dump")
  done
  [[ $bad = 0 ]] || { echo "unexpected DLL imports"; return 1; }
  for dll in "$p"/bin/av*.dll "$p"/bin/sw*.dll; do
    dump="$($HOST-objdump -p "$dll")"
    grep -q 'FileAlignment[[:space:]]*0*1000$' <<<"$dump" || { echo "$(basename "$dll"): file alignment not 4096"; return 1; }
    grep -q 'ImageBase[[:space:]]*10000000$' <<<"$dump" && [[ $(basename "$dll") != avutil-* ]] &&
      { echo "$(basename "$dll"): default image base"; return 1; }
  done
  return 0
}

FINAL="$(prefix_of ffmpeg)"
# Fast path: nothing to do when the final prefix is complete.
if [[ -f "$FINAL/.done" ]]; then
  echo "$FINAL/"
  exit 0
fi

mkdir -p "$CACHE"
exec 9>"$CACHE/.lock"
flock 9
# Another run may have finished while we waited.
if [[ -f "$FINAL/.done" ]]; then
  echo "$FINAL/"
  exit 0
fi
# Under the lock, scratch folders are leftovers of interrupted runs.
rm -rf "$CACHE"/*.tmp.* "$CACHE/build"

# ---------------------------------------------------------------- tools
need_pkgs=()
have() { command -v "$1" >/dev/null 2>&1; }
have "$CC_X"     || need_pkgs+=(gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix mingw-w64 binutils-mingw-w64-i686)
have "$CXX_X"    || need_pkgs+=(g++-mingw-w64-i686-posix)
have nasm        || need_pkgs+=(nasm)
have pkg-config  || need_pkgs+=(pkg-config)
have dpkg-source || need_pkgs+=(dpkg-dev)
have make        || need_pkgs+=(make)
have gcc         || need_pkgs+=(gcc)     # FFmpeg builds host tools
have xz          || need_pkgs+=(xz-utils)
have ffmpeg      || need_pkgs+=(ffmpeg)
have wine        || need_pkgs+=(wine wine32)
have Xvfb        || need_pkgs+=(xvfb)
have perl        || need_pkgs+=(perl)
[[ -f /usr/$HOST/lib/libz.a ]] || need_pkgs+=(libz-mingw-w64-dev)
apt_updated=0
apt_update() { if [[ $apt_updated = 0 ]]; then apt-get update >&2; apt_updated=1; fi; }
if ((${#need_pkgs[@]})); then
  log "installing ${need_pkgs[*]}"
  if ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then dpkg --add-architecture i386; fi
  apt_update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need_pkgs[@]}" >&2
fi

# What is left to build, for the progress count.
BUILT=0 TO_BUILD=0
for p in libogg libvorbis lame libvpx openh264 ffmpeg; do
  [[ -f "$(prefix_of "$p")/.done" ]] || TO_BUILD=$((TO_BUILD + 1))
done
T_ALL=$SECONDS
log "$TO_BUILD of 6 packages to build into $CACHE (a first build takes several minutes, FFmpeg most)"
run_build libogg     build_ogg
run_build libvorbis  build_vorbis
run_build lame       build_lame
run_build libvpx     build_vpx
run_build openh264   build_openh264
run_build ffmpeg     build_ffmpeg

[[ -f "$FINAL/.done" ]] || die "ffmpeg prefix missing"
log "all built in $((SECONDS - T_ALL)) s"
echo "$FINAL/"
