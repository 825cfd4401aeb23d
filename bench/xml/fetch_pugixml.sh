#!/bin/bash
# Fetches pugixml's Debian source into a cache outside the work tree and prints its folder.
# Idempotent: an unpacked tree is reused.
set -e
CACHE=${RW_DEPS_CACHE:-/var/cache/ve-deps}
mkdir -p "$CACHE"
existing=$(ls -d "$CACHE"/pugixml-*/src/pugixml.cpp 2>/dev/null | head -1)
if [ -n "$existing" ]; then dirname "$(dirname "$existing")"; exit 0; fi
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  cat > /etc/apt/sources.list.d/rw-deb-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt-get update -qq >&2
fi
work=$(mktemp -d "$CACHE/.pugixml.XXXXXX")
( cd "$work" && apt-get source -qq pugixml >&2 )
src=$(ls -d "$work"/pugixml-*/ | head -1)
ver=$(basename "$src")
ver=${ver#pugixml-}
rm -rf "$CACHE/pugixml-$ver"
mv "$src" "$CACHE/pugixml-$ver"
rm -rf "$work"
echo "$CACHE/pugixml-$ver"
