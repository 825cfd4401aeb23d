#!/bin/bash
# ./rw bench xml: fetches pugixml's Debian source (once, into a cache outside the work tree),
# builds it with the project's cross compiler beside our DOM, and prints the ratio lines.
# Needs RW_BUILD_DIR (a configured build folder) and the Wine environment of ./rw.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${RW_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
build=${RW_BUILD_DIR:?RW_BUILD_DIR is not set}
pugi=$(bash "$here/fetch_pugixml.sh" | tail -n 1)
[ -f "$pugi/src/pugixml.cpp" ] || { echo "xml bench: pugixml source not found" >&2; exit 1; }
# The benchmark needs the DOM's modules and bench/ in the configuration.
modules=$(sed -n 's/^RW_MODULES:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
for m in toolkit extern core bench; do
  case ";$modules;" in *";$m;"*) ;; *) modules="${modules:+$modules;}$m" ;; esac
done
cmake -S "$root" -B "$build" -DRW_MODULES="$modules" -DRW_PUGIXML_DIR="$pugi" > "$build/bench-xml-configure.log" 2>&1 ||
  { cat "$build/bench-xml-configure.log" >&2; exit 1; }
cmake --build "$build" --target bench_xml -- -j"$(nproc)" > "$build/bench-xml-build.log" 2>&1 ||
  { tail -n 40 "$build/bench-xml-build.log" >&2; exit 1; }
cd "$build/bin" && wine bench_xml.exe
