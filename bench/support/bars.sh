# Sourced by benchmark scripts: make_bars FILE makes a 4 s 64x48 clip of coloured bars with a
# 440 Hz tone (native ffmpeg), once.
make_bars() {
  [ -f "$1" ] && return 0
  mkdir -p "$(dirname "$1")"
  ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=4 \
    -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 \
    -c:v mpeg4 -q:v 3 -c:a pcm_s16le -ac 1 -shortest "$1.tmp$$.avi"
  mv "$1.tmp$$.avi" "$1"
}
