#!/usr/bin/env bash
# Refreshes the SVG copies of this folder from Debian's
# openstreetmap-carto-common (CC0): downloads the package without installing
# it (it pulls a large map-rendering stack), unpacks it into a temporary
# folder and copies the symbols that ../icons.tsv names.
# Usage: tools/mapmaker/rules/icons/refresh.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && apt-get download openstreetmap-carto-common >/dev/null)
deb=$(ls "$tmp"/openstreetmap-carto-common_*.deb)
dpkg-deb -x "$deb" "$tmp/x"
symbols="$tmp/x/usr/share/openstreetmap-carto-common/symbols"
version=$(dpkg-deb -f "$deb" Version)
grep -v -E '^\s*(#|$)' "$here/../icons.tsv" | cut -f2 | sort -u | while read -r svg; do
  mkdir -p "$here/$(dirname "$svg")"
  cp "$symbols/$svg" "$here/$svg"
done
{
  echo "Map symbols copied from the Debian package openstreetmap-carto-common $version"
  echo "(folder usr/share/openstreetmap-carto-common/symbols), only those that ../icons.tsv uses."
  echo "Licence: CC0 1.0 Universal (public-domain dedication), as the package's copyright file states:"
  echo
  sed -n '/^Files: \*$/,/^$/p' "$tmp/x/usr/share/doc/openstreetmap-carto-common/copyright"
} >"$here/PROVENANCE"
echo "refreshed $(grep -v -E '^\s*(#|$)' "$here/../icons.tsv" | cut -f2 | sort -u | wc -l) symbols from openstreetmap-carto-common $version"
