#!/bin/bash
# ./rw bench http: a 200 MB download from a local peer with our HTTP client, with WinINet
# (both under Wine) and with the native curl, in the same run; prints the ratio lines.
# Needs RW_BUILD_DIR (a configured build folder) and the Wine environment of ./rw.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${RW_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
build=${RW_BUILD_DIR:?RW_BUILD_DIR is not set}
modules=$(sed -n 's/^RW_MODULES:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
for m in toolkit extern core net bench; do
  case ";$modules;" in *";$m;"*) ;; *) modules="${modules:+$modules;}$m" ;; esac
done
cmake -S "$root" -B "$build" -DRW_MODULES="$modules" > "$build/bench-http-configure.log" 2>&1 ||
  { cat "$build/bench-http-configure.log" >&2; exit 1; }
cmake --build "$build" --target bench_http -- -j"$(nproc)" > "$build/bench-http-build.log" 2>&1 ||
  { tail -n 40 "$build/bench-http-build.log" >&2; exit 1; }
export RW_BENCH_BYTES=${RW_BENCH_BYTES:-209715200} RW_BENCH_RUNS=${RW_BENCH_RUNS:-3}
cd "$build/bin"
python3 "$root/testing/http/run_with_peers.py" --lifetime 900 -- bash -c '
  best=""
  for i in $(seq "$RW_BENCH_RUNS"); do
    t=$(curl -s -o /dev/null -w "%{time_total}" "http://127.0.0.1:$RW_HTTP_PORT/big?n=$RW_BENCH_BYTES")
    ms=$(python3 -c "print(round($t * 1000))")
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  RW_CURL_MS=$best wine bench_http.exe'
