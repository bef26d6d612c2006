#!/usr/bin/env bash
# Makes data files of a Debian package available without installing it (and
# the whole stack its dependencies would pull): downloads the .deb and unpacks
# one of its folders, with the package's copyright file, below DEST.
# Nothing is done when the package is installed or DEST already holds the folder.
# Usage: scripts/deb-data.sh PACKAGE FOLDER DEST   (FOLDER absolute, as installed)
set -euo pipefail
pkg=$1
folder=$2
dest=$3
unpacked="$dest$folder"
if [ -e "$folder" ] || [ -e "$unpacked" ]; then exit 0; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! (cd "$tmp" && apt-get download "$pkg" >/dev/null 2>&1); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "cannot download $pkg; run as root: apt-get update" >&2
    exit 2
  fi
  apt-get update -qq
  (cd "$tmp" && apt-get download "$pkg" >/dev/null)
fi
dpkg-deb -x "$tmp/${pkg}"_*.deb "$tmp/x"
mkdir -p "$(dirname "$unpacked")" "$dest/usr/share/doc/$pkg"
cp -r "$tmp/x$folder" "$unpacked"
if [ -f "$tmp/x/usr/share/doc/$pkg/copyright" ]; then
  cp "$tmp/x/usr/share/doc/$pkg/copyright" "$dest/usr/share/doc/$pkg/"
fi
echo "unpacked $folder of $(dpkg-deb -f "$tmp/${pkg}"_*.deb Package Version | tr '\n' ' ')into $dest"
