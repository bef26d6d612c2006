#!/usr/bin/env bash
# Makes the map symbols of Debian's openstreetmap-carto-common (CC0) available
# to the map compiler without installing the package, which would pull a
# whole map-rendering stack: downloads the .deb and unpacks it below DEST.
# Nothing is done when the package is installed or DEST already holds it.
# Usage: scripts/map-symbols.sh DEST
set -euo pipefail
dest=$1
installed=/usr/share/openstreetmap-carto-common/symbols
unpacked="$dest/usr/share/openstreetmap-carto-common/symbols"
if [ -d "$installed" ] || [ -d "$unpacked" ]; then exit 0; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! (cd "$tmp" && apt-get download openstreetmap-carto-common >/dev/null 2>&1); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "cannot download openstreetmap-carto-common; run as root: apt-get update" >&2
    exit 2
  fi
  apt-get update -qq
  (cd "$tmp" && apt-get download openstreetmap-carto-common >/dev/null)
fi
mkdir -p "$dest"
dpkg-deb -x "$tmp"/openstreetmap-carto-common_*.deb "$tmp/x"
mkdir -p "$(dirname "$unpacked")" "$dest/usr/share/doc/openstreetmap-carto-common"
cp -r "$tmp/x/usr/share/openstreetmap-carto-common/symbols" "$unpacked"
cp "$tmp/x/usr/share/doc/openstreetmap-carto-common/copyright" "$dest/usr/share/doc/openstreetmap-carto-common/"
echo "unpacked the map symbols of $(dpkg-deb -f "$tmp"/openstreetmap-carto-common_*.deb Package Version | tr '\n' ' ')into $dest"
