#!/usr/bin/env bash
# Shared set-up of ./run and ./test: installs missing Debian packages,
# configures and builds one tree.  Usage: scripts/setup.sh <build-dir> <Release|Sanitize>
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
build_type=$2

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/scripts/packages.txt")
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 2
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Map symbols for the map compiler's icons, unpacked without their package's
# dependencies.
"$here/scripts/map-symbols.sh" "$here/$build_dir/deps"
# The sample elevation raster of r-cran-terra (GPL-3 package; the data file is
# only read by the terrain tests, never compiled in), without installing R.
"$here/scripts/deb-data.sh" r-cran-terra /usr/lib/R/site-library/terra/ex "$here/$build_dir/deps"

# The compiler cache sees paths below the checkout as relative ones (and the
# build folder not at all), so a fresh clone elsewhere, as CI makes, finds
# what an earlier build of the same sources compiled.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  cache="env;CCACHE_BASEDIR=$here;CCACHE_NOHASHDIR=1;ccache"
  launcher=("-DCMAKE_C_COMPILER_LAUNCHER=$cache" "-DCMAKE_CXX_COMPILER_LAUNCHER=$cache")
fi
jobs=$(nproc)
if [ ! -f "$here/$build_dir/build.ninja" ]; then
  cmake -S "$here" -B "$here/$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${launcher[@]}"
fi
cmake --build "$here/$build_dir" -j "$jobs"
